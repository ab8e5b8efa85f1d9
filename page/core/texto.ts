// Plain text, CSV and TSV into raw tables. Every character with a meaning here (quote,
// delimiters, CR, LF) is ASCII, so the parser scans UTF-16 code units; it jumps ahead with
// indexOf to the next character that matters instead of looking at every one.
import { comoUint8Array, type BytesEntrada } from "./bytes";
import { acertarNoLugar } from "./acertar";
import { ErroLimite, limites } from "./limites";
import { analisarDelimitadoUtf8 } from "./textoUtf8";
import type { TabelaBruta } from "./tipos";

/** The delimiters that detection tries, in order: tab, semicolon, comma, vertical bar. */
export const separadoresCandidatos: readonly string[] = ["\t", ";", ",", "|"];

const ASPA = 34; // "
const LF = 10;
const CR = 13;

/**
 * Drops trailing rows that hold no text and pads every row with empty texts to the widest.
 * The input is left untouched; a missing cell (a hole or null) reads as the empty text.
 * Rows that would pad out past the cell bound are refused (`ErroLimite`) before any padding.
 */
export function acertarLinhas(linhas: readonly (readonly string[])[]): string[][] {
  const copia: string[][] = [];
  for (const linha of linhas ?? []) {
    const nova: string[] = Array.isArray(linha) ? Array.from(linha) : [];
    for (let c = 0; c < nova.length; c++) if (typeof nova[c] !== "string") nova[c] = "";
    copia.push(nova);
  }
  return acertarNoLugar(copia);
}

/**
 * Delimited text with double-quote quoting, read leniently: a quote opens quoting only at the
 * start of a field, an unclosed quote takes the rest of the text, and LF, CR or CR LF end a row.
 */
export function lerDelimitado(texto: string, separador: string): string[][] {
  return acertarNoLugar(analisarDelimitado(String(texto ?? ""), String(separador ?? "")));
}

// Every cell is a plain slice of the text: in every engine measured that is cheaper than
// looking a repeated value up to share one string between its cells (in JavaScriptCore a slice
// is not even a copy).
function analisarDelimitado(texto: string, separador: string): string[][] {
  const n = texto.length;
  // Only the first code unit delimits; with no delimiter at all, fields end only at line breaks.
  const sep = separador.length > 0 ? separador.charAt(0) : "";
  const codSep = sep === "" ? -1 : sep.charCodeAt(0);
  const linhas: string[][] = [];
  // Each row starts out as wide as the one before: rows of a table mostly are, and an array
  // of the right size from the start is much cheaper than one grown cell by cell.
  let linha: string[] = [];
  let k = 0;
  let i = 0;
  // Next known position of each character that ends a field; n when there is none further on.
  let pSep = sep === "" ? n : -1;
  let pLf = -1;
  let pCr = -1;

  while (i < n) {
    let campo: string;
    if (texto.charCodeAt(i) === ASPA) {
      // Quoted section: up to a lone quote; a doubled quote stands for one.
      let q = texto.indexOf('"', i + 1);
      let dobradas = false;
      while (q >= 0 && texto.charCodeAt(q + 1) === ASPA) {
        dobradas = true;
        q = texto.indexOf('"', q + 2);
      }
      const fimAspas = q < 0 ? n : q;
      campo = texto.slice(i + 1, fimAspas);
      if (dobradas) campo = campo.replaceAll('""', '"');
      i = q < 0 ? n : q + 1;
    } else campo = "";

    // Up to the next delimiter or line break, everything belongs to the field as it stands
    // (a quote here is an ordinary character).
    const c0 = i < n ? texto.charCodeAt(i) : -1;
    if (i < n && c0 !== codSep && c0 !== LF && c0 !== CR) {
      if (pSep < i) {
        pSep = texto.indexOf(sep, i);
        if (pSep < 0) pSep = n;
      }
      if (pLf < i) {
        pLf = texto.indexOf("\n", i);
        if (pLf < 0) pLf = n;
      }
      if (pCr < i) {
        pCr = texto.indexOf("\r", i);
        if (pCr < 0) pCr = n;
      }
      let fim = pSep < pLf ? pSep : pLf;
      if (pCr < fim) fim = pCr;
      campo = campo === "" ? texto.slice(i, fim) : campo + texto.slice(i, fim);
      i = fim;
    }
    linha[k++] = campo;

    if (i >= n) {
      // The text ends inside this field. A lone empty field makes no row.
      if (campo !== "" || k > 1) {
        if (k !== linha.length) linha.length = k;
        linhas.push(linha);
      }
      return linhas;
    }
    const c = texto.charCodeAt(i++);
    if (c === codSep) continue;
    if (k !== linha.length) linha.length = k;
    linhas.push(linha);
    linha = new Array(k);
    k = 0;
    if (c === CR && texto.charCodeAt(i) === LF) i++;
  }
  // The text ended right after a delimiter (that last, empty field stays) or a line break.
  if (k > 0) {
    linha[k++] = "";
    if (k !== linha.length) linha.length = k;
    linhas.push(linha);
  }
  return linhas;
}

/** Up to the first 20 lines that are not empty, split at LF (a CR before the LF dropped). */
function linhasParaDetetar(texto: string): string[] {
  const linhas: string[] = [];
  const n = texto.length;
  let i = 0;
  while (i <= n && linhas.length < 20) {
    let fim = texto.indexOf("\n", i);
    if (fim < 0) fim = n;
    let corte = fim;
    if (fim < n && corte > i && texto.charCodeAt(corte - 1) === CR) corte--;
    if (corte > i) linhas.push(texto.slice(i, corte));
    i = fim + 1;
  }
  return linhas;
}

function contar(linha: string, sep: string): number {
  let total = 0;
  for (let p = linha.indexOf(sep); p >= 0; p = linha.indexOf(sep, p + 1)) total++;
  return total;
}

/**
 * The delimiter of a text: the first of tab, ";", ",", "|" that occurs equally often (and at
 * least once) in each of the first 20 non-empty lines; failing that a tab or a semicolon that
 * occurs anywhere in them; otherwise none (`undefined`).
 */
export function detetarSeparador(texto: string): string | undefined {
  const linhas = linhasParaDetetar(String(texto ?? ""));
  if (linhas.length === 0) return undefined;
  for (const sep of separadoresCandidatos) {
    const primeira = contar(linhas[0], sep);
    if (primeira > 0 && linhas.every((l) => contar(l, sep) === primeira)) return sep;
  }
  if (linhas.some((l) => l.includes("\t"))) return "\t";
  if (linhas.some((l) => l.includes(";"))) return ";";
  return undefined;
}

/** Clipboard text: delimited when a delimiter is detected, else one cell per line, as is. */
export function lerTexto(texto: string): TabelaBruta {
  const t = String(texto ?? "");
  if (t.length > limites.texto) throw new ErroLimite("texto", limites.texto);
  const sep = detetarSeparador(t);
  if (sep !== undefined) return { linhas: lerDelimitado(t, sep) };
  const linhas = t.split("\n").map((l, k, todas) => {
    // The CR of a CR LF belongs to the break; a lone CR (or one at the very end) stays.
    const cortar = k < todas.length - 1 && l.charCodeAt(l.length - 1) === CR;
    return [cortar ? l.slice(0, -1) : l];
  });
  return { linhas: acertarNoLugar(linhas) };
}

// windows-1252 as the WHATWG Encoding Standard defines it: bytes 0x80–0x9F map through this
// table (the five unassigned ones to the C1 control of the same number); all others are
// Latin-1. Not every engine's TextDecoder gets this range right, so it is decoded here.
const TABELA_80_9F = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039,
  0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
];

const WINDOWS_1252 = (() => {
  const t = new Uint16Array(256);
  for (let b = 0; b < 256; b++) t[b] = b >= 0x80 && b < 0xa0 ? TABELA_80_9F[b - 0x80] : b;
  return t;
})();

/** Decodes bytes as windows-1252 (WHATWG). Never fails. */
export function decodificarWindows1252(entrada: BytesEntrada): string {
  const bytes = comoUint8Array(entrada);
  const BLOCO = 8192;
  const unidades = new Uint16Array(Math.min(BLOCO, bytes.length));
  const partes: string[] = [];
  for (let inicio = 0; inicio < bytes.length; inicio += BLOCO) {
    const fim = Math.min(inicio + BLOCO, bytes.length);
    const k = fim - inicio;
    for (let b = 0; b < k; b++) unidades[b] = WINDOWS_1252[bytes[inicio + b]];
    partes.push(
      String.fromCharCode.apply(
        null,
        (k === unidades.length ? unidades : unidades.subarray(0, k)) as unknown as number[],
      ),
    );
  }
  return partes.join("");
}

/**
 * The UTF-16 encoding named by a byte-order mark at the start of the bytes ("Unicode text" as
 * spreadsheets save it), or undefined. Neither mark can begin valid UTF-8 (bytes FE and FF
 * never occur in it), so honouring them changes nothing for any other file.
 */
function utf16PelaMarca(b: Uint8Array): "utf-16le" | "utf-16be" | undefined {
  if (b.length < 2) return undefined;
  if (b[0] === 0xff && b[1] === 0xfe) return "utf-16le";
  if (b[0] === 0xfe && b[1] === 0xff) return "utf-16be";
  return undefined;
}

/**
 * File bytes as text: UTF-16 when they begin with its byte-order mark (the mark consumed,
 * invalid sequences replaced by U+FFFD), else strict UTF-8 (a leading byte-order mark
 * consumed), else windows-1252; a U+FEFF left at the start is dropped.
 */
export function decodificarTexto(bytes: BytesEntrada): string {
  const b = comoUint8Array(bytes);
  const utf16 = utf16PelaMarca(b);
  // The lenient decoder is the engines' fast path. Its result is the strict one unless it
  // holds a replacement character, and only then is the strict decoder asked to decide.
  let texto = new TextDecoder(utf16 ?? "utf-8").decode(b);
  if (utf16 === undefined && texto.includes("\ufffd")) {
    try {
      texto = new TextDecoder("utf-8", { fatal: true }).decode(b);
    } catch {
      texto = decodificarWindows1252(b);
    }
  }
  return texto.charCodeAt(0) === 0xfeff ? texto.slice(1) : texto;
}

/** Where the text of UTF-8 bytes starts: after a byte-order mark, and a U+FEFF behind it. */
function inicioUtf8(b: Uint8Array): number {
  const marca = (i: number) => b[i] === 0xef && b[i + 1] === 0xbb && b[i + 2] === 0xbf;
  let i = 0;
  if (marca(i)) i += 3; // the decoder's own mark
  if (marca(i)) i += 3; // the U+FEFF that decodificarTexto drops
  return i;
}

/**
 * The bytes from `inicio` up to and including the line break that ends the 20th line that
 * is not empty (or to the end): all that delimiter detection looks at.
 */
function fimParaDetetar(b: Uint8Array, inicio: number): number {
  let cheias = 0;
  let i = inicio;
  while (i < b.length) {
    let fim = b.indexOf(LF, i);
    if (fim < 0) fim = b.length;
    let corte = fim;
    if (fim < b.length && corte > i && b[corte - 1] === CR) corte--;
    if (corte > i && ++cheias === 20) return Math.min(fim + 1, b.length);
    i = fim + 1;
  }
  return b.length;
}

/**
 * UTF-8 bytes read straight into rows, as `lerDelimitado` reads their decoded text with the
 * detected delimiter (a comma when none is); undefined when the bytes are not strict UTF-8,
 * or are read faster by decoding them first.
 */
function lerUtf8(b: Uint8Array): string[][] | undefined {
  if (utf16PelaMarca(b) !== undefined) return undefined;
  const inicio = inicioUtf8(b);
  let cabeca: string;
  try {
    cabeca = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(
      b.subarray(inicio, fimParaDetetar(b, inicio)),
    );
  } catch {
    return undefined;
  }
  const sep = detetarSeparador(cabeca) ?? ",";
  return analisarDelimitadoUtf8(b, inicio, sep.charCodeAt(0));
}

/**
 * A CSV, TSV or TXT file: decoded, then always read as delimited text (so quoted fields may
 * span lines even in one column), with the comma when no delimiter is detected. A file over
 * the text bound is refused before it is decoded. UTF-8 is mostly read from the bytes
 * themselves, with the same result as decoding first (`decodificarTexto`) and reading the
 * text, only faster; UTF-16 is known by its byte-order mark; anything else is windows-1252.
 */
export function lerFicheiroTexto(bytes: BytesEntrada, nome: string): TabelaBruta {
  const b = comoUint8Array(bytes);
  if (b.length > limites.texto) throw new ErroLimite("texto", limites.texto);
  const linhas = lerUtf8(b);
  if (linhas !== undefined) return { linhas: acertarNoLugar(linhas), nome };
  const texto = decodificarTexto(b);
  const sep = detetarSeparador(texto) ?? ",";
  return { linhas: lerDelimitado(texto, sep), nome };
}
