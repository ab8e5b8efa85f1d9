// Fuzz targets of the page's readers: for each, inputs grown from a seed corpus by mutation,
// and the checks every input must pass. No failure but the defined ones (a refusal by a
// bound, the archive reader's own errors), output within the bounds, and the invariants of
// a raw table or grid. The runner (`correr`) works the same in Node and in Chromium.
import fc from "fast-check";
import {
  criarGrelha,
  grelhaDeFicheiros,
  type ItemFicheiro,
  type TextosGrelha,
} from "../construcao";
import { lerTabelaHtml } from "../html";
import { lerXlsx } from "../importacao";
import { eErroLimite, limites } from "../limites";
import {
  decodificarTexto,
  detetarSeparador,
  lerDelimitado,
  lerFicheiroTexto,
  lerTexto,
} from "../texto";
import type { Grelha, TabelaBruta } from "../tipos";
import { leitorXmlVarrimento, type LinhaXml } from "../xml";
import { calcularCrc32, lerZip } from "../zip";

/** One target: how inputs are made, how one is checked, and how it is kept on disk. */
export interface Alvo<T> {
  nome: string;
  entrada: fc.Arbitrary<T>;
  verificar(entrada: T): void | Promise<void>;
  /** The input as the bytes of its reproducer file, and back. */
  guardar(entrada: T): Uint8Array;
  ler(bytes: Uint8Array): T;
}

const utf8 = new TextEncoder();
const deUtf8 = new TextDecoder();

/** A failure that breaks the checks of a target. */
export class Achado extends Error {
  override readonly name = "Achado";
}

function exigir(condicao: boolean, mensagem: string): asserts condicao {
  if (!condicao) throw new Achado(mensagem);
}

/** Runs a reading; a refusal by a bound is a fine outcome and answers undefined. */
async function tolerarLimites<T>(f: () => T | Promise<T>): Promise<T | undefined> {
  try {
    return await f();
  } catch (e) {
    if (eErroLimite(e)) return undefined;
    throw e;
  }
}

/**
 * The failures an archive may fail with: no end record ("zip"), a record past the end of
 * the input, the decompressor's own errors, a refusal by a bound.
 */
function falhaDeArquivo(e: unknown): boolean {
  if (eErroLimite(e)) return true;
  if (!(e instanceof Error)) return false;
  if (e.message === "zip") return true;
  if (e instanceof RangeError) return e.message.includes("outside the bounds");
  // Chromium's decompressor fails with a TypeError, Node's with zlib's coded errors.
  const codigo = (e as { code?: unknown }).code;
  return e instanceof TypeError || (typeof codigo === "string" && codigo.startsWith("Z_"));
}

async function tolerarArquivo<T>(f: () => T | Promise<T>): Promise<T | undefined> {
  try {
    return await f();
  } catch (e) {
    if (falhaDeArquivo(e)) return undefined;
    throw e;
  }
}

/** The invariants of a raw table: rows of one width, no trailing empty row, within bounds. */
export function verificarTabela(t: TabelaBruta): number {
  exigir(Array.isArray(t.linhas), "linhas is not a list");
  // With a header row recognised and every other row gone, the titles alone give the width.
  const largura = t.linhas[0]?.length ?? t.titulos?.length ?? 0;
  for (const linha of t.linhas) {
    exigir(linha.length === largura, "rows of different widths");
    for (const c of linha) exigir(typeof c === "string", "a cell that is not a text");
  }
  const ultima = t.linhas[t.linhas.length - 1];
  exigir(ultima === undefined || ultima.some((c) => c !== ""), "a trailing empty row");
  exigir(t.linhas.length * largura <= limites.celulas, "a table past the cell bound");
  if (t.titulos !== undefined) {
    exigir(t.titulos.length === largura, "titles of another width than the rows");
    for (const c of t.titulos) exigir(typeof c === "string", "a title that is not a text");
  }
  return largura;
}

function verificarGrelha(g: Grelha, linhas: number): void {
  const largura = g.colunas.length;
  exigir(g.linhas.length === linhas, "rows lost or added");
  g.colunas.forEach((c, n) => {
    exigir(c.chave === String(n) || g.colunas.length === 9, "column keys out of order");
    exigir(typeof c.titulo === "string" && c.titulo !== "", "an empty column title");
  });
  for (const l of g.linhas) {
    exigir(l.length === largura, "a grid row of another width than the columns");
    for (const c of l) exigir(typeof c === "string", "a grid cell that is not a text");
  }
}

// ---- Mutation ----

// A case is drawn as plain numbers: one for the whole case and one per change, each the seed of
// a small generator that picks the change's details. Drawing a few numbers costs far less than
// drawing nested records, and fast-check still shrinks a failing case by dropping changes.
// The numbers are unbiased: small seeds would make the same few changes over and over.

/** The numbers of one case: its own and one per change (at most `mudancas`). */
export type NumerosCaso = [number, number[]];

export function numerosCaso(mudancas: number): fc.Arbitrary<NumerosCaso> {
  const n = fc.noBias(fc.nat());
  return fc.tuple(n, fc.array(n, { maxLength: mudancas }));
}

/** Whole numbers below `n` (0 when n ≤ 0), drawn from a seed (mulberry32). */
export type Sorte = (n: number) => number;

export function sorte(semente: number): Sorte {
  let a = semente | 0;
  return (n) => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return n <= 0 ? 0 : ((t ^ (t >>> 14)) >>> 0) % n;
  };
}

/**
 * A repeat count: mostly a few, and once in 64 up to 300, so that long runs of one character
 * or token (what makes scanners slow) come up without making every input long.
 */
function vezes(r: Sorte): number {
  return r(64) === 0 ? 2 + r(299) : 2 + r(7);
}

/**
 * The tokens a target inserts: common ones, and rare ones (once in 32 insertions) for those
 * that make an input huge to read, such as a row or column at the far end of a sheet.
 */
export interface Tokens {
  comuns: readonly string[];
  raros?: readonly string[];
}

function token(r: Sorte, { comuns, raros }: Tokens): string {
  return raros && raros.length > 0 && r(32) === 0
    ? raros[r(raros.length)]
    : comuns[r(comuns.length)];
}

/**
 * One change to a text, drawn from its seed: insert a token, cut a range, repeat a range,
 * splice in a piece of a seed.
 */
function mudarTexto(
  t: string,
  semente: number,
  tokens: Tokens,
  sementes: readonly string[],
): string {
  const r = sorte(semente);
  const tipo = r(8);
  const p = r(t.length + 1);
  if (tipo < 4) return t.slice(0, p) + token(r, tokens) + t.slice(p);
  if (tipo < 6) return t.slice(0, p) + t.slice(p + r(65));
  if (tipo < 7) return t.slice(0, p) + t.slice(p, p + 1 + r(40)).repeat(vezes(r)) + t.slice(p);
  const s = escolherSemente(r, sementes);
  const de = r(s.length);
  return t.slice(0, p) + s.slice(de, de + r(201)) + t.slice(p);
}

/** Up to 8 code points of any value, lone surrogates included. */
function pedacoLivre(r: Sorte): string {
  let t = "";
  for (let k = r(9); k > 0; k--) t += String.fromCodePoint(r(0x110000));
  return t;
}

/** A text made from scratch: tokens and odd characters, four pieces per change and a few more. */
function textoLivre(r: Sorte, mudancas: number, tokens: Tokens): string {
  let t = "";
  for (let k = mudancas * 4 + r(12); k > 0; k--)
    t += r(2) === 0 ? token(r, tokens) : pedacoLivre(r);
  return t;
}

/** Seed texts shortest first, for `escolherSemente`. */
export function porTamanho(sementes: readonly string[]): string[] {
  return [...sementes].sort((a, b) => a.length - b.length);
}

/**
 * A seed from a list sorted shortest first, drawn as the smaller of two indices: short seeds
 * come up most, the longest still once in n² cases, so that most inputs stay cheap to read.
 */
function escolherSemente(r: Sorte, sementes: readonly string[]): string {
  return sementes[Math.min(r(sementes.length), r(sementes.length))] ?? "";
}

/** A text grown from the seeds (sorted shortest first) by its changes, or once in six made from scratch. */
export function textoDeNumeros(
  [caso, mudancas]: NumerosCaso,
  sementes: readonly string[],
  tokens: Tokens,
): string {
  const r = sorte(caso);
  if (r(6) === 0) return textoLivre(r, mudancas.length, tokens);
  let t = escolherSemente(r, sementes);
  for (const m of mudancas) t = mudarTexto(t, m, tokens, sementes);
  return t;
}

/** Texts grown from the seeds by up to eight changes, with now and then one made from scratch. */
export function textoMutado(sementes: readonly string[], tokens: Tokens): fc.Arbitrary<string> {
  return numerosCaso(8).map((n) => textoDeNumeros(n, sementes, tokens));
}

// ---- Targets ----

const TOKENS_TEXTO: Tokens = {
  comuns: [
    '"',
    '""',
    ",",
    ";",
    "\t",
    "|",
    "\r",
    "\n",
    "\r\n",
    " ",
    "\ufeff",
    "\u00e9",
    "\ud83d",
    "😀",
    "\u0000",
    '"a,b"',
    "\t\t\t",
    ";;;;",
    ",,,,,,,,",
  ],
};

/** Up to `maximo` bytes of any value, drawn from a seed. */
function bytesLivres(semente: number, maximo: number): Uint8Array {
  const r = sorte(semente);
  const b = new Uint8Array(r(maximo + 1));
  for (let k = 0; k < b.length; k++) b[k] = r(256);
  return b;
}

/** CSV, TSV and plain text: as file bytes and as clipboard text. */
export function alvoTexto(sementes: readonly Uint8Array[]): Alvo<Uint8Array> {
  const textos = porTamanho(sementes.map((s) => decodificarTexto(s)));
  return {
    nome: "texto",
    entrada: numerosCaso(8).map((n) =>
      // Once in seven, bytes that are not UTF-8 take the windows-1252 path.
      n[0] % 7 === 0
        ? bytesLivres(n[0], 200)
        : utf8.encode(textoDeNumeros(n, textos, TOKENS_TEXTO)),
    ),
    async verificar(bytes) {
      const texto = decodificarTexto(bytes);
      const ficheiro = await tolerarLimites(() => lerFicheiroTexto(bytes, "f.csv"));
      if (ficheiro) {
        verificarTabela(ficheiro);
        exigir(ficheiro.nome === "f.csv", "the file name is lost");
        let caracteres = 0;
        for (const l of ficheiro.linhas) for (const c of l) caracteres += c.length;
        exigir(caracteres <= texto.length, "cells hold more text than the file");
        // The file's bytes are read without decoding them first: that must change nothing.
        const decodificado = lerDelimitado(texto, detetarSeparador(texto) ?? ",");
        exigir(
          JSON.stringify(ficheiro.linhas) === JSON.stringify(decodificado),
          "the file reads otherwise than its decoded text",
        );
      }
      const colado = await tolerarLimites(() => lerTexto(texto));
      if (colado) verificarTabela(colado);
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

const TOKENS_HTML: Tokens = {
  comuns: [
    "<table>",
    "</table>",
    "<tr>",
    "</tr>",
    "<td>",
    "</td>",
    "<th>",
    "</th>",
    "<tbody>",
    "<thead>",
    '<td colspan="50">',
    "<td colspan=3>",
    '<th colspan="2.5">',
    "<br>",
    "&nbsp;",
    "&#160;",
    "&amp;",
    "<!--",
    "-->",
    "<p>",
    "</p>",
    "<svg><table><tr><td>",
    "</svg>",
    "<template><tr><td>",
    "</template>",
    "<caption>",
    "<script>",
    "</script>",
    "<style>",
    "<select><option>",
    " ",
    "\u3000",
    "\n",
    "x",
    "<TABLE><TR><TD>",
    "<col span=3>",
  ],
};

/**
 * The first table of clipboard HTML, parsed by the engine. The engine's parse is most of the
 * cost of a case, so the document is parsed once and handed to the readings and the check.
 */
export function alvoHtml(sementes: readonly string[]): Alvo<string> {
  return {
    nome: "html",
    entrada: textoMutado(porTamanho(sementes), TOKENS_HTML),
    async verificar(html) {
      let doc: Document | undefined;
      const analisar = (fonte: string) =>
        (doc ??= new DOMParser().parseFromString(fonte, "text/html"));
      for (const texto of [undefined, ""]) {
        const t = await tolerarLimites(() => lerTabelaHtml(html, texto, analisar));
        if (!t) continue;
        verificarTabela(t);
        exigir(t.nome === undefined, "a name from HTML");
        // Cells of a real table have their white space collapsed; text read instead of a
        // missing table keeps its own.
        const espaco = /^\s|\s$|\s\s|[\t\n\r\u00a0]/;
        const temTabela = Array.from(analisar(html).getElementsByTagName("table")).some(
          (e) => e.namespaceURI === "http://www.w3.org/1999/xhtml",
        );
        if (temTabela) {
          for (const l of [...t.linhas, ...(t.titulos ? [t.titulos] : [])])
            for (const c of l)
              exigir(!espaco.test(c), `white space left in a cell: ${JSON.stringify(c)}`);
          // With a table, the text given beside the HTML is never read: a second reading
          // would only repeat this one.
          break;
        }
      }
    },
    guardar: (h) => utf8.encode(h),
    ler: (b) => deUtf8.decode(b),
  };
}

const PALAVRAS = [0, 0xffff, 0xffffffff, 0x7fffffff, 1, 46, 22, 30];

/**
 * Byte-level changes to an archive, in the records, the names, the data: a byte, a 32-bit
 * word, a cut range, a byte near the end (where the end record and central directory lie).
 */
function mudarBytes(b: Uint8Array, semente: number): Uint8Array {
  if (b.length === 0) return b;
  const r = sorte(semente);
  const tipo = r(4);
  if (tipo === 0) b[r(b.length)] = r(256);
  else if (tipo === 1) b[b.length - 1 - r(Math.min(b.length, 401))] = r(256);
  else if (tipo === 2) {
    if (b.length >= 4)
      new DataView(b.buffer, b.byteOffset, b.byteLength).setUint32(
        r(b.length - 3),
        PALAVRAS[r(PALAVRAS.length)] >>> 0,
        true,
      );
  } else {
    const p = r(b.length);
    const fim = Math.min(b.length, p + r(4097));
    const c = new Uint8Array(b.length - (fim - p));
    c.set(b.subarray(0, p));
    c.set(b.subarray(fim), p);
    return c;
  }
  return b;
}

/**
 * Archives changed byte by byte: mostly from `sementes`; once in `vezesRaras` from `raras`
 * (archives of deflated members, whose inflating costs several times a whole stored case).
 */
function bytesMutados(
  sementes: readonly Uint8Array[],
  raras: readonly Uint8Array[] = [],
  vezesRaras = 16,
): fc.Arbitrary<Uint8Array> {
  const comuns = sementes.length > 0 ? sementes : [new Uint8Array(22)];
  return numerosCaso(6).map(([caso, mudancas]) => {
    const r = sorte(caso);
    const lista = raras.length > 0 && r(vezesRaras) === 0 ? raras : comuns;
    let b: Uint8Array = lista[r(lista.length)].slice();
    for (const m of mudancas) b = mudarBytes(b, m);
    return b;
  });
}

/**
 * The ZIP reader: listing and extracting every member. Archives of stored members make most
 * cases; those of deflated members (`comprimidos`) come once in sixteen.
 */
export function alvoZip(
  sementes: readonly Uint8Array[],
  comprimidos: readonly Uint8Array[] = [],
): Alvo<Uint8Array> {
  const mutados = bytesMutados(sementes, comprimidos);
  return {
    nome: "zip",
    entrada: fc.oneof(
      { weight: 5, arbitrary: mutados },
      // Bytes of any value: mostly not an archive at all.
      { weight: 1, arbitrary: numerosCaso(0).map(([caso]) => bytesLivres(caso, 300)) },
    ),
    async verificar(bytes) {
      const membros = await tolerarArquivo(() => lerZip(bytes));
      if (!membros) return;
      exigir(membros.size <= limites.membros, "more members than the bound");
      for (const [, extrair] of membros) {
        const dados = await tolerarArquivo(() => extrair());
        if (dados) exigir(dados.length <= limites.bytesMembro, "a member past the bound");
      }
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

const TOKENS_XML: Tokens = {
  comuns: [
    "<row>",
    "</row>",
    '<row r="2">',
    "<c>",
    "</c>",
    '<c r="A1" t="s">',
    '<c t="inlineStr">',
    '<c t="b">',
    "<v>",
    "</v>",
    "<v>0</v>",
    "<is><t>",
    "</t></is>",
    "<si>",
    "</si>",
    "<t>",
    "</t>",
    "<![CDATA[",
    "]]>",
    "<!--",
    "-->",
    "<?x?>",
    "&amp;",
    "&#x1F600;",
    "&bogus;",
    "&",
    "<",
    ">",
    '"',
    "\r",
    "\r\n",
    "<sheetData>",
    "</sheetData>",
    '<sheet r:id="rId1"/>',
    '<Relationship Id="rId1" Target="/xl/worksheets/sheet1.xml"/>',
    '<Relationship Id="rId1" Target="worksheets/sheet2.xml"/>',
    "<x:row>",
    "<!DOCTYPE a [<!ENTITY x 'y'>]>",
  ],
  // A row a million down, a column at the far right: a sheet of a million rows or 16 384
  // columns takes seconds to read.
  raros: ['<row r="1048576">', '<c r="XFD1">'],
};

/** A workbook as its XML parts, by member name. */
export interface PartesLivro {
  partes: [string, string][];
}

/** The members the workbook reader opens: those worth changing. */
const PARTES_LIDAS = [
  "xl/sharedStrings.xml",
  "xl/workbook.xml",
  "xl/_rels/workbook.xml.rels",
  "xl/worksheets/sheet1.xml",
];

/** A member the workbook reader may open: one of those, or any sheet a relationship names. */
function lido(nome: string): boolean {
  return PARTES_LIDAS.includes(nome) || nome.startsWith("xl/worksheets/");
}

/**
 * Workbook parts grown from seed parts; the archive built from them is the input. Each case
 * changes one of the parts the reader opens, now and then more; a changed part starts from its
 * own seed text, from another part's, or from scratch. Members are stored but once in 32
 * cases, when about a third of them are deflated (the unchanged ones deflated only once): the
 * engine's inflating costs several times a whole stored case. Now and then the archive of a
 * seed is changed byte by byte instead.
 */
export function alvoXlsx(
  sementes: readonly PartesLivro[],
  deflacionar: (dados: Uint8Array) => Uint8Array,
): Alvo<Uint8Array> {
  const textos = porTamanho(sementes.flatMap((s) => s.partes.map(([, t]) => t)));
  const livros = (sementes.length > 0 ? sementes : [{ partes: [] }]).map((s) =>
    s.partes.map(([nome, texto]) => ({ nome, texto, peca: pecaZip(nome, utf8.encode(texto)) })),
  );
  const deflacionadas = new Map<PecaZip, PecaZip>();
  const deflacionada = (p: PecaZip) => {
    let d = deflacionadas.get(p);
    if (!d) deflacionadas.set(p, (d = pecaDeflacionada(p, deflacionar)));
    return d;
  };
  const livro = numerosCaso(8).map(([caso, mudancas]) => {
    const r = sorte(caso);
    // The members the reader never opens (styles, themes, properties) only cost copying; three
    // cases in four leave them out (the archive target reads archives whole).
    const todos = livros[r(livros.length)];
    const base = r(4) === 0 ? todos : todos.filter((m) => lido(m.nome));
    const pecas = base.map((m) => m.peca);
    const mudar = [PARTES_LIDAS[r(PARTES_LIDAS.length)]];
    for (const n of PARTES_LIDAS) if (n !== mudar[0] && r(4) === 0) mudar.push(n);
    mudar.forEach((nome, k) => {
      const indice = base.findIndex((m) => m.nome === nome);
      const minhas = mudancas.filter((_, i) => i % mudar.length === k);
      let t: string;
      const origem = r(8);
      if (origem === 0) t = textoLivre(r, minhas.length, TOKENS_XML);
      else {
        t = origem < 3 || indice < 0 ? escolherSemente(r, textos) : base[indice].texto;
        for (const m of minhas) t = mudarTexto(t, m, TOKENS_XML, textos);
      }
      const nova = pecaZip(nome, utf8.encode(t));
      if (indice < 0) pecas.push(nova);
      else pecas[indice] = nova;
    });
    if (r(32) !== 0) return montarZip(pecas);
    return montarZip(pecas.map((p) => (r(3) === 0 ? deflacionada(p) : p)));
  });
  const bytes = livros.map((l) => montarZip(l.map((m) => m.peca)));
  return {
    nome: "xlsx",
    entrada: fc.oneof(
      { weight: 6, arbitrary: livro },
      { weight: 1, arbitrary: bytesMutados(bytes) },
    ),
    async verificar(b) {
      const t = await tolerarArquivo(() => lerXlsx(b, "f.xlsx"));
      if (!t) return;
      const largura = verificarTabela(t);
      exigir(largura <= limites.celulasLinha, "wider than a sheet");
      exigir(t.linhas.length <= 1048576, "taller than a sheet");
      exigir(t.titulos === undefined && t.nome === "f.xlsx", "titles or a lost name");
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

/** A member ready for an archive: name and data as bytes, the data stored or deflated. */
export interface PecaZip {
  nome: Uint8Array;
  dados: Uint8Array;
  crc: number;
  /** The size of the data once inflated. */
  tamanho: number;
  deflacionado: boolean;
}

export function pecaZip(nome: string, dados: Uint8Array): PecaZip {
  return {
    nome: utf8.encode(nome),
    dados,
    crc: calcularCrc32(dados),
    tamanho: dados.length,
    deflacionado: false,
  };
}

/** The same member deflated. */
export function pecaDeflacionada(
  p: PecaZip,
  deflacionar: (dados: Uint8Array) => Uint8Array,
): PecaZip {
  return { ...p, dados: deflacionar(p.dados), deflacionado: true };
}

/**
 * An archive of the pieces, laid out as the archive writer lays out its own (which only
 * stores). Pieces made once are reused from case to case: only a changed member costs its
 * checksum.
 */
export function montarZip(pecas: readonly PecaZip[]): Uint8Array {
  let total = 22;
  for (const p of pecas) total += 30 + 46 + 2 * p.nome.length + p.dados.length;
  const saida = new Uint8Array(total);
  const v = new DataView(saida.buffer);
  const cabecalho = (o: number, p: PecaZip) => {
    v.setUint16(o, 0x0800, true); // UTF-8 names
    v.setUint16(o + 2, p.deflacionado ? 8 : 0, true);
    v.setUint16(o + 6, 33, true); // 1 January 1980
    v.setUint32(o + 8, p.crc, true);
    v.setUint32(o + 12, p.dados.length, true);
    v.setUint32(o + 16, p.tamanho, true);
    v.setUint16(o + 20, p.nome.length, true);
  };
  const locais: number[] = [];
  let o = 0;
  for (const p of pecas) {
    locais.push(o);
    v.setUint32(o, 0x04034b50, true);
    v.setUint16(o + 4, 20, true);
    cabecalho(o + 6, p);
    saida.set(p.nome, o + 30);
    saida.set(p.dados, o + 30 + p.nome.length);
    o += 30 + p.nome.length + p.dados.length;
  }
  const central = o;
  pecas.forEach((p, k) => {
    v.setUint32(o, 0x02014b50, true);
    v.setUint16(o + 4, 20, true);
    v.setUint16(o + 6, 20, true);
    cabecalho(o + 8, p);
    v.setUint32(o + 42, locais[k], true);
    saida.set(p.nome, o + 46);
    o += 46 + p.nome.length;
  });
  v.setUint32(o, 0x06054b50, true);
  v.setUint16(o + 8, pecas.length, true);
  v.setUint16(o + 10, pecas.length, true);
  v.setUint32(o + 12, o - central, true);
  v.setUint32(o + 16, central, true);
  return saida;
}

/** A sheet fed to the scanner whole and in pieces cut at the given places. */
export interface FolhaCortada {
  xml: string;
  cortes: number[];
}

const CORTES_XML = ["\r", "<", "!", "&", "]", "/", '"', "-", "?"];

/** The XML scanner: the same reading wherever the input is cut, and no failure but a bound. */
export function alvoXml(sementes: readonly string[]): Alvo<FolhaCortada> {
  const textos = porTamanho(sementes);
  return {
    nome: "xml",
    entrada: numerosCaso(8).map((n) => {
      const xml = textoDeNumeros(n, textos, TOKENS_XML);
      const r = sorte(~n[0]);
      const cortes: number[] = [];
      for (let k = r(7); k > 0; k--) {
        // Half the cuts fall anywhere, half just after a character that starts or ends a
        // construct (a line end, a tag, an entity, a section end), where a split is hardest.
        const p = r(2) === 0 ? xml.indexOf(CORTES_XML[r(CORTES_XML.length)], r(xml.length)) : -1;
        cortes.push(p >= 0 ? p + 1 : r(xml.length + 1));
      }
      return { xml, cortes };
    }),
    async verificar({ xml, cortes }) {
      const ler = (pedacos: string[]) => {
        const linhas: LinhaXml[] = [];
        const a = leitorXmlVarrimento.linhasPorPartes!((l) => linhas.push(l));
        for (const p of pedacos) a.alimentar(p);
        a.acabar();
        return linhas;
      };
      const inteira = await tolerarLimites(() => ler([xml]));
      const pontos = [...new Set(cortes.map((c) => (xml.length === 0 ? 0 : c % xml.length)))].sort(
        (a, b) => a - b,
      );
      const pedacos: string[] = [];
      let de = 0;
      for (const p of pontos) {
        pedacos.push(xml.slice(de, p));
        de = p;
      }
      pedacos.push(xml.slice(de));
      const cortada = await tolerarLimites(() => ler(pedacos));
      if (inteira && cortada)
        exigir(
          JSON.stringify(inteira) === JSON.stringify(cortada),
          "reading depends on where the input is cut",
        );
      for (const l of inteira ?? [])
        exigir(l.celulas.length <= limites.celulasLinha, "a row past the cell bound");
      const partilhadas = await tolerarLimites(() => leitorXmlVarrimento.partilhadas(xml));
      if (partilhadas)
        exigir(partilhadas.length <= limites.partilhadas, "shared strings past the bound");
      await tolerarLimites(() => leitorXmlVarrimento.idPrimeiraFolha(xml));
      await tolerarLimites(() => leitorXmlVarrimento.alvoRelacao(xml, "rId1"));
    },
    guardar: (e) => utf8.encode(JSON.stringify(e)),
    ler: (b) => JSON.parse(deUtf8.decode(b)) as FolhaCortada,
  };
}

const textosGrelha: TextosGrelha = {
  coluna: (n) => `Coluna ${n}`,
  texto: "Texto",
  ficheiros: {
    nome: "Nome",
    extensao: "Extensão",
    pasta: "Pasta",
    caminho: "Caminho",
    tamanho: "Tamanho",
    bytes: "Bytes",
    modificado: "Modificado",
    criado: "Criado",
    tipo: "Tipo",
    ePasta: "Pasta",
    eFicheiro: "Ficheiro",
  },
};

/** What grid building is handed: a raw table and the first-row option, or file items. */
export interface EntradaGrelha {
  tabela: TabelaBruta;
  primeira: boolean;
  itens: ItemFicheiro[];
}

const CELULAS = ["", "a", " ", "Coluna", "Coluna 1", "x"];
const NUMEROS = [
  0,
  -0,
  -1,
  1023,
  1024,
  1048575,
  2 ** 53,
  Number.NaN,
  Infinity,
  8.64e15,
  8.64e15 + 1,
];

/** A cell: a common value or up to six code points of any value. */
function celulaDe(r: Sorte): string {
  return r(3) === 0 ? pedacoLivre(r).slice(0, 6) : CELULAS[r(CELULAS.length)];
}

/** A number for a file item: a special value, a whole number, or any 64-bit pattern. */
function numeroDe(r: Sorte): number {
  const tipo = r(3);
  if (tipo === 0) return NUMEROS[r(NUMEROS.length)];
  if (tipo === 1) return r(0x7fffffff) - r(0x7fffffff);
  const v = new DataView(new ArrayBuffer(8));
  v.setUint32(0, r(0x100000000));
  v.setUint32(4, r(0x100000000));
  return v.getFloat64(0);
}

function opcional<T>(r: Sorte, f: () => T): T | null {
  return r(4) === 0 ? null : f();
}

function textoCurto(r: Sorte, maximo: number): string {
  return pedacoLivre(r).slice(0, maximo);
}

/**
 * The shape of a table drawn with its case: mostly small; once in 1 000 one wide first row
 * (up to 3 000 cells) over up to 5 000 one-cell rows, sizes spread so that small ones are
 * common; once in 500 one just past the cell bound (refused before any padding); once in
 * 200 000 one exactly at the bound, which is built and checked in full (about a second).
 * `titulo` is 1 when the first row will be taken as the titles: the bound counts data rows.
 */
function linhasDe(r: Sorte, numeros: readonly number[], titulo: number): string[][] {
  const forma = r(200_000);
  const enorme = (largura: number, altura: number) => [
    new Array<string>(largura).fill("x"),
    ...new Array<string[]>(altura).fill(["y"]),
  ];
  const espalhado = (maximo: number) =>
    Math.floor(Math.exp((r(1001) / 1000) * Math.log(maximo + 1))) - 1;
  if (forma === 0) {
    const largura = 2000 + r(1001);
    return enorme(largura, Math.floor(limites.celulas / largura) - 1 + titulo);
  }
  if (forma <= 400) {
    const largura = 2000 + r(1001);
    return enorme(largura, Math.floor(limites.celulas / largura) + titulo);
  }
  if (forma <= 600) return enorme(espalhado(3000), espalhado(5000));
  return numeros.map((n) => {
    const rl = sorte(n);
    const linha: string[] = [];
    for (let k = rl(13); k > 0; k--) linha.push(celulaDe(rl));
    return linha;
  });
}

/** Grid building, from raw tables of any shape and file items of any values. */
export function alvoGrelha(sementes: readonly TabelaBruta[]): Alvo<EntradaGrelha> {
  const n = fc.noBias(fc.nat());
  return {
    nome: "grelha",
    // The case's own number, one per row and one per file item.
    entrada: fc
      .tuple(n, fc.array(n, { maxLength: 30 }), fc.array(n, { maxLength: 20 }))
      .map(([caso, linhas, itens]) => {
        const r = sorte(caso);
        const primeira = r(2) === 0;
        let tabela: TabelaBruta;
        if (sementes.length > 0 && r(4) === 0) tabela = sementes[r(sementes.length)];
        else {
          let titulos: string[] | undefined;
          if (r(2) === 0) {
            titulos = [];
            for (let k = r(13); k > 0; k--) titulos.push(celulaDe(r));
          }
          tabela = { linhas: linhasDe(r, linhas, primeira && !titulos ? 1 : 0) };
          if (titulos) tabela.titulos = titulos;
          if (r(2) === 0) tabela.nome = textoCurto(r, 5);
        }
        return {
          tabela,
          primeira,
          itens: itens.map((i): ItemFicheiro => {
            const ri = sorte(i);
            return {
              caminho: textoCurto(ri, 8),
              nome: textoCurto(ri, 4),
              pasta: ["", "C:\\a", "/b"][ri(3)],
              extensao: textoCurto(ri, 3),
              ePasta: ri(2) === 0,
              bytes: opcional(ri, () => numeroDe(ri)),
              modificado: opcional(ri, () => numeroDe(ri)),
              criado: opcional(ri, () => numeroDe(ri)),
            };
          }),
        };
      }),
    async verificar({ tabela, primeira, itens }) {
      const g = await tolerarLimites(() => criarGrelha(tabela, textosGrelha, primeira));
      if (g) {
        const dados =
          tabela.linhas.length - (primeira && !tabela.titulos && tabela.linhas.length > 0 ? 1 : 0);
        verificarGrelha(g, dados);
        exigir(
          g.colunas.length * Math.max(1, g.linhas.length) <= limites.celulas,
          "a grid past the bound",
        );
      }
      const f = grelhaDeFicheiros(itens, textosGrelha);
      verificarGrelha(f, itens.length);
      exigir(f.colunas.length === 9, "a listing without its nine columns");
    },
    guardar: (e) => utf8.encode(JSON.stringify(e)),
    ler: (b) => JSON.parse(deUtf8.decode(b)) as EntradaGrelha,
  };
}

// ---- Runner ----

/** What a run did, for the report. */
export interface Relatorio {
  alvo: string;
  corridas: number;
  segundos: number;
  achado?: { ficheiro: string; mensagem: string };
}

/** A short stable name for a reproducer's content (FNV-1a). */
export function resumo(bytes: Uint8Array): string {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h.toString(16).padStart(8, "0");
}

/**
 * Fuzzes one target for `segundos`: the seeds first, then mutated inputs. A failing input is
 * shrunk and handed to `guardarAchado` as its reproducer's name and bytes.
 */
export async function correr<T>(
  alvo: Alvo<T>,
  segundos: number,
  guardarAchado: (ficheiro: string, bytes: Uint8Array) => Promise<void> | void,
  semente?: number,
): Promise<Relatorio> {
  const inicio = performance.now();
  const detalhes = await fc.check(
    fc.asyncProperty(alvo.entrada, async (e) => {
      await alvo.verificar(e);
    }),
    {
      numRuns: Number.MAX_SAFE_INTEGER,
      interruptAfterTimeLimit: segundos * 1000,
      markInterruptAsFailure: false,
      seed: semente,
      endOnFailure: false,
    },
  );
  const relatorio: Relatorio = {
    alvo: alvo.nome,
    corridas: detalhes.numRuns,
    segundos: (performance.now() - inicio) / 1000,
  };
  if (detalhes.failed && detalhes.counterexample) {
    const bytes = alvo.guardar(detalhes.counterexample[0]);
    const ficheiro = `${alvo.nome}-${resumo(bytes)}.bin`;
    await guardarAchado(ficheiro, bytes);
    relatorio.achado = { ficheiro, mensagem: fc.defaultReportMessage(detalhes) ?? "failed" };
  }
  return relatorio;
}

/**
 * Whether a target is among those asked for: a list of names split by commas or spaces
 * (`make fuzz TARGETS=...`); an empty list asks for every one.
 */
export function escolhido(nome: string, lista: string): boolean {
  const nomes = lista.split(/[\s,]+/).filter((n) => n !== "");
  return nomes.length === 0 || nomes.includes(nome);
}

/** The report line that the fuzz script gathers. */
export function linhaRelatorio(r: Relatorio): string {
  return (
    `fuzz ${r.alvo}: ${r.corridas} runs in ${r.segundos.toFixed(1)} s, ` +
    (r.achado ? `finding kept in reproducers/${r.achado.ficheiro}` : "no finding")
  );
}
