// Raw tables and file listings into grids with titled columns. The texts come in as an
// argument (the page's language record), so the core does not depend on the interface.
import { verificarCelulas } from "./limites";
import { ordenarPorTexto } from "./ordem";
import type { Coluna, Grelha, TabelaBruta } from "./tipos";

/** One file or folder, as the host sends it. Times are milliseconds since 1970 UTC. */
export interface ItemFicheiro {
  caminho: string;
  nome: string;
  pasta: string;
  extensao: string;
  ePasta: boolean;
  /** Size in bytes; null (or absent) for a folder. */
  bytes?: number | null;
  modificado?: number | null;
  criado?: number | null;
}

/** Titles and type words of a file listing. */
export interface TextosFicheiros {
  nome: string;
  extensao: string;
  pasta: string;
  caminho: string;
  tamanho: string;
  bytes: string;
  modificado: string;
  criado: string;
  tipo: string;
  ePasta: string;
  eFicheiro: string;
}

/** The part of the page's language record that grid building reads. */
export interface TextosGrelha {
  /** Default title of column n, counted from 1. */
  coluna: (numero: number) => string;
  /** Title of the only column of untitled text. */
  texto: string;
  ficheiros: TextosFicheiros;
}

/** The nine columns of a file listing, in order. */
export const colunasFicheiros = [
  "nome",
  "extensao",
  "pasta",
  "caminho",
  "tamanho",
  "bytes",
  "modificado",
  "criado",
  "tipo",
] as const;

/**
 * A raw table as a grid. Titles come from the table's own `titulos`, or from its first row
 * when `primeiraTitulos` is on (the table's own titles win); an empty or missing title falls
 * back to the numbered default, or to `texto` for a lone column with no header at all.
 * A table that would pad out past the cell bound is refused (`ErroLimite`) before padding.
 */
export function criarGrelha(
  tabela: TabelaBruta,
  textos: TextosGrelha,
  primeiraTitulos = false,
): Grelha {
  const linhasBrutas = Array.isArray(tabela?.linhas) ? tabela.linhas : [];
  const titulos = Array.isArray(tabela?.titulos) ? tabela.titulos : undefined;

  let largura = titulos ? titulos.length : 0;
  for (const linha of linhasBrutas) {
    const n = Array.isArray(linha) ? linha.length : 0;
    if (n > largura) largura = n;
  }

  const usarPrimeira = !titulos && primeiraTitulos;
  const cabecalho: readonly string[] | undefined =
    titulos ?? (usarPrimeira && linhasBrutas.length > 0 ? linhasBrutas[0] : undefined);
  const dados = usarPrimeira ? linhasBrutas.slice(1) : linhasBrutas;
  // The titles alone make a row of the grid's width, so a table of titles only counts as one.
  verificarCelulas(Math.max(dados.length, 1), largura);

  const colunas: Coluna[] = [];
  for (let n = 0; n < largura; n++) {
    const proprio = cabecalho?.[n];
    let titulo: string;
    if (typeof proprio === "string" && proprio !== "") titulo = proprio;
    else if (largura === 1 && !cabecalho) titulo = textos.texto;
    else titulo = textos.coluna(n + 1);
    colunas.push({ chave: String(n), titulo });
  }

  const linhas = dados.map((linha) => {
    const nova: string[] = new Array(largura);
    const origem = Array.isArray(linha) ? linha : [];
    for (let c = 0; c < largura; c++) {
      const v = origem[c];
      nova[c] = typeof v === "string" ? v : "";
    }
    return nova;
  });

  const grelha: Grelha = { colunas, linhas };
  if (tabela && tabela.nome !== undefined) grelha.nome = tabela.nome;
  return grelha;
}

/** The folder every item shares, when there is exactly one; otherwise the empty text. */
export function pastaComum(itens: readonly ItemFicheiro[]): string {
  let unica: string | undefined;
  for (const item of itens ?? []) {
    const pasta = texto(item?.pasta);
    if (unica === undefined) unica = pasta;
    else if (unica !== pasta) return "";
  }
  return unica ?? "";
}

/**
 * A file listing as a grid of nine columns: folders first, then files, each group in
 * Portuguese order of path with numbers compared by value; equal paths keep their order.
 */
export function grelhaDeFicheiros(itens: readonly ItemFicheiro[], textos: TextosGrelha): Grelha {
  const lista = Array.isArray(itens) ? itens.filter((i) => i != null && typeof i === "object") : [];
  const f = textos.ficheiros;

  let nome: string | undefined;
  if (lista.length === 1) nome = texto(lista[0].pasta);
  else {
    const comum = pastaComum(lista);
    if (comum !== "") nome = comum;
  }

  const colunas: Coluna[] = colunasFicheiros.map((chave) => ({ chave, titulo: f[chave] }));

  const grupos = new Uint8Array(lista.length);
  const caminhos: string[] = new Array(lista.length);
  for (let i = 0; i < lista.length; i++) {
    grupos[i] = lista[i].ePasta === true ? 0 : 1;
    caminhos[i] = texto(lista[i].caminho);
  }
  const linhas = ordenarPorTexto(grupos, caminhos).map((k) => {
    const item = lista[k];
    const pasta = item.ePasta === true;
    return [
      texto(item.nome),
      pasta ? "" : texto(item.extensao),
      texto(item.pasta),
      texto(item.caminho),
      pasta ? "" : formatarTamanho(item.bytes),
      pasta ? "" : digitos(item.bytes),
      formatarData(item.modificado),
      formatarData(item.criado),
      pasta ? f.ePasta : f.eFicheiro,
    ];
  });

  const grelha: Grelha = { colunas, linhas };
  if (nome !== undefined) grelha.nome = nome;
  return grelha;
}

function texto(v: unknown): string {
  return typeof v === "string" ? v : v == null ? "" : String(v);
}

function numero(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

/** A whole number in plain decimal digits, never in exponent form. */
function digitos(v: unknown): string {
  const n = numero(v);
  if (n === undefined) return "";
  const inteiro = Math.trunc(n);
  return Number.isSafeInteger(inteiro) ? String(inteiro) : BigInt(inteiro).toString();
}

const KB = 1024;
const MB = 1024 * 1024;
const GB = 1024 * 1024 * 1024;

/**
 * A byte count for people: B below 1 KB, then KB and MB with one decimal and GB with two,
 * always with a full stop. Absent gives the empty text.
 */
export function formatarTamanho(bytes?: number | null): string {
  const b = numero(bytes);
  if (b === undefined) return "";
  // The quotients are exact (powers of two), so toFixed rounds the true value, halves up.
  if (b < KB) return `${digitos(b)} B`;
  if (b < MB) return `${(b / KB).toFixed(1)} KB`;
  if (b < GB) return `${(b / MB).toFixed(1)} MB`;
  return `${(b / GB).toFixed(2)} GB`;
}

function doisDigitos(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

const zero = 0x30;

// One date object for every text: a listing formats two dates per item, and a new object for
// each would only be garbage for the collector while the grid is being built.
const data = new Date(0);

/** A time value as dd/mm/yyyy hh:mm in the machine's time zone; absent or 0 gives "". */
export function formatarData(valor?: number | null): string {
  const v = numero(valor);
  if (v === undefined || v === 0) return "";
  const d = data;
  if (Number.isNaN(d.setTime(v))) return "";
  const dia = d.getDate();
  const mes = d.getMonth() + 1;
  const ano = d.getFullYear();
  const hora = d.getHours();
  const minuto = d.getMinutes();
  // A listing formats two dates per item: with a four-digit year (every real one) the text is
  // made in one piece, without the small texts that joining its parts would leave behind.
  if (ano >= 1000 && ano <= 9999) {
    return String.fromCharCode(
      zero + ((dia / 10) | 0),
      zero + (dia % 10),
      0x2f,
      zero + ((mes / 10) | 0),
      zero + (mes % 10),
      0x2f,
      zero + ((ano / 1000) | 0),
      zero + (((ano / 100) | 0) % 10),
      zero + (((ano / 10) | 0) % 10),
      zero + (ano % 10),
      0x20,
      zero + ((hora / 10) | 0),
      zero + (hora % 10),
      0x3a,
      zero + ((minuto / 10) | 0),
      zero + (minuto % 10),
    );
  }
  return `${doisDigitos(dia)}/${doisDigitos(mes)}/${ano} ${doisDigitos(hora)}:${doisDigitos(minuto)}`;
}
