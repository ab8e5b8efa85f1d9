// The .xlsx export: one sheet, first row bold and frozen, widths fitted to the texts,
// every value an inline string, stored in a ZIP archive of six XML parts.
import { escreverZip, type MembroEscrito } from "./zip";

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

/** The UTF-8 length of a cell's text once escaped with `escaparXml`. */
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

const FIM_CELULA = "</t></is></c>";

const codificador = new TextEncoder();

/** The bytes of an ASCII text, copied into the sheet by hand (a call per piece costs more). */
const ascii = (texto: string) => codificador.encode(texto);

const INICIO_LINHA = ascii('<row r="');
const FIM_INICIO_LINHA = ascii('">');
const FIM_LINHA = ascii("</row>");
const FIM_CELULA_LINHA = ascii(FIM_CELULA + "</row>");
const FECHO_CELULA = ascii('" t="inlineStr"><is><t xml:space="preserve">');
const FECHO_CELULA_TITULO = ascii('" t="inlineStr" s="1"><is><t xml:space="preserve">');
const FIM_FOLHA = ascii("</sheetData></worksheet>");

/**
 * Writes `texto` escaped as `escaparXml` escapes it, in UTF-8 as the engine's encoder writes
 * it (a lone surrogate becomes U+FFFD), into `destino` from `n`; answers where it ended.
 */
function escreverEscapado(texto: string, destino: Uint8Array, n: number): number {
  const tamanho = texto.length;
  for (let i = 0; i < tamanho; i++) {
    let c = texto.charCodeAt(i);
    if (c < 0x80) {
      if (c > 0x3e) destino[n++] = c;
      else if (c === 0x26) {
        destino[n++] = 0x26; // &amp;
        destino[n++] = 0x61;
        destino[n++] = 0x6d;
        destino[n++] = 0x70;
        destino[n++] = 0x3b;
      } else if (c === 0x3c || c === 0x3e) {
        destino[n++] = 0x26; // &lt; &gt;
        destino[n++] = c === 0x3c ? 0x6c : 0x67;
        destino[n++] = 0x74;
        destino[n++] = 0x3b;
      } else if (c >= 0x20 || c === 9 || c === 10 || c === 13) destino[n++] = c;
    } else if (c < 0x800) {
      destino[n++] = 0xc0 | (c >> 6);
      destino[n++] = 0x80 | (c & 0x3f);
    } else if (c === 0xfffe || c === 0xffff) {
      // Removed, as escaping removes it.
    } else {
      if (c >= 0xd800 && c <= 0xdfff) {
        // A pair once the removed characters between its halves are gone; else U+FFFD.
        const k = c <= 0xdbff ? seguinteMantido(texto, i) : i;
        const seguinte = k > i ? texto.charCodeAt(k) : 0;
        if (seguinte >= 0xdc00 && seguinte <= 0xdfff) {
          const ponto = 0x10000 + ((c - 0xd800) << 10) + (seguinte - 0xdc00);
          destino[n++] = 0xf0 | (ponto >> 18);
          destino[n++] = 0x80 | ((ponto >> 12) & 0x3f);
          destino[n++] = 0x80 | ((ponto >> 6) & 0x3f);
          destino[n++] = 0x80 | (ponto & 0x3f);
          i = k;
          continue;
        }
        c = 0xfffd;
      }
      destino[n++] = 0xe0 | (c >> 12);
      destino[n++] = 0x80 | ((c >> 6) & 0x3f);
      destino[n++] = 0x80 | (c & 0x3f);
    }
  }
  return n;
}

/** The decimal digits of a positive integer, written from `n`; answers where they end. */
function escreverNumero(numero: number, digitos: number, destino: Uint8Array, n: number): number {
  for (let k = n + digitos - 1; k >= n; k--) {
    destino[k] = 48 + (numero % 10);
    numero = Math.floor(numero / 10);
  }
  return n + digitos;
}

/**
 * The sheet, to be written straight into the archive: the most bytes it can take, reckoned
 * from the texts, and the writing itself, byte by byte into the archive (no text of the
 * whole sheet is ever built, and nothing is left behind for the collector).
 */
function folha(linhas: readonly Linha[]): MembroEscrito {
  const colunas = larguras(linhas);
  const inicios = colunas.map((_, c) => `<c r="${letrasColuna(c)}`);
  // The start of a cell's tag, alone for a row's first cell, after the end of the cell
  // before it otherwise: fewer, longer pieces are cheaper to copy.
  const primeiras = inicios.map(ascii);
  const seguintes = inicios.map((inicio) => ascii(FIM_CELULA + inicio));
  const fechoBase = FECHO_CELULA.length + FIM_CELULA.length;
  let maximo = FOLHA_ANTES.length + colunas.length * 80 + 64;
  for (let i = 0; i < linhas.length; i++) {
    const digitos = String(i + 1).length;
    maximo += 15 + 2 * digitos;
    const linha = linhas[i];
    if (!linha) continue;
    for (let c = 0; c < linha.length; c++) {
      const valor = linha[c];
      if (valor) maximo += inicios[c].length + digitos + fechoBase + 6 + tamanhoEscapado(valor);
    }
  }
  const escrever = (destino: Uint8Array): number => {
    let texto = FOLHA_ANTES;
    colunas.forEach((largura, k) => {
      texto += `<col min="${k + 1}" max="${k + 1}" width="${largura}" customWidth="1"/>`;
    });
    texto += "</cols><sheetData>";
    const { read, written } = codificador.encodeInto(texto, destino);
    if (read !== texto.length) throw new RangeError("xlsx: the sheet outgrew its room");
    let n = written;
    let digitos = 1;
    let proximaDezena = 10;
    for (let i = 0; i < linhas.length; i++) {
      const r = i + 1;
      if (r === proximaDezena) {
        digitos++;
        proximaDezena *= 10;
      }
      destino.set(INICIO_LINHA, n);
      n = escreverNumero(r, digitos, destino, n + INICIO_LINHA.length);
      destino.set(FIM_INICIO_LINHA, n);
      n += FIM_INICIO_LINHA.length;
      const linha = linhas[i];
      let celulas = 0;
      if (linha) {
        const fecho = i === 0 ? FECHO_CELULA_TITULO : FECHO_CELULA;
        for (let c = 0; c < linha.length; c++) {
          const valor = linha[c];
          if (!valor) continue;
          const inicio = celulas++ === 0 ? primeiras[c] : seguintes[c];
          destino.set(inicio, n);
          n = escreverNumero(r, digitos, destino, n + inicio.length);
          destino.set(fecho, n);
          n = escreverEscapado(valor, destino, n + fecho.length);
        }
      }
      const fim = celulas > 0 ? FIM_CELULA_LINHA : FIM_LINHA;
      destino.set(fim, n);
      n += fim.length;
    }
    destino.set(FIM_FOLHA, n);
    n += FIM_FOLHA.length;
    // The room is reckoned from the same texts; a shortfall would cut the sheet short (a
    // typed array drops what is written past its end).
    if (n > destino.length) throw new RangeError("xlsx: the sheet outgrew its room");
    return n;
  };
  return { nome: "xl/worksheets/sheet1.xml", maximo, escrever };
}

/** The bytes of an .xlsx workbook of one sheet; the first row is the bold, frozen title row. */
export function escreverXlsx(linhas: readonly Linha[], nome?: string | null): Uint8Array {
  const utf8 = (texto: string) => codificador.encode(texto);
  return escreverZip(
    [
      { nome: "[Content_Types].xml", dados: utf8(TIPOS_CONTEUDO) },
      { nome: "_rels/.rels", dados: utf8(RELACOES_PACOTE) },
      {
        nome: "xl/workbook.xml",
        dados: utf8(LIVRO_ANTES + nomeFolha(nome ?? "ravoQT") + LIVRO_DEPOIS),
      },
      { nome: "xl/_rels/workbook.xml.rels", dados: utf8(RELACOES_LIVRO) },
      { nome: "xl/styles.xml", dados: utf8(ESTILOS) },
    ],
    folha(linhas),
  );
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
