// Speed of lerTabelaHtml on a 20 000-row table as a spreadsheet puts it on the clipboard.
// The reader needs the engine's own HTML parser, so it runs inside Debian's Chromium (driven
// by playwright-core, with the same flags as the browser tests); the core module is bundled
// for the page with Vite. The engine's parse alone is timed too, to show what the reading
// adds on top of it.
import { abrirChromium, empacotar } from "./noChromium";

const LINHAS = 20_000;
const VEZES = 5;

function gerarHtml(): string {
  const partes = [
    '<html><head><meta charset="utf-8"><style>td{mso-number-format:General}</style></head><body>',
    "<table border=0 cellpadding=0 cellspacing=0><colgroup>",
    '<col width="64"><col width="120"><col width="90"><col width="90"><col width="200"><col width="64">',
    "</colgroup><tbody>",
    "<tr><th>Id</th><th>Nome</th><th>Cidade</th><th>Valor</th><th>Nota</th><th>Ativo</th></tr>",
  ];
  const nomes = ["Ana Sá", "João Conceição", "Zé", "Inês Müller"];
  const cidades = ["Lisboa", "Porto", "Évora", "São Paulo"];
  for (let r = 1; r <= LINHAS; r++) {
    const nota =
      r % 10 === 0
        ? `<td colspan=2 style="text-align:left">linha&nbsp;${r}<br>dupla</td>`
        : `<td style="text-align:left">nota ${r} &amp; mais</td><td>${r % 2 ? "sim" : "não"}</td>`;
    partes.push(
      `<tr height=20 style="height:15.0pt"><td height=20 align=right>${r}</td>` +
        `<td>${nomes[r % nomes.length]}</td><td>${cidades[r % cidades.length]}</td>` +
        `<td align=right>${(r * 1.25).toFixed(2)}&nbsp;€</td>${nota}</tr>\n`,
    );
  }
  partes.push("</tbody></table></body></html>");
  return partes.join("");
}

interface Resultado {
  analise: number;
  leitura: number;
  linhas: number;
  colunas: number;
  titulos: number;
}

async function principal(): Promise<void> {
  const codigo = await empacotar("html.ts", "nucleoHtml");
  const html = gerarHtml();
  const navegador = await abrirChromium();
  try {
    const pagina = await navegador.newPage();
    await pagina.addScriptTag({ content: codigo });
    const r: Resultado = await pagina.evaluate(
      ({ html, vezes }) => {
        const nucleo = (globalThis as unknown as Record<string, unknown>).nucleoHtml as {
          lerTabelaHtml: (h: string) => { linhas: string[][]; titulos?: string[] };
        };
        let analise = Infinity;
        let leitura = Infinity;
        let tabela: { linhas: string[][]; titulos?: string[] } = { linhas: [] };
        nucleo.lerTabelaHtml(html); // warm-up
        for (let v = 0; v < vezes; v++) {
          const t0 = performance.now();
          new DOMParser().parseFromString(html, "text/html");
          const t1 = performance.now();
          tabela = nucleo.lerTabelaHtml(html);
          const t2 = performance.now();
          analise = Math.min(analise, t1 - t0);
          leitura = Math.min(leitura, t2 - t1);
        }
        return {
          analise,
          leitura,
          linhas: tabela.linhas.length,
          colunas: tabela.linhas[0]?.length ?? 0,
          titulos: tabela.titulos?.length ?? 0,
        };
      },
      { html, vezes: VEZES },
    );
    const mb = new TextEncoder().encode(html).length / 1e6;
    console.log(`HTML table: ${LINHAS} rows, ${mb.toFixed(1)} MB, in Chromium, best of ${VEZES}`);
    console.log(`  DOMParser alone     ${r.analise.toFixed(1).padStart(8)} ms`);
    console.log(
      `  lerTabelaHtml       ${r.leitura.toFixed(1).padStart(8)} ms ${(mb / (r.leitura / 1000)).toFixed(1).padStart(8)} MB/s ` +
        `${Math.round(r.linhas / (r.leitura / 1000))} rows/s (parse included)`,
    );
    console.log(
      `  reading on top of parsing: ${(r.leitura - r.analise).toFixed(1)} ms; ` +
        `result ${r.linhas} rows × ${r.colunas} columns, ${r.titulos} titles`,
    );
    const razao = r.leitura / r.analise;
    console.log(
      `  ${razao.toFixed(2)}× DOMParser alone (goal ≤ 1.5×): ${razao <= 1.5 ? "met" : "NOT met"}`,
    );
    const ok = r.linhas === LINHAS && r.colunas === 6 && r.titulos === 6;
    console.log(`  shape check: ${ok ? "ok" : "WRONG"}`);
  } finally {
    await navegador.close();
  }
}

principal().catch((e: unknown) => {
  console.log(`html benchmark could not run: ${e instanceof Error ? e.message : String(e)}`);
  process.exitCode = 1;
});
