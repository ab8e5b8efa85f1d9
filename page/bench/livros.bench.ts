// Reading small and medium workbooks written by different programs: lerXlsx against SheetJS
// on each, in the same process and the same run. A small file is mostly the fixed cost of
// one reading (listing the archive, a round through the decompressor per member), so each
// file gets the median of many readings. Goal: never slower than SheetJS on any file; the
// median of the per-file ratios is reported. Both readings must give the same cells (each
// value in one common form: a number by its value, a boolean in capitals), except on the
// touched-up test sample, whose phonetic runs, error value and emoji SheetJS reads otherwise.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import * as XLSX from "xlsx";
import { escreverXlsx } from "../core/exportacao";
import { lerXlsx } from "../core/importacao";

const aqui = dirname(fileURLToPath(import.meta.url));
const cache = join(aqui, "..", "..", "build", "bench", "livros");
const amostras = join(aqui, "..", "core", "amostras");

/** Rows of a table that looks like real data: numbers, names, dates as text, accents. */
function tabela(linhas: number, colunas: number): string[][] {
  const resultado: string[][] = [Array.from({ length: colunas }, (_, c) => `Coluna ${c + 1}`)];
  for (let r = 1; r < linhas; r++) {
    resultado.push(
      Array.from({ length: colunas }, (_, c) => {
        switch (c % 4) {
          case 0:
            return String(r * (c + 1));
          case 1:
            return `Nome ${r % 50} São`;
          case 2:
            return (r * 0.25).toFixed(2);
          default:
            return r % 7 === 0 ? "" : `texto ${r}`;
        }
      }),
    );
  }
  return resultado;
}

const TAMANHOS: [string, number, number][] = [
  ["5x3", 5, 3],
  ["50x6", 50, 6],
  ["2000x8", 2000, 8],
];

/** Writes the set once, with openpyxl, LibreOffice headless and our own writer. */
function garantirLivros(): string[] {
  mkdirSync(cache, { recursive: true });
  const ficheiros: string[] = [join(amostras, "libreoffice.xlsx"), join(amostras, "retocado.xlsx")];
  for (const [nome, linhas, colunas] of TAMANHOS) {
    const dados = tabela(linhas, colunas);
    const nosso = join(cache, `ravoqt-${nome}.xlsx`);
    if (!existsSync(nosso)) writeFileSync(nosso, escreverXlsx(dados, "Dados"));
    ficheiros.push(nosso);

    const openpyxl = join(cache, `openpyxl-${nome}.xlsx`);
    if (!existsSync(openpyxl)) {
      execFileSync(
        "/usr/bin/python3",
        [
          "-c",
          `import json, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for linha in json.load(open(sys.argv[1])):
    ws.append([float(v) if v.replace(".", "", 1).isdigit() else (v or None) for v in linha])
wb.save(sys.argv[2])`,
          gravarJson(dados),
          openpyxl,
        ],
        { stdio: "inherit", timeout: 120_000 },
      );
    }
    ficheiros.push(openpyxl);

    const libre = join(cache, `libreoffice-${nome}.xlsx`);
    if (!existsSync(libre) && existsSync("/usr/bin/soffice")) {
      const csv = join(cache, `libreoffice-${nome}.csv`);
      writeFileSync(csv, dados.map((l) => l.join(",")).join("\n"));
      execFileSync(
        "/usr/bin/soffice",
        [
          `-env:UserInstallation=file://${join(cache, "perfil-libreoffice")}`,
          "--headless",
          "--convert-to",
          "xlsx",
          "--outdir",
          cache,
          csv,
        ],
        { stdio: "ignore", timeout: 180_000 },
      );
      rmSync(csv, { force: true });
    }
    if (existsSync(libre)) ficheiros.push(libre);
  }
  return ficheiros;
}

function gravarJson(dados: string[][]): string {
  const caminho = join(cache, "tabela.json");
  writeFileSync(caminho, JSON.stringify(dados));
  return caminho;
}

function comum(valor: unknown): string {
  if (typeof valor === "boolean") return valor ? "TRUE" : "FALSE";
  const texto = valor == null ? "" : String(valor);
  return texto.trim() !== "" && Number.isFinite(Number(texto)) ? String(Number(texto)) : texto;
}

/** The rows in the common form, trailing empty cells and rows dropped. */
function emComum(linhas: readonly (readonly unknown[])[]): string {
  const feitas = linhas.map((l) => {
    const valores = Array.from(l, comum);
    while (valores.length > 0 && valores[valores.length - 1] === "") valores.pop();
    return valores.join("\t");
  });
  while (feitas.length > 0 && feitas[feitas.length - 1] === "") feitas.pop();
  return feitas.join("\n");
}

function lerSheetJs(bytes: Uint8Array): unknown[][] {
  const livro = XLSX.read(bytes, { type: "array" });
  return XLSX.utils.sheet_to_json<unknown[]>(livro.Sheets[livro.SheetNames[0]], {
    header: 1,
    defval: "",
    blankrows: true,
  });
}

async function mediana(vezes: number, f: () => Promise<unknown> | unknown): Promise<number> {
  const tempos: number[] = [];
  for (let i = 0; i < vezes; i++) {
    const inicio = performance.now();
    await f();
    tempos.push(performance.now() - inicio);
  }
  tempos.sort((a, b) => a - b);
  return tempos[Math.floor(tempos.length / 2)];
}

async function principal(): Promise<void> {
  const ficheiros = garantirLivros();
  console.log(`Small and medium workbooks: median of many readings each, lerXlsx vs SheetJS`);
  const razoes: number[] = [];
  let iguais = true;
  for (const ficheiro of ficheiros) {
    const bytes = new Uint8Array(readFileSync(ficheiro));
    const nosso = await lerXlsx(bytes, "livro.xlsx");
    const conferir = !ficheiro.endsWith("retocado.xlsx");
    const mesmo = !conferir || emComum(nosso.linhas) === emComum(lerSheetJs(bytes));
    iguais &&= mesmo;
    // About a second per contender and file, at least 20 readings.
    const vezes = Math.max(20, Math.min(400, Math.round(2_000_000 / Math.max(bytes.length, 1))));
    for (let k = 0; k < 5; k++) {
      await lerXlsx(bytes, "livro.xlsx");
      lerSheetJs(bytes);
    }
    const msNosso = await mediana(vezes, () => lerXlsx(bytes, "livro.xlsx"));
    const msSheet = await mediana(vezes, () => lerSheetJs(bytes));
    const razao = msSheet / msNosso;
    razoes.push(razao);
    const nome = ficheiro.split("/").pop()!;
    console.log(
      `  ${nome.padEnd(26)} ${(bytes.length / 1024).toFixed(0).padStart(5)} KiB ` +
        `${nosso.linhas.length.toString().padStart(5)} rows  ravoQT ${msNosso.toFixed(3).padStart(7)} ms  ` +
        `SheetJS ${msSheet.toFixed(3).padStart(7)} ms  ${razao.toFixed(2)}×` +
        (conferir ? (mesmo ? "" : "  CELLS DIFFER") : "  (cells not compared)"),
    );
  }
  razoes.sort((a, b) => a - b);
  const med = razoes[Math.floor(razoes.length / 2)];
  console.log(
    `  median per-file ratio ${med.toFixed(2)}×; slowest ${razoes[0].toFixed(2)}× ` +
      `(goal: never slower than SheetJS, ≥ 1× on every file): ${razoes[0] >= 1 ? "met" : "NOT met"}`,
  );
  console.log(`  same cells as SheetJS on every file compared: ${iguais ? "yes" : "NO"}`);
  if (!iguais) process.exitCode = 1;
}

await principal();
