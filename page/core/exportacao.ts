// The .xlsx export: one sheet, first row bold and frozen, widths fitted to the texts,
// every value an inline string, stored in a ZIP archive of six XML parts.
import { escreverZip } from "./zip";

/** The workbook's MIME type, for the download. */
export const tipoXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

const CABECALHO = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';

const TIPOS_CONTEUDO =
  CABECALHO +
  '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
  '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' +
  '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
  "</Types>";

const RELACOES_PACOTE =
  CABECALHO +
  '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
  '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>' +
  "</Relationships>";

const LIVRO_ANTES =
  CABECALHO +
  '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
  '<sheets><sheet name="';

const LIVRO_DEPOIS = '" sheetId="1" r:id="rId1"/></sheets></workbook>';

const RELACOES_LIVRO =
  CABECALHO +
  '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
  '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>' +
  '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>' +
  "</Relationships>";

// Cell format 0 is Calibri 11; cell format 1 the same in bold, for the title row.
const ESTILOS =
  CABECALHO +
  '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
  '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>' +
  '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
  '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>' +
  "</styleSheet>";

const FOLHA_ANTES =
  CABECALHO +
  '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
  '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>' +
  "<cols>";

// Characters XML 1.0 cannot carry at all: C0 controls other than tab, line feed and
// carriage return, and the two noncharacters U+FFFE and U+FFFF (a parser rejects the
// whole part for any of them, so the workbook would not open).
// eslint-disable-next-line no-control-regex -- these controls are exactly what is removed
const PROIBIDOS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;
// eslint-disable-next-line no-control-regex -- as above
const A_ESCAPAR = /[&<>\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;

/** The text made safe for XML character data. */
export function escaparXml(texto: string): string {
  if (!A_ESCAPAR.test(texto)) return texto;
  return texto
    .replace(PROIBIDOS, "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;");
}

/** The letters of a zero-based column index: 0 → A, 26 → AA, 702 → AAA. */
export function letrasColuna(indice: number): string {
  let letras = "";
  let n = indice + 1;
  while (n > 0) {
    letras = String.fromCharCode(65 + ((n - 1) % 26)) + letras;
    n = Math.floor((n - 1) / 26);
  }
  return letras;
}

const LARGURA_MINIMA = 8;
const LARGURA_MAXIMA = 60;

type Linha = readonly (string | null | undefined)[] | null | undefined;

function larguras(linhas: readonly Linha[]): number[] {
  let n = 1;
  for (const linha of linhas) if (linha && linha.length > n) n = linha.length;
  const resultado = new Array<number>(n).fill(LARGURA_MINIMA);
  for (const linha of linhas) {
    if (!linha) continue;
    for (let c = 0; c < linha.length; c++) {
      const largura = Math.min(LARGURA_MAXIMA, (linha[c] ?? "").length + 2);
      if (largura > resultado[c]) resultado[c] = largura;
    }
  }
  return resultado;
}

function nomeFolha(nome: string): string {
  const limpo = nome.replace(/[\\/?*[\]:]/g, " ").slice(0, 31);
  return escaparXml(limpo === "" ? "ravoQT" : limpo).replace(/"/g, "&quot;");
}

/**
 * The index of the first character after `i` that escaping keeps: the removed ones do
 * not stand between the two halves of a surrogate pair.
 */
function seguinteMantido(texto: string, i: number): number {
  let k = i + 1;
  for (; k < texto.length; k++) {
    const c = texto.charCodeAt(k);
    if (!((c < 0x20 && c !== 9 && c !== 10 && c !== 13) || c === 0xfffe || c === 0xffff)) break;
  }
  return k;
}

/** The UTF-8 length of a cell's text once escaped, as `Bytes.escapado` writes it. */
function tamanhoEscapado(texto: string): number {
  let n = 0;
  for (let i = 0; i < texto.length; i++) {
    const c = texto.charCodeAt(i);
    if (c < 0x80) {
      if (c > 0x3e) n++;
      else if (c === 0x26) n += 5;
      else if (c === 0x3c || c === 0x3e) n += 4;
      else if (c >= 0x20 || c === 9 || c === 10 || c === 13) n++;
    } else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff) {
      const k = seguinteMantido(texto, i);
      const seguinte = texto.charCodeAt(k);
      if (seguinte >= 0xdc00 && seguinte <= 0xdfff) {
        n += 4;
        i = k;
      } else n += 3;
    } else if (c !== 0xfffe && c !== 0xffff) n += 3;
  }
  return n;
}

/**
 * A byte buffer the sheet is written into directly, without one big string. Its size
 * is reckoned before writing, so it is allocated once; it still grows if asked for more.
 */
class Bytes {
  dados: Uint8Array;
  n = 0;

  constructor(tamanho: number) {
    this.dados = new Uint8Array(tamanho);
  }

  reservar(mais: number): void {
    if (this.n + mais <= this.dados.length) return;
    const novo = new Uint8Array(Math.max(this.dados.length * 2, this.n + mais));
    novo.set(this.dados.subarray(0, this.n));
    this.dados = novo;
  }

  /** Makes room for a text once escaped (at most five bytes per UTF-16 code unit). */
  reservarTexto(texto: string): void {
    if (this.n + texto.length * 5 > this.dados.length) this.reservar(tamanhoEscapado(texto));
  }

  /** Appends ASCII text. */
  ascii(texto: string): void {
    this.reservar(texto.length);
    const dados = this.dados;
    let n = this.n;
    for (let i = 0; i < texto.length; i++) dados[n++] = texto.charCodeAt(i);
    this.n = n;
  }

  /** Appends a cell's text as UTF-8, escaped as `escaparXml` does; room already reserved. */
  escapado(texto: string): void {
    const dados = this.dados;
    let n = this.n;
    for (let i = 0; i < texto.length; i++) {
      let c = texto.charCodeAt(i);
      if (c < 0x80) {
        if (c > 0x3e) dados[n++] = c;
        else if (c === 0x26) n = escrever(dados, n, "&amp;");
        else if (c === 0x3c) n = escrever(dados, n, "&lt;");
        else if (c === 0x3e) n = escrever(dados, n, "&gt;");
        else if (c >= 0x20 || c === 9 || c === 10 || c === 13) dados[n++] = c;
      } else if (c < 0x800) {
        dados[n++] = 0xc0 | (c >> 6);
        dados[n++] = 0x80 | (c & 0x3f);
      } else {
        if (c >= 0xd800 && c <= 0xdfff) {
          const k = seguinteMantido(texto, i);
          const seguinte = texto.charCodeAt(k);
          if (c <= 0xdbff && seguinte >= 0xdc00 && seguinte <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (seguinte - 0xdc00);
            i = k;
            dados[n++] = 0xf0 | (c >> 18);
            dados[n++] = 0x80 | ((c >> 12) & 0x3f);
            dados[n++] = 0x80 | ((c >> 6) & 0x3f);
            dados[n++] = 0x80 | (c & 0x3f);
            continue;
          }
          c = 0xfffd; // a lone surrogate, as the text encoder writes it
        } else if (c === 0xfffe || c === 0xffff) {
          continue;
        }
        dados[n++] = 0xe0 | (c >> 12);
        dados[n++] = 0x80 | ((c >> 6) & 0x3f);
        dados[n++] = 0x80 | (c & 0x3f);
      }
    }
    this.n = n;
  }

  resultado(): Uint8Array {
    return this.dados.subarray(0, this.n);
  }
}

function escrever(dados: Uint8Array, n: number, ascii: string): number {
  for (let i = 0; i < ascii.length; i++) dados[n++] = ascii.charCodeAt(i);
  return n;
}

const FIM_CELULA = "</t></is></c>";

function folha(linhas: readonly Linha[]): Uint8Array {
  const colunas = larguras(linhas);
  const inicios = colunas.map((_, c) => `<c r="${letrasColuna(c)}`);
  const fechoBase = '" t="inlineStr"><is><t xml:space="preserve">'.length + FIM_CELULA.length;
  let tamanho = FOLHA_ANTES.length + colunas.length * 80 + 64;
  linhas.forEach((linha, i) => {
    const digitos = String(i + 1).length;
    tamanho += 15 + 2 * digitos;
    if (!linha) return;
    for (let c = 0; c < linha.length; c++) {
      const valor = linha[c];
      if (valor) tamanho += inicios[c].length + digitos + fechoBase + 6 + tamanhoEscapado(valor);
    }
  });
  const saida = new Bytes(tamanho);
  saida.ascii(FOLHA_ANTES);
  colunas.forEach((largura, k) => {
    saida.ascii(`<col min="${k + 1}" max="${k + 1}" width="${largura}" customWidth="1"/>`);
  });
  saida.ascii("</cols><sheetData>");
  linhas.forEach((linha, i) => {
    const r = String(i + 1);
    saida.ascii(`<row r="${r}">`);
    const fecho = `${r}" t="inlineStr"${i === 0 ? ' s="1"' : ""}><is><t xml:space="preserve">`;
    if (linha) {
      for (let c = 0; c < linha.length; c++) {
        const valor = linha[c];
        if (!valor) continue;
        saida.ascii(inicios[c]);
        saida.ascii(fecho);
        saida.reservarTexto(valor);
        saida.escapado(valor);
        saida.ascii(FIM_CELULA);
      }
    }
    saida.ascii("</row>");
  });
  saida.ascii("</sheetData></worksheet>");
  return saida.resultado();
}

const codificador = new TextEncoder();

/** The bytes of an .xlsx workbook of one sheet; the first row is the bold, frozen title row. */
export function escreverXlsx(linhas: readonly Linha[], nome?: string | null): Uint8Array {
  const utf8 = (texto: string) => codificador.encode(texto);
  return escreverZip([
    { nome: "[Content_Types].xml", dados: utf8(TIPOS_CONTEUDO) },
    { nome: "_rels/.rels", dados: utf8(RELACOES_PACOTE) },
    {
      nome: "xl/workbook.xml",
      dados: utf8(LIVRO_ANTES + nomeFolha(nome ?? "ravoQT") + LIVRO_DEPOIS),
    },
    { nome: "xl/_rels/workbook.xml.rels", dados: utf8(RELACOES_LIVRO) },
    { nome: "xl/styles.xml", dados: utf8(ESTILOS) },
    { nome: "xl/worksheets/sheet1.xml", dados: folha(linhas) },
  ]);
}

const dois = (n: number) => String(n).padStart(2, "0");

/** The download's file name: the grid's name made safe, then today's UTC date. */
export function nomeExportacao(nome?: string | null, hoje?: Date | number | string | null): string {
  const base = (nome ?? "ravoqt").replace(/[^\p{L}\p{N}-]+/gu, "-").toLocaleLowerCase("pt");
  // A time value or a date text is taken as the moment it names.
  const d = hoje instanceof Date ? hoje : hoje == null ? new Date() : new Date(hoje);
  const data = `${String(d.getUTCFullYear()).padStart(4, "0")}-${dois(d.getUTCMonth() + 1)}-${dois(d.getUTCDate())}`;
  return `${base}-${data}.xlsx`;
}
