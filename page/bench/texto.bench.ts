// Speed of the text readers on generated data, against PapaParse, uDSV and d3-dsv on the same
// bytes in the same run. Every competitor decodes the bytes with TextDecoder first, as the
// reader has to. Prints MB/s (10^6 bytes per second, best of several runs) and the ratios.
import { csvParseRows } from "d3-dsv";
import Papa from "papaparse";
import { inferSchema, initParser } from "udsv";
import { lerFicheiroTexto, lerTexto } from "../core/texto";

// Small deterministic generator, so every run measures the same bytes.
function gerador(semente: number) {
  let s = semente >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const nomes = ["Ana", "João", "Conceição", "Zé", "Müller", "Łukasz", "Søren", "Inês", "François"];
const cidades = ["Lisboa", "Porto", "Évora", "Ponta Delgada", "São Paulo", "Zürich", "東京"];
const notas = [
  "sem nada",
  'disse "olá", e saiu',
  "linha um\nlinha dois",
  "preço: 12,50 €",
  "emoji 😀 e acentos àéíóú",
  'aspas ""dobradas"" no meio',
  "vírgula, e barra |",
];

function campoCsv(v: string): string {
  return /[",\r\n]/.test(v) ? `"${v.replaceAll('"', '""')}"` : v;
}

function gerarCsv(alvo: number): string {
  const r = gerador(42);
  const partes: string[] = ["id,nome,cidade,valor,data,nota,ativo\r\n"];
  let tamanho = partes[0].length;
  for (let id = 1; tamanho < alvo; id++) {
    const linha =
      [
        String(id),
        nomes[Math.floor(r() * nomes.length)] + " " + nomes[Math.floor(r() * nomes.length)],
        cidades[Math.floor(r() * cidades.length)],
        (r() * 100000).toFixed(2),
        `2024-${String(1 + Math.floor(r() * 12)).padStart(2, "0")}-${String(1 + Math.floor(r() * 28)).padStart(2, "0")}`,
        notas[Math.floor(r() * notas.length)],
        r() < 0.5 ? "sim" : "não",
      ]
        .map(campoCsv)
        .join(",") + "\r\n";
    partes.push(linha);
    tamanho += linha.length;
  }
  return partes.join("");
}

// Clipboard text as a spreadsheet puts it: tabs, CR LF, and a quoted cell where it holds a
// line break or a quote.
function gerarTsv(alvo: number): string {
  const r = gerador(7);
  const partes: string[] = [];
  let tamanho = 0;
  for (let id = 1; tamanho < alvo; id++) {
    const celulas = [
      String(id),
      nomes[Math.floor(r() * nomes.length)],
      cidades[Math.floor(r() * cidades.length)],
      (r() * 1000).toFixed(3).replace(".", ","),
      notas[Math.floor(r() * notas.length)],
      "",
    ].map((v) => (/["\n]/.test(v) ? `"${v.replaceAll('"', '""')}"` : v));
    const linha = celulas.join("\t") + "\r\n";
    partes.push(linha);
    tamanho += linha.length;
  }
  return partes.join("");
}

interface Medida {
  ms: number;
  cpu: number;
  linhas: number;
}

// Runs the candidates in turn, round after round, and keeps the best wall-clock and CPU time
// of each: on a shared, busy machine this is fairer than timing one after the other.
function medir(voltas: number, candidatos: [string, () => unknown[]][]): Map<string, Medida> {
  const medidas = new Map<string, Medida>();
  for (const [, f] of candidatos) f(); // warm-up
  for (let v = 0; v < voltas; v++) {
    for (const [nome, f] of candidatos) {
      const c0 = process.cpuUsage();
      const t0 = performance.now();
      const linhas = f().length;
      const ms = performance.now() - t0;
      const c = process.cpuUsage(c0);
      const cpu = (c.user + c.system) / 1000;
      const antes = medidas.get(nome);
      medidas.set(nome, {
        ms: Math.min(ms, antes?.ms ?? Infinity),
        cpu: Math.min(cpu, antes?.cpu ?? Infinity),
        linhas,
      });
    }
  }
  return medidas;
}

const mbs = (bytes: number, ms: number) => bytes / 1e6 / (ms / 1000);
const fmt = (x: number, d = 1) => x.toFixed(d).padStart(8);

function mesmasCelulas(a: string[][], b: string[][]): boolean {
  return (
    a.length === b.length &&
    a.every((l, r) => l.length === b[r].length && l.every((c, k) => c === b[r][k]))
  );
}

function csv(): void {
  const texto = gerarCsv(20 * 1024 * 1024);
  const bytes = new TextEncoder().encode(texto);
  const decodificar = () => new TextDecoder().decode(bytes);
  const VEZES = 5;

  const candidatos: [string, () => unknown[]][] = [
    ["lerFicheiroTexto", () => lerFicheiroTexto(bytes, "b.csv").linhas],
    ["PapaParse", () => Papa.parse<string[]>(decodificar()).data],
    [
      "uDSV",
      () => {
        const t = decodificar();
        // uDSV drops the header row; count it back in for the row check below.
        const linhas = initParser(inferSchema(t)).stringArrs(t);
        return { length: linhas.length + 1 } as unknown[];
      },
    ],
    ["d3-dsv", () => csvParseRows(decodificar())],
  ];

  console.log(
    `CSV: ${(bytes.length / 1e6).toFixed(1)} MB (quoted fields, doubled quotes, line breaks in quotes, UTF-8), best of ${VEZES} rounds`,
  );
  console.log(
    `  ${"".padEnd(18)} ${"wall ms".padStart(8)} ${"MB/s".padStart(8)} ${"CPU ms".padStart(8)}  rows`,
  );
  const medidas = medir(VEZES, candidatos);
  for (const [nome, m] of medidas) {
    const linhas = m.linhas;
    console.log(
      `  ${nome.padEnd(18)} ${fmt(m.ms)} ${fmt(mbs(bytes.length, m.ms))} ${fmt(m.cpu)}  ${linhas}`,
    );
  }
  const nosso = medidas.get("lerFicheiroTexto")!;
  const razoes = new Map<string, number>();
  for (const nome of ["PapaParse", "uDSV", "d3-dsv"]) {
    const m = medidas.get(nome)!;
    const razao = m.ms / nosso.ms;
    razoes.set(nome, razao);
    console.log(
      `  lerFicheiroTexto vs ${nome.padEnd(10)} ${razao.toFixed(2)}× ${razao > 1 ? "faster" : "slower"} (CPU time ${(m.cpu / nosso.cpu).toFixed(2)}×)`,
    );
  }
  const iguais = mesmasCelulas(
    lerFicheiroTexto(bytes, "b.csv").linhas,
    csvParseRows(decodificar()),
  );
  console.log(`  same cells as d3-dsv: ${iguais ? "yes" : "NO"}`);
  console.log(`  goal, faster than PapaParse: ${razoes.get("PapaParse")! > 1 ? "met" : "NOT met"}`);
  console.log(`  goal, at least 2.5× uDSV: ${razoes.get("uDSV")! >= 2.5 ? "met" : "NOT met"}`);
}

function tsv(): void {
  const texto = gerarTsv(5 * 1024 * 1024);
  const tamanho = new TextEncoder().encode(texto).length;
  const VEZES = 7;
  const medidas = medir(VEZES, [
    ["lerTexto", () => lerTexto(texto).linhas],
    ["PapaParse (tab)", () => Papa.parse<string[]>(texto, { delimiter: "\t" }).data],
  ]);
  console.log(`Clipboard TSV: ${(tamanho / 1e6).toFixed(1)} MB, best of ${VEZES} rounds`);
  for (const [nome, m] of medidas) {
    const linhas = m.linhas;
    console.log(
      `  ${nome.padEnd(18)} ${fmt(m.ms)} ms ${fmt(mbs(tamanho, m.ms))} MB/s ${fmt(m.cpu)} CPU ms  ${linhas} rows`,
    );
  }
}

csv();
tsv();
