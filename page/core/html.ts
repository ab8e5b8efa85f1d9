// The first table of an HTML fragment (as spreadsheets, word processors and browsers put on
// the clipboard) into a raw table. Parsing is the engine's own HTML parser, so implied tbody
// and tr elements, content moved out of tables and letter case all follow the HTML standard.
import { ErroLimite, limites } from "./limites";
import type { TabelaBruta } from "./tipos";
import { acertarNoLugar } from "./acertar";
import { lerTexto } from "./texto";

const XHTML = "http://www.w3.org/1999/xhtml";

/** Turns HTML text into a document. By default the engine's `DOMParser`. */
export type AnalisadorHtml = (html: string) => Document;

/** The widest a single cell may span. */
export const colspanMaximo = 50;

// White space in cell texts: ASCII white space, no-break space and the Unicode space
// separators, line and paragraph separators, and the zero-width no-break space.
const ESPACOS = /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+/g;
const NUMERO_DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

function analisadorDoMotor(): AnalisadorHtml | undefined {
  const Analisador = (globalThis as { DOMParser?: typeof DOMParser }).DOMParser;
  if (typeof Analisador !== "function") return undefined;
  return (html) => new Analisador().parseFromString(html, "text/html");
}

function eHtml(el: Element, nome: string): boolean {
  return el.localName === nome && el.namespaceURI === XHTML;
}

/** Cell text: every run of white space made one space, none at the ends. */
export function textoDaCelula(bruto: string): string {
  if (jaLimpo(bruto)) return bruto;
  const t = bruto.replace(ESPACOS, " ");
  const inicio = t.charCodeAt(0) === 32 ? 1 : 0;
  const fim = t.length > inicio && t.charCodeAt(t.length - 1) === 32 ? t.length - 1 : t.length;
  return inicio === 0 && fim === t.length ? t : t.slice(inicio, fim);
}

/**
 * Whether a text has nothing to collapse: no white space but single plain spaces between
 * other characters (most cells), told without building a new text.
 */
function jaLimpo(texto: string): boolean {
  const n = texto.length;
  if (n === 0) return true;
  let anterior = 32;
  for (let i = 0; i < n; i++) {
    const c = texto.charCodeAt(i);
    if (c <= 32) {
      // Any white space but a space after another character: the full rule decides.
      if (c !== 32 || anterior === 32) return false;
    } else if (c === 0xa0 || c >= 0x1680) {
      // A character that may be white space: the full rule decides.
      return false;
    }
    anterior = c;
  }
  return anterior !== 32;
}

/** How many cells a `colspan` value gives: its whole part, 1 when unreadable or 0, at most 50. */
export function lerColspan(valor: string | null | undefined): number {
  if (valor == null) return 1;
  const t = textoDaCelula(valor);
  if (!NUMERO_DECIMAL.test(t)) return 1;
  const n = Math.trunc(Number(t));
  if (!(n >= 1)) return 1;
  return n > colspanMaximo ? colspanMaximo : n;
}

// Start and end tags of tables, as the HTML parser would see most of them.
const ETIQUETA_TABELA = /<(\/?)table(?=[\s/>])/gi;

/**
 * Refuses HTML whose tables nest deeper than the bound, before the engine parses it: its
 * parser takes time with the square of that depth. Tags are counted as text, so a table
 * tag inside a comment or a script counts too; real tables stay far below the bound.
 */
function verificarTabelasAninhadas(html: string): void {
  let profundidade = 0;
  for (const m of html.matchAll(ETIQUETA_TABELA)) {
    if (m[1] !== "") {
      if (profundidade > 0) profundidade--;
    } else if (++profundidade > limites.tabelasHtml)
      throw new ErroLimite("tabelasHtml", limites.tabelasHtml);
  }
}

/**
 * How the reader tells elements apart: a name that is "TR", "TD", "TH" or "TABLE" for those
 * HTML elements only. In an HTML document that is the tag name, one property read (the
 * parser gives no other element such an upper-case name); elsewhere it comes from the local
 * name and the namespace.
 */
type Nomear = (el: Element) => string;

function nomeador(tabela: Element): Nomear {
  if (tabela.tagName === "TABLE") return (el) => el.tagName;
  return (el) => (el.namespaceURI === XHTML ? el.localName.toUpperCase() : "");
}

/** What the reading of a table gives before its rows are made even. */
interface Leitura {
  linhas: string[][];
  /** Whether the first row has child elements, all of them header cells. */
  cabecalho: boolean;
}

/**
 * The rows of a table in document order, read as they are met: every `tr` below it whose
 * nearest enclosing table is this one, each with the texts of its `td` and `th` children,
 * spans widened. One walk over the table's elements that does not enter the tables inside
 * it, so the work stays in proportion to the markup however deep tables are nested. A row is
 * only walked into when one of its children holds elements (rich text, or the rows a
 * hand-built tree may hide there); the cells themselves are read in the row's own loop.
 */
function lerFilas(tabela: Element, nome: Nomear): Leitura {
  const linhas: string[][] = [];
  let cabecalho = false;
  // Spans are counted as they widen rows, so a few wide cells cannot build a huge table.
  let celulas = 0;
  let el: Element | null = tabela.firstElementChild;
  while (el !== null) {
    const este = nome(el);
    let descer = este !== "TABLE";
    if (este === "TR") {
      const linha: string[] = [];
      const primeira = linhas.length === 0;
      let soTitulos = primeira;
      descer = false;
      for (let c = el.firstElementChild; c !== null; c = c.nextElementSibling) {
        const n = nome(c);
        if (n === "TD" || n === "TH") {
          const valor = c.getAttribute("colspan");
          const span = valor === null ? 1 : lerColspan(valor);
          celulas += span;
          if (celulas > limites.celulas) throw new ErroLimite("celulas", limites.celulas);
          linha.push(textoDaCelula(c.textContent ?? ""));
          for (let s = span; s > 1; s--) linha.push("");
        }
        if (n !== "TH") soTitulos = false;
        if (!descer && (n === "TR" || (n !== "TABLE" && c.firstElementChild !== null)))
          descer = true;
      }
      if (primeira) cabecalho = soTitulos && el.firstElementChild !== null;
      linhas.push(linha);
    }
    const filho = descer ? el.firstElementChild : null;
    if (filho !== null) {
      el = filho;
      continue;
    }
    let seguinte: Element | null = null;
    while (el !== tabela && el !== null && (seguinte = el.nextElementSibling) === null)
      el = el.parentElement;
    el = el === tabela ? null : seguinte;
  }
  return { linhas, cabecalho };
}

/**
 * The first table of the HTML as a raw table, with `titulos` when its first row is made only
 * of header cells. Without a table, the plain text that came with the HTML is read instead
 * (when given, even if empty), else the text of the body. HTML with tables nested past
 * the bound, and a table whose cells, spans counted, go past the cell bound, are refused
 * with `ErroLimite`; nothing else fails.
 */
export function lerTabelaHtml(
  html: string,
  texto?: string | null,
  analisador: AnalisadorHtml | undefined = analisadorDoMotor(),
): TabelaBruta {
  const fonte = String(html ?? "");
  verificarTabelasAninhadas(fonte);
  let doc: Document | undefined;
  try {
    doc = analisador?.(fonte);
  } catch {
    doc = undefined;
  }
  const tabela = doc ? primeiraTabela(doc) : undefined;
  if (!doc || !tabela) {
    if (texto != null) return lerTexto(String(texto));
    return lerTexto(doc?.body?.textContent ?? "");
  }

  const { linhas, cabecalho } = lerFilas(tabela, nomeador(tabela));

  // The rows were built here: made even in place, not copied.
  const acertadas = acertarNoLugar(linhas);
  if (cabecalho && acertadas.length > 0)
    return { linhas: acertadas.slice(1), titulos: acertadas[0] };
  return { linhas: acertadas };
}

function primeiraTabela(doc: Document): Element | undefined {
  // Item by item, never the length: a live collection counts its length over the whole
  // document, while the first table is usually its first item.
  const tabelas = doc.getElementsByTagName("table");
  for (let k = 0, t = tabelas.item(0); t !== null; t = tabelas.item(++k))
    if (eHtml(t, "table")) return t;
  return undefined;
}
