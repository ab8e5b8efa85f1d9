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

function folha(linhas: readonly Linha[]): string {
  const colunas = larguras(linhas);
  const partes: string[] = [FOLHA_ANTES];
  colunas.forEach((largura, k) => {
    partes.push(`<col min="${k + 1}" max="${k + 1}" width="${largura}" customWidth="1"/>`);
  });
  partes.push("</cols><sheetData>");
  const letras = colunas.map((_, c) => letrasColuna(c));
  linhas.forEach((linha, i) => {
    const r = i + 1;
    let texto = `<row r="${r}">`;
    const estilo = r === 1 ? ' s="1"' : "";
    if (linha) {
      for (let c = 0; c < linha.length; c++) {
        const valor = linha[c];
        if (!valor) continue;
        texto += `<c r="${letras[c]}${r}" t="inlineStr"${estilo}><is><t xml:space="preserve">${escaparXml(valor)}</t></is></c>`;
      }
    }
    partes.push(texto + "</row>");
  });
  partes.push("</sheetData></worksheet>");
  return partes.join("");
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
    { nome: "xl/worksheets/sheet1.xml", dados: utf8(folha(linhas)) },
  ]);
}

const dois = (n: number) => String(n).padStart(2, "0");

/** The download's file name: the grid's name made safe, then today's UTC date. */
export function nomeExportacao(nome?: string | null, hoje: Date = new Date()): string {
  const base = (nome ?? "ravoqt").replace(/[^\p{L}\p{N}-]+/gu, "-").toLocaleLowerCase("pt");
  const data = `${String(hoje.getUTCFullYear()).padStart(4, "0")}-${dois(hoje.getUTCMonth() + 1)}-${dois(hoje.getUTCDate())}`;
  return `${base}-${data}.xlsx`;
}
