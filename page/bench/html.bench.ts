// Speed of lerTabelaHtml on a 20 000-row table as a spreadsheet puts it on the clipboard.
// The reader needs the engine's own HTML parser, so it runs inside Debian's Chromium (driven
// by playwright-core, with the same flags as the browser tests); the core module is bundled
// for the page with Vite. The engine's parse alone is timed too, to show what the reading
// adds on top of it.
import { abrirChromium, empacotar } from "./noChromium";

const LINHAS = 20_000;
const VEZES = 9;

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

type Lado = "analise" | "leitura";

interface Amostras {
  /** Wall-clock milliseconds, as performance.now() in the page sees them. */
  relogio: number[];
  /** Milliseconds of CPU time of the page's main thread, which other load hardly moves. */
  cpu: number[];
}

const mediana = (v: readonly number[]) => [...v].sort((a, b) => a - b)[v.length >> 1];

async function principal(): Promise<void> {
  const codigo = await empacotar("html.ts", "nucleoHtml");
  const html = gerarHtml();
  // A collection is forced before each timing, so that neither side pays for the documents
  // the other left behind.
  const navegador = await abrirChromium(["--js-flags=--expose-gc"]);
  try {
    const pagina = await navegador.newPage();
    await pagina.addScriptTag({ content: codigo });
    await pagina.evaluate((h) => {
      (globalThis as unknown as Record<string, unknown>).tabelaHtml = h;
    }, html);
    const cdp = await pagina.context().newCDPSession(pagina);
    await cdp.send("Performance.enable");
    const tempoDaLinha = async () => {
      const { metrics } = await cdp.send("Performance.getMetrics");
      return (metrics.find((m) => m.name === "ThreadTime")?.value ?? NaN) * 1000;
    };

    // One timing of one side, from a heap collected and left to finish its sweeping.
    const medir = async (lado: Lado) => {
      await pagina.evaluate(async () => {
        (globalThis as unknown as { gc: () => void }).gc();
        await new Promise((pronto) => setTimeout(pronto, 100));
      });
      const cpu0 = await tempoDaLinha();
      const relogio = await pagina.evaluate((lado) => {
        const g = globalThis as unknown as Record<string, unknown>;
        const h = g.tabelaHtml as string;
        const nucleo = g.nucleoHtml as {
          lerTabelaHtml: (h: string) => { linhas: string[][]; titulos?: string[] };
        };
        const t0 = performance.now();
        if (lado === "analise") new DOMParser().parseFromString(h, "text/html");
        else g.tabelaLida = nucleo.lerTabelaHtml(h);
        return performance.now() - t0;
      }, lado);
      return { relogio, cpu: (await tempoDaLinha()) - cpu0 };
    };

    const amostras: Record<Lado, Amostras> = {
      analise: { relogio: [], cpu: [] },
      leitura: { relogio: [], cpu: [] },
    };
    // Two rounds of warm-up, then the timed rounds; the order of the two sides swaps every
    // round, so that neither always runs first.
    for (let v = -2; v < VEZES; v++) {
      const ordem: Lado[] = v % 2 === 0 ? ["analise", "leitura"] : ["leitura", "analise"];
      for (const lado of ordem) {
        const a = await medir(lado);
        if (v < 0) continue;
        amostras[lado].relogio.push(a.relogio);
        amostras[lado].cpu.push(a.cpu);
      }
    }
    const forma = await pagina.evaluate(() => {
      const t = (globalThis as unknown as Record<string, unknown>).tabelaLida as {
        linhas: string[][];
        titulos?: string[];
      };
      return {
        linhas: t.linhas.length,
        colunas: t.linhas[0]?.length ?? 0,
        titulos: t.titulos?.length ?? 0,
      };
    });

    const mb = new TextEncoder().encode(html).length / 1e6;
    const analise = Math.min(...amostras.analise.relogio);
    const leitura = Math.min(...amostras.leitura.relogio);
    console.log(`HTML table: ${LINHAS} rows, ${mb.toFixed(1)} MB, in Chromium, best of ${VEZES}`);
    console.log(
      `  DOMParser alone     ${analise.toFixed(1).padStart(8)} ms ` +
        `(median ${mediana(amostras.analise.relogio).toFixed(1)})`,
    );
    console.log(
      `  lerTabelaHtml       ${leitura.toFixed(1).padStart(8)} ms ${(mb / (leitura / 1000)).toFixed(1).padStart(8)} MB/s ` +
        `${Math.round(forma.linhas / (leitura / 1000))} rows/s ` +
        `(parse included; median ${mediana(amostras.leitura.relogio).toFixed(1)})`,
    );
    console.log(
      `  reading on top of parsing: ${(leitura - analise).toFixed(1)} ms; ` +
        `result ${forma.linhas} rows × ${forma.colunas} columns, ${forma.titulos} titles`,
    );
    const cpuAnalise = Math.min(...amostras.analise.cpu);
    const cpuLeitura = Math.min(...amostras.leitura.cpu);
    console.log(
      `  main-thread CPU, best of ${VEZES}: DOMParser alone ${cpuAnalise.toFixed(1)} ms, ` +
        `lerTabelaHtml ${cpuLeitura.toFixed(1)} ms = ${(cpuLeitura / cpuAnalise).toFixed(2)}×`,
    );
    const razao = leitura / analise;
    console.log(
      `  ${razao.toFixed(2)}× DOMParser alone (goal ≤ 1.5×): ${razao <= 1.5 ? "met" : "NOT met"}`,
    );
    const ok = forma.linhas === LINHAS && forma.colunas === 6 && forma.titulos === 6;
    console.log(`  shape check: ${ok ? "ok" : "WRONG"}`);
  } finally {
    await navegador.close();
  }
}

principal().catch((e: unknown) => {
  console.log(`html benchmark could not run: ${e instanceof Error ? e.message : String(e)}`);
  process.exitCode = 1;
});
