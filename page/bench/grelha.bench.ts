// The grid in Chromium with a listing at the host's cut (20 000 items × 9 columns):
// first paint from the entry's arrival, a copy of the whole grid (extract, format, clipboard
// write) from the click, and the frame time while scrolling through it.

import type { Page } from "playwright-core";
import { instalarHostFalso, lancarChromium } from "../e2e/hostFalso";
import { servirPagina } from "../e2e/servidor";

const itens = 20_000;
const metaPintura = 300;
const metaCopia = 200;
const repeticoes = 5;

function listagem() {
  const lista = [];
  for (let i = 0; i < itens; i++) {
    const pasta = `C:\\Users\\ana\\Documentos\\Projetos\\pasta-${i % 37}`;
    const nome = `ficheiro-${String(i).padStart(5, "0")}.${["csv", "xlsx", "txt", "pdf"][i % 4]}`;
    lista.push({
      caminho: `${pasta}\\${nome}`,
      nome,
      pasta,
      extensao: nome.slice(nome.lastIndexOf(".") + 1),
      ePasta: i % 50 === 0,
      bytes: i % 50 === 0 ? null : (i * 7919) % 50_000_000,
      modificado: 1_700_000_000_000 + i * 60_000,
      criado: 1_600_000_000_000 + i * 60_000,
    });
  }
  return { tipo: "ficheiros", itens: lista, pastas: [], subpastas: false, cortado: true };
}

function mediana(v: number[]): number {
  const o = [...v].sort((a, b) => a - b);
  return o[Math.floor(o.length / 2)];
}

const ms = (v: number) => `${v.toFixed(0).padStart(5)} ms`;
const meta = (v: number, m: number) => (v <= m ? `goal ≤ ${m} ms met` : `goal ≤ ${m} ms MISSED`);

// From the event to the first frame that shows the grid's rows.
function medirPintura(p: Page, entrada: unknown): Promise<number> {
  return p.evaluate(
    (e) =>
      new Promise<number>((pronto) => {
        const t0 = performance.now();
        (window as never as { __host: { emitir: (n: string, d: unknown) => void } }).__host.emitir(
          "ravoqt:entrada",
          e,
        );
        const esperar = () => {
          if (document.querySelector("tbody tr[data-r]")) {
            // The frame after the one that laid the rows out is the one on screen.
            requestAnimationFrame(() => setTimeout(() => pronto(performance.now() - t0), 0));
          } else requestAnimationFrame(esperar);
        };
        esperar();
      }),
    entrada,
  );
}

async function medirCopia(p: Page): Promise<{ total: number; escrita: number }> {
  await p.evaluate(() => {
    const w = window as never as { __copia: { clique: number; chamada: number; fim: number } };
    w.__copia = { clique: 0, chamada: 0, fim: 0 };
    document.addEventListener(
      "pointerdown",
      () => {
        w.__copia.clique = performance.now();
      },
      { capture: true, once: true },
    );
    const escrever = navigator.clipboard.write.bind(navigator.clipboard);
    navigator.clipboard.write = async (itens) => {
      w.__copia.chamada = performance.now();
      await escrever(itens);
      w.__copia.fim = performance.now();
    };
  });
  await p.locator(".acao").nth(1).click();
  await p.waitForFunction(() => (window as never as { __copia: { fim: number } }).__copia.fim > 0);
  return p.evaluate(() => {
    const c = (window as never as { __copia: { clique: number; chamada: number; fim: number } })
      .__copia;
    return { total: c.fim - c.clique, escrita: c.fim - c.chamada };
  });
}

// Scrolls through the grid in 40 steps, each a screen or more apart, and times each redraw.
function medirRolagem(p: Page): Promise<number[]> {
  return p.evaluate(async () => {
    const area = document.querySelector(".tabela-area") as HTMLElement;
    const tempos: number[] = [];
    const passo = area.scrollHeight / 40;
    for (let i = 1; i <= 40; i++) {
      const t0 = performance.now();
      area.scrollTop = passo * i;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      tempos.push(performance.now() - t0);
    }
    return tempos;
  });
}

async function principal() {
  const servida = await servirPagina();
  const navegador = await lancarChromium();
  try {
    const entrada = listagem();
    const pinturas: number[] = [];
    const copias: number[] = [];
    const escritas: number[] = [];
    let rolagem: number[] = [];
    for (let r = 0; r < repeticoes; r++) {
      const contexto = await navegador.newContext({
        locale: "pt-PT",
        viewport: { width: 1100, height: 680 },
      });
      await contexto.grantPermissions(["clipboard-read", "clipboard-write"], {
        origin: new URL(servida.endereco).origin,
      });
      // Names kept by the TypeScript loader are helper calls the page does not have.
      await contexto.addInitScript({ content: "window.__name = (f) => f;" });
      await contexto.addInitScript(instalarHostFalso, { respostas: {} });
      const p = await contexto.newPage();
      await p.goto(servida.endereco);
      await p.locator(".espera").waitFor();
      pinturas.push(await medirPintura(p, entrada));
      const c = await medirCopia(p);
      copias.push(c.total);
      escritas.push(c.escrita);
      if (r === 0) rolagem = await medirRolagem(p);
      await contexto.close();
    }
    const pintura = mediana(pinturas);
    const copia = mediana(copias);
    console.log(`grid of ${itens} × 9 in Chromium, median of ${repeticoes} runs`);
    console.log(
      `  first paint   ${ms(pintura)}  (${pinturas.map((v) => v.toFixed(0)).join(", ")})  ${meta(pintura, metaPintura)}`,
    );
    console.log(
      `  copy all      ${ms(copia)}  (${copias.map((v) => v.toFixed(0)).join(", ")})  ${meta(copia, metaCopia)}`,
    );
    console.log(
      `    of which the clipboard write (text + HTML table) ${ms(mediana(escritas))}; ` +
        `extract and format ${ms(copia - mediana(escritas))}`,
    );
    console.log(
      `  scroll redraw ${ms(mediana(rolagem))} median, ${ms(Math.max(...rolagem))} worst of ${rolagem.length} jumps`,
    );
  } finally {
    await navegador.close();
    await servida.fechar();
  }
}

principal().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
