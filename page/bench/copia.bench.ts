// Extracting and formatting a copy of a whole listing at the host's cut (20 000 items × 9
// columns, 180 000 cells): the block cut out of the grid and the clipboard text (with its HTML
// table, for the table shapes) made from it, for each shape with titles on. Runs in Node and in
// Debian's Chromium (the core bundled with Vite, as the page ships it). Best of several rounds.
import * as nucleoNode from "../core/index";
import { textosGrelhaPt as textos } from "../core/amostras/textosGrelha";
import type { ItemFicheiro, TextosGrelha } from "../core/index";
import { abrirChromium, empacotar } from "./noChromium";

const ITENS = 20_000;
const VOLTAS = 7;
const META_MS = 60;

type Nucleo = typeof nucleoNode;

interface Medida {
  caso: string;
  extrair: number;
  formatar: number;
  total: number;
  bytes: number;
}

function listagem(): ItemFicheiro[] {
  const lista: ItemFicheiro[] = [];
  for (let i = 0; i < ITENS; i++) {
    const pasta = `C:\\Users\\ana\\Documentos\\Projetos\\pasta-${i % 37}`;
    const nome = `ficheiro-${String(i).padStart(5, "0")}.${["csv", "xlsx", "txt", "pdf"][i % 4]}`;
    lista.push({
      caminho: `${pasta}\\${nome}`,
      nome: i % 97 === 0 ? `"relatório" <${i}>.txt` : nome,
      pasta,
      extensao: nome.slice(nome.lastIndexOf(".") + 1),
      ePasta: i % 50 === 0,
      bytes: i % 50 === 0 ? null : (i * 7919) % 50_000_000,
      modificado: 1_700_000_000_000 + i * 60_000,
      criado: 1_600_000_000_000 + i * 60_000,
    });
  }
  return lista;
}

// Self-contained, so that it also runs inside the browser page.
function medir(nucleo: Nucleo, itens: ItemFicheiro[], t: TextosGrelha, voltas: number): Medida[] {
  const g = nucleo.grelhaDeFicheiros(itens, t);
  const casos: [string, Parameters<Nucleo["formatarCopia"]>[1]][] = [];
  for (const forma of nucleo.formas)
    casos.push([forma, { caixa: "original", forma, separador: "virgula", titulos: true }]);
  casos.push([
    "tal, upper case",
    { caixa: "maiusculas", forma: "tal", separador: "virgula", titulos: true },
  ]);
  const resultado: Medida[] = [];
  for (const [caso, opcoes] of casos) {
    let extrair = Infinity;
    let formatar = Infinity;
    let total = Infinity;
    let bytes = 0;
    for (let v = 0; v <= voltas; v++) {
      const t0 = performance.now();
      const bloco = nucleo.extrairBloco(g, [nucleo.intervaloTudo(g)]);
      const t1 = performance.now();
      const copia = nucleo.formatarCopia(bloco, opcoes);
      const t2 = performance.now();
      bytes = copia.texto.length + (copia.html?.length ?? 0);
      if (v === 0) continue; // warm-up
      extrair = Math.min(extrair, t1 - t0);
      formatar = Math.min(formatar, t2 - t1);
      total = Math.min(total, t2 - t0);
    }
    resultado.push({ caso, extrair, formatar, total, bytes });
  }
  return resultado;
}

function relatar(onde: string, medidas: Medida[]): void {
  console.log(`${onde}: copy all of ${ITENS} × 9 with titles, best of ${VOLTAS}`);
  console.log(
    `  ${"shape".padEnd(16)} ${"extract".padStart(8)} ${"format".padStart(8)} ${"total".padStart(8)}  UTF-16 units`,
  );
  for (const m of medidas) {
    const meta = m.caso.includes("upper")
      ? ""
      : m.total <= META_MS
        ? `goal ≤ ${META_MS} ms met`
        : `goal ≤ ${META_MS} ms MISSED`;
    console.log(
      `  ${m.caso.padEnd(16)} ${m.extrair.toFixed(1).padStart(8)} ${m.formatar.toFixed(1).padStart(8)} ${m.total.toFixed(1).padStart(8)}  ${String(m.bytes).padStart(10)}  ${meta}`,
    );
  }
}

async function emChromium(itens: ItemFicheiro[]): Promise<Medida[]> {
  const codigo = await empacotar("index.ts", "nucleo");
  const navegador = await abrirChromium();
  try {
    const pagina = await navegador.newPage();
    // Names kept by the TypeScript loader are helper calls the page does not have.
    await pagina.addInitScript({ content: "window.__name = (f) => f;" });
    await pagina.goto("about:blank");
    await pagina.addScriptTag({ content: codigo });
    const fonte = medir.toString();
    // The language record's functions do not cross into the page; its one function is rebuilt.
    return await pagina.evaluate(
      ({ fonte, itens, t, voltas }) => {
        const w = globalThis as unknown as { nucleo: Nucleo; __name?: unknown };
        w.__name ??= (f: unknown) => f;
        const f = new Function(`return (${fonte})`)() as typeof medir;
        return f(w.nucleo, itens, { ...t, coluna: (n: number) => `Coluna ${n}` }, voltas);
      },
      { fonte, itens, t: { ...textos, coluna: undefined }, voltas: VOLTAS },
    );
  } finally {
    await navegador.close();
  }
}

async function principal(): Promise<void> {
  const itens = listagem();
  relatar("Node", medir(nucleoNode, itens, textos, VOLTAS));
  relatar("Chromium", await emChromium(itens));
}

principal().catch((e: unknown) => {
  console.log(`copy benchmark could not run: ${e instanceof Error ? e.message : String(e)}`);
  process.exitCode = 1;
});
