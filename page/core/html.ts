// The first table of an HTML fragment (as spreadsheets, word processors and browsers put on
// the clipboard) into a raw table. Parsing is the engine's own HTML parser, so implied tbody
// and tr elements, content moved out of tables and letter case all follow the HTML standard.
import type { TabelaBruta } from "./tipos";
import { acertarLinhas, lerTexto } from "./texto";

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
  const t = bruto.replace(ESPACOS, " ");
  const inicio = t.charCodeAt(0) === 32 ? 1 : 0;
  const fim = t.length > inicio && t.charCodeAt(t.length - 1) === 32 ? t.length - 1 : t.length;
  return inicio === 0 && fim === t.length ? t : t.slice(inicio, fim);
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

function tabelaMaisProxima(el: Element): Element | null {
  for (let p = el.parentElement; p; p = p.parentElement) if (eHtml(p, "table")) return p;
  return null;
}

/**
 * The first table of the HTML as a raw table, with `titulos` when its first row is made only
 * of header cells. Without a table, the plain text that came with the HTML is read instead
 * (when given, even if empty), else the text of the body. Never fails.
 */
export function lerTabelaHtml(
  html: string,
  texto?: string | null,
  analisador: AnalisadorHtml | undefined = analisadorDoMotor(),
): TabelaBruta {
  let doc: Document | undefined;
  try {
    doc = analisador?.(String(html ?? ""));
  } catch {
    doc = undefined;
  }
  const tabela = doc ? primeiraTabela(doc) : undefined;
  if (!doc || !tabela) {
    if (texto != null) return lerTexto(String(texto));
    return lerTexto(doc?.body?.textContent ?? "");
  }

  const filas: Element[] = [];
  const todas = tabela.getElementsByTagName("tr");
  for (let k = 0; k < todas.length; k++) {
    const tr = todas[k];
    if (eHtml(tr, "tr") && tabelaMaisProxima(tr) === tabela) filas.push(tr);
  }

  const linhas: string[][] = filas.map((tr) => {
    const linha: string[] = [];
    for (let el = tr.firstElementChild; el; el = el.nextElementSibling) {
      if (!eHtml(el, "td") && !eHtml(el, "th")) continue;
      linha.push(textoDaCelula(el.textContent ?? ""));
      for (let s = lerColspan(el.getAttribute("colspan")); s > 1; s--) linha.push("");
    }
    return linha;
  });

  const primeira = filas[0];
  let cabecalho = primeira !== undefined && primeira.firstElementChild !== null;
  for (let el = primeira?.firstElementChild; el && cabecalho; el = el.nextElementSibling) {
    if (!eHtml(el, "th")) cabecalho = false;
  }

  const acertadas = acertarLinhas(linhas);
  if (cabecalho && acertadas.length > 0)
    return { linhas: acertadas.slice(1), titulos: acertadas[0] };
  return { linhas: acertadas };
}

function primeiraTabela(doc: Document): Element | undefined {
  const tabelas = doc.getElementsByTagName("table");
  for (let k = 0; k < tabelas.length; k++) if (eHtml(tabelas[k], "table")) return tabelas[k];
  return undefined;
}
