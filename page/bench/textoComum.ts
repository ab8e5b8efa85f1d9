// What the text-reader benchmark measures, shared by its Node run and the runs inside the
// browser engines (bundled for the page): the generated data, the readers compared, and the
// timing loop. Every competitor decodes the bytes with TextDecoder first, as the reader has to.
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

/** A CSV of about `alvo` characters: quoted fields, doubled quotes, line breaks in quotes. */
export function gerarCsv(alvo: number): string {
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

/**
 * Clipboard text as a spreadsheet puts it: tabs, CR LF, and a quoted cell where it holds a
 * line break or a quote.
 */
export function gerarTsv(alvo: number): string {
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

export const TAMANHO_CSV = 20 * 1024 * 1024;
export const TAMANHO_TSV = 5 * 1024 * 1024;
export const VOLTAS_CSV = 5;
export const VOLTAS_TSV = 7;
export const NOSSO = "lerFicheiroTexto";
export const RIVAIS = ["PapaParse", "uDSV", "d3-dsv"] as const;

export type Candidato = [nome: string, ler: () => { length: number }];

/** The CSV readers compared, each on the same bytes. */
export function candidatosCsv(bytes: Uint8Array): Candidato[] {
  const decodificar = () => new TextDecoder().decode(bytes);
  return [
    [NOSSO, () => lerFicheiroTexto(bytes, "b.csv").linhas],
    ["PapaParse", () => Papa.parse<string[]>(decodificar()).data],
    [
      "uDSV",
      () => {
        const t = decodificar();
        // uDSV drops the header row; count it back in for the row check.
        const linhas = initParser(inferSchema(t)).stringArrs(t);
        return { length: linhas.length + 1 };
      },
    ],
    ["d3-dsv", () => csvParseRows(decodificar())],
  ];
}

/** The clipboard readers compared on the same text. */
export function candidatosTsv(texto: string): Candidato[] {
  return [
    ["lerTexto", () => lerTexto(texto).linhas],
    ["PapaParse (tab)", () => Papa.parse<string[]>(texto, { delimiter: "\t" }).data],
  ];
}

/** Whether our reader gives the same cells as d3-dsv on these bytes. */
export function mesmasCelulasQueD3(bytes: Uint8Array): boolean {
  const a = lerFicheiroTexto(bytes, "b.csv").linhas;
  const b = csvParseRows(new TextDecoder().decode(bytes));
  return (
    a.length === b.length &&
    a.every((l, r) => l.length === b[r].length && l.every((c, k) => c === b[r][k]))
  );
}

export interface Medida {
  ms: number;
  /** CPU time, where the engine can tell it (Node). */
  cpu?: number;
  linhas: number;
}

export interface Relogios {
  /** Called before every timed round, for every reader alike: a full collection, if exposed. */
  recolher?: () => void;
  /** CPU time so far in ms, where there is one. */
  cpu?: () => number;
  /** Lets the engine breathe between rounds (a browser page stays responsive). */
  pausa?: () => Promise<void>;
}

/**
 * Runs the candidates in turn, round after round, and keeps the best wall-clock (and CPU) time
 * of each: on a shared, busy machine this is fairer than timing one after the other. With a
 * collector to call, each round starts on a clean heap, so that no reader pays for the garbage
 * another left behind.
 */
export async function medir(
  voltas: number,
  candidatos: Candidato[],
  relogios: Relogios = {},
): Promise<Map<string, Medida>> {
  const medidas = new Map<string, Medida>();
  for (const [, f] of candidatos) f(); // warm-up
  for (let v = 0; v < voltas; v++) {
    for (const [nome, f] of candidatos) {
      await relogios.pausa?.();
      relogios.recolher?.();
      const c0 = relogios.cpu?.();
      const t0 = performance.now();
      const linhas = f().length;
      const ms = performance.now() - t0;
      const cpu = c0 === undefined ? undefined : relogios.cpu!() - c0;
      const antes = medidas.get(nome);
      medidas.set(nome, {
        ms: Math.min(ms, antes?.ms ?? Infinity),
        cpu: cpu === undefined ? undefined : Math.min(cpu, antes?.cpu ?? Infinity),
        linhas,
      });
    }
  }
  return medidas;
}

export interface ResultadoTexto {
  bytesCsv: number;
  csv: [string, Medida][];
  mesmasCelulas: boolean;
  bytesTsv: number;
  tsv: [string, Medida][];
  /** Whether every round started after a full collection. */
  recolhido: boolean;
}

/** The whole measurement: the CSV readers, then the clipboard readers. */
export async function medirTexto(relogios: Relogios = {}): Promise<ResultadoTexto> {
  const bytes = new TextEncoder().encode(gerarCsv(TAMANHO_CSV));
  const csv = await medir(VOLTAS_CSV, candidatosCsv(bytes), relogios);
  const mesmasCelulas = mesmasCelulasQueD3(bytes);
  const texto = gerarTsv(TAMANHO_TSV);
  const tsv = await medir(VOLTAS_TSV, candidatosTsv(texto), relogios);
  return {
    bytesCsv: bytes.length,
    csv: [...csv],
    mesmasCelulas,
    bytesTsv: new TextEncoder().encode(texto).length,
    tsv: [...tsv],
    recolhido: relogios.recolher !== undefined,
  };
}
