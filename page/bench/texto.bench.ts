// Speed of the text readers on generated data, against PapaParse, uDSV and d3-dsv on the same
// bytes in the same run (textoComum.ts), in the three engines the readers run in: Node, Debian's
// Chromium and WebKitGTK 4.1 (a bare window of the engine the Linux app uses, built here:
// ferramentas/bench/webkit_pagina.c, on a throw-away X desktop). Prints MB/s (10^6 bytes per
// second, best of several rounds), the ratios and each goal. Where the engine lets a page call
// the collector (Node, Chromium), every round of every reader starts after a full collection,
// so that none pays for the garbage another left behind.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { abrirChromium, empacotarFicheiro } from "./noChromium";
import {
  NOSSO,
  RIVAIS,
  VOLTAS_CSV,
  VOLTAS_TSV,
  medirTexto,
  type Medida,
  type ResultadoTexto,
} from "./textoComum";

const META_UDSV = 2.5;
const raiz = fileURLToPath(new URL("../..", import.meta.url));

const mbs = (bytes: number, ms: number) => bytes / 1e6 / (ms / 1000);
const fmt = (x: number | undefined, d = 1) => (x === undefined ? "-" : x.toFixed(d)).padStart(8);

function relatar(motor: string, r: ResultadoTexto): void {
  const recolha = r.recolhido ? ", each round after a full collection" : "";
  console.log(
    `CSV in ${motor}: ${(r.bytesCsv / 1e6).toFixed(1)} MB (quoted fields, doubled quotes, line breaks in quotes, UTF-8), best of ${VOLTAS_CSV} rounds${recolha}`,
  );
  console.log(
    `  ${"".padEnd(18)} ${"wall ms".padStart(8)} ${"MB/s".padStart(8)} ${"CPU ms".padStart(8)}  rows`,
  );
  const csv = new Map(r.csv);
  for (const [nome, m] of csv)
    console.log(
      `  ${nome.padEnd(18)} ${fmt(m.ms)} ${fmt(mbs(r.bytesCsv, m.ms))} ${fmt(m.cpu)}  ${m.linhas}`,
    );
  const nosso = csv.get(NOSSO)!;
  const razoes = new Map<string, number>();
  for (const nome of RIVAIS) {
    const m = csv.get(nome)!;
    const razao = m.ms / nosso.ms;
    razoes.set(nome, razao);
    const cpu =
      m.cpu !== undefined && nosso.cpu !== undefined
        ? ` (CPU time ${(m.cpu / nosso.cpu).toFixed(2)}×)`
        : "";
    console.log(
      `  ${NOSSO} vs ${nome.padEnd(10)} ${razao.toFixed(2)}× ${razao > 1 ? "faster" : "slower"}${cpu}`,
    );
  }
  console.log(`  same cells as d3-dsv: ${r.mesmasCelulas ? "yes" : "NO"}`);
  console.log(
    `  goal, faster than PapaParse (${motor}): ${razoes.get("PapaParse")! > 1 ? "met" : "NOT met"}`,
  );
  const udsv = razoes.get("uDSV")!;
  console.log(
    `  goal, at least ${META_UDSV}× uDSV (${motor}): ${udsv.toFixed(2)}× ${udsv >= META_UDSV ? "met" : "NOT met"}`,
  );

  console.log(
    `Clipboard TSV in ${motor}: ${(r.bytesTsv / 1e6).toFixed(1)} MB, best of ${VOLTAS_TSV} rounds${recolha}`,
  );
  const tsv = new Map<string, Medida>(r.tsv);
  for (const [nome, m] of tsv)
    console.log(
      `  ${nome.padEnd(18)} ${fmt(m.ms)} ms ${fmt(mbs(r.bytesTsv, m.ms))} MB/s ${fmt(m.cpu)} CPU ms  ${m.linhas} rows`,
    );
  const [[, nossoTsv], [nomeRival, rival]] = r.tsv;
  const razao = rival.ms / nossoTsv.ms;
  console.log(
    `  goal, faster than ${nomeRival} (${motor}): ${razao.toFixed(2)}× ${razao > 1 ? "met" : "NOT met"}`,
  );
}

async function emNode(): Promise<void> {
  setFlagsFromString("--expose-gc");
  const gc = runInNewContext("gc") as () => void;
  const r = await medirTexto({
    recolher: gc,
    cpu: () => {
      const c = process.cpuUsage();
      return (c.user + c.system) / 1000;
    },
  });
  relatar("Node", r);
}

/** The in-page measurement (textoNavegador.ts), bundled as the page would ship it. */
function codigoDaPagina(): Promise<string> {
  return empacotarFicheiro(new URL("./textoNavegador.ts", import.meta.url), "benchTexto");
}

async function emChromium(codigo: string): Promise<void> {
  const navegador = await abrirChromium(["--js-flags=--expose-gc"]);
  try {
    const pagina = await navegador.newPage();
    await pagina.addScriptTag({ content: codigo });
    const r = await pagina.evaluate(() =>
      (
        globalThis as unknown as {
          benchTexto: { medirTextoNaPagina: () => Promise<ResultadoTexto> };
        }
      ).benchTexto.medirTextoNaPagina(),
    );
    relatar("Chromium", r);
  } finally {
    await navegador.close();
  }
}

/** WebKitGTK: the bare window runs the page, which posts its result back. */
function emWebKitGtk(codigo: string): void {
  const pasta = mkdtempSync(join(tmpdir(), "texto-bench-"));
  try {
    const executavel = join(pasta, "webkit-pagina");
    const compilar = spawnSync(
      "sh",
      [
        "-c",
        `cc -O2 -o "$1" "$2" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`,
        "cc",
        executavel,
        join(raiz, "ferramentas/bench/webkit_pagina.c"),
      ],
      { encoding: "utf8" },
    );
    if (compilar.status !== 0) {
      console.log(`CSV in WebKitGTK: skipped (the WebKitGTK runner does not build)`);
      console.log(compilar.stderr.trim());
      return;
    }
    writeFileSync(join(pasta, "pagina.js"), codigo);
    writeFileSync(
      join(pasta, "pagina.html"),
      `<!doctype html><meta charset="utf-8"><title>texto</title><script src="pagina.js"></script>
<script>
const enviar = (r) => window.webkit.messageHandlers.resultado.postMessage(JSON.stringify(r));
benchTexto.medirTextoNaPagina().then(enviar, (e) => enviar({ erro: String(e && e.stack || e) }));
</script>`,
    );
    const correr = spawnSync(
      join(raiz, "host/tests/linux/ambiente.sh"),
      [executavel, join(pasta, "pagina.html"), "500"],
      {
        encoding: "utf8",
        env: { ...process.env, AMBIENTE_LIMITE: "600" },
        maxBuffer: 16 * 1024 * 1024,
      },
    );
    if (correr.status === 2) {
      console.log("CSV in WebKitGTK: skipped (no Xvfb/openbox for the window)");
      return;
    }
    const linha = correr.stdout.trim().split("\n").pop() ?? "";
    if (correr.status !== 0 || !linha.startsWith("{"))
      throw new Error(`the WebKitGTK run failed (${correr.status}): ${correr.stderr.trim()}`);
    const r = JSON.parse(linha) as ResultadoTexto | { erro: string };
    if ("erro" in r) throw new Error(`the page failed in WebKitGTK: ${r.erro}`);
    relatar("WebKitGTK", r);
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
}

async function principal(): Promise<void> {
  await emNode();
  const codigo = await codigoDaPagina();
  await emChromium(codigo);
  emWebKitGtk(codigo);
}

principal().catch((e: unknown) => {
  console.log(`texto benchmark could not run: ${e instanceof Error ? e.message : String(e)}`);
  process.exitCode = 1;
});
