// Turns a block of cells into what a copy puts on the clipboard (plain text, and an HTML
// table for the table shapes), and prepares the rows of an export.

import { comoTexto, semQuebras } from "./celula";
import { eFormaTexto, formasTexto, formatarTexto, type FormaTexto } from "./formatos";
import type { Bloco } from "./tipos";

export { semQuebras };

export type Caixa = "original" | "maiusculas" | "minusculas";
export type Forma = "tal" | "transposta" | "linha" | "coluna" | FormaTexto;
export type Separador = "virgula" | "pontoVirgula" | "espaco" | "tab" | "aspas";

/** The user's copy options. */
export interface Opcoes {
  caixa: Caixa;
  forma: Forma;
  separador: Separador;
  titulos: boolean;
}

/** Counts behind the status message of a copy. */
export interface Resumo {
  linhas: number;
  colunas: number;
  valores: number;
  unico?: string;
}

/** What a copy puts on the clipboard. */
export interface Copia {
  texto: string;
  html?: string;
  resumo: Resumo;
}

export const opcoesPadrao: Readonly<Opcoes> = Object.freeze({
  caixa: "original",
  forma: "tal",
  separador: "virgula",
  titulos: false,
});

/** Every shape, in the order the page offers them. */
export const formas: readonly Forma[] = Object.freeze([
  "tal",
  "transposta",
  "linha",
  "coluna",
  ...formasTexto,
]);

/** Joining text of the one-line shape; "aspas" quotes each value instead. */
export const separadores: Readonly<Record<Exclude<Separador, "aspas">, string>> = Object.freeze({
  virgula: ", ",
  pontoVirgula: ";",
  espaco: " ",
  tab: "\t",
});

/** Upper- or lower-cases under the Portuguese locale (full mapping: "ß" → "SS"). */
export function aplicarCaixa(texto: string, caixa: Caixa): string {
  const t = comoTexto(texto);
  if (caixa === "maiusculas") return t.toLocaleUpperCase("pt");
  if (caixa === "minusculas") return t.toLocaleLowerCase("pt");
  return t;
}

const TEM_ESPECIAL = /[&<>"]/;

/** Escapes &, <, > and the double quote; the apostrophe stays. */
export function escaparHtml(texto: string): string {
  const t = comoTexto(texto);
  if (!TEM_ESPECIAL.test(t)) return t;
  return t
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

/** Rows ↔ columns; shorter rows read as empty texts. */
export function transpor(linhas: readonly (readonly string[])[]): string[][] {
  const fonte = Array.isArray(linhas) ? linhas.map((l) => (Array.isArray(l) ? l : [])) : [];
  let largura = 0;
  for (const l of fonte) largura = Math.max(largura, l.length);
  const resultado: string[][] = [];
  for (let k = 0; k < largura; k++) {
    const nova = new Array<string>(fonte.length);
    for (let i = 0; i < fonte.length; i++) nova[i] = k < fonte[i].length ? fonte[i][k] : "";
    resultado.push(nova);
  }
  return resultado;
}

/** The block's rows with the case applied; an absent separator row becomes a row with no cells. */
function linhasConvertidas(bloco: Bloco, caixa: Caixa, partilhar = false): string[][] {
  const linhas = Array.isArray(bloco?.linhas) ? bloco.linhas : [];
  // Without a case change a row of texts can be read in place (only when the caller never
  // hands it out), which spares a copy of every row of a large block.
  const mantem = partilhar && caixa !== "maiusculas" && caixa !== "minusculas";
  return linhas.map((l) => {
    if (!Array.isArray(l)) return [];
    if (mantem && l.every((t) => typeof t === "string")) return l;
    return l.map((t) => aplicarCaixa(t, caixa));
  });
}

function titulosConvertidos(bloco: Bloco, caixa: Caixa): string[] {
  const titulos = Array.isArray(bloco?.titulos) ? bloco.titulos : [];
  return titulos.map((t) => aplicarCaixa(t, caixa));
}

function juntarLinha(valores: readonly string[], separador: Separador): string {
  if (separador === "aspas") {
    return valores.map((v) => "'" + (v.includes("'") ? v.replace(/'/g, "''") : v) + "'").join(",");
  }
  // Options come from storage and are checked there; a value this build does not know still
  // joins with the default rather than with whatever an object prototype holds.
  const juntarCom = Object.hasOwn(separadores, separador)
    ? separadores[separador]
    : separadores.virgula;
  return valores.join(juntarCom);
}

// A cell that holds none of these goes out unchanged in both the text and the HTML table.
const TEM_ESPECIAL_OU_QUEBRA = /[\t\r\n&<>"]/;

const LINHA_TD = ["<tr><td>", "</td><td>", "</td></tr>"] as const;
const LINHA_TH = ["<tr><th>", "</th><th>", "</th></tr>"] as const;

/**
 * The clipboard text and the HTML table of a table in one pass. A row whose cells need no
 * change (nearly every row) is joined as it stands; only a row holding a line break or a
 * character HTML escapes is rebuilt cell by cell. Both results are joined once from flat
 * pieces, which keeps large copies fast and the collector's work small.
 */
function tabelas(
  linhas: readonly (readonly string[])[],
  comCabecalho: boolean,
): { texto: string; html: string } {
  const texto = new Array<string>(linhas.length);
  const html = new Array<string>(linhas.length * 3 + 2);
  let h = 0;
  html[h++] = "<table>";
  for (let i = 0; i < linhas.length; i++) {
    let linha = linhas[i];
    if (linha.length === 0) {
      texto[i] = "";
      html[h++] = "<tr></tr>";
      continue;
    }
    const [abre, entre, fecha] = comCabecalho && i === 0 ? LINHA_TH : LINHA_TD;
    let limpa = true;
    for (let k = 0; k < linha.length; k++) {
      if (TEM_ESPECIAL_OU_QUEBRA.test(linha[k])) {
        limpa = false;
        break;
      }
    }
    html[h++] = abre;
    if (limpa) {
      texto[i] = linha.join("\t");
      html[h++] = linha.join(entre);
    } else {
      texto[i] = linha.map(semQuebras).join("\t");
      linha = linha.map(escaparHtml);
      html[h++] = linha.join(entre);
    }
    html[h++] = fecha;
  }
  html[h++] = "</table>";
  html.length = h;
  return { texto: texto.join("\n"), html: html.join("") };
}

/** All cells of all present rows in reading order, empty ones dropped when asked. */
function valoresEmOrdem(linhas: readonly (readonly string[])[], semVazios: boolean): string[] {
  const valores: string[] = [];
  for (const linha of linhas) {
    for (const v of linha) if (!semVazios || v !== "") valores.push(v);
  }
  return valores;
}

/** The converted rows cut into sub-blocks where the block has an absent separator row. */
function subBlocos(
  originais: Bloco["linhas"],
  convertidas: readonly (readonly string[])[],
): (readonly string[])[][] {
  const partes: (readonly string[])[][] = [[]];
  for (let i = 0; i < convertidas.length; i++) {
    if (Array.isArray(originais[i])) partes[partes.length - 1].push(convertidas[i]);
    else partes.push([]);
  }
  return partes;
}

/** Formats a block for the clipboard according to the options. */
export function formatarCopia(bloco: Bloco, opcoes: Opcoes): Copia {
  const o = opcoes ?? opcoesPadrao;
  const caixa = o.caixa;
  const titulos = titulosConvertidos(bloco, caixa);
  const cabecalho = o.titulos === true && titulos.length > 0;

  // Separator rows of a stacked block are the only absent rows; they are not counted.
  const linhasBloco = Array.isArray(bloco?.linhas) ? bloco.linhas : [];
  let presentes = 0;
  for (const l of linhasBloco) if (Array.isArray(l)) presentes++;
  const linhas = linhasConvertidas(bloco, caixa, true);
  let contagem = 0;
  let unico = "";
  for (const l of linhas) {
    if (l.length > 0 && contagem === 0) unico = l[0];
    contagem += l.length;
  }

  const resumo: Resumo = { linhas: presentes, colunas: titulos.length, valores: contagem };
  if (contagem === 1) resumo.unico = unico;

  // One value goes out exactly as it is, whatever the shape.
  if (contagem === 1 && !cabecalho) return { texto: unico, resumo };

  if (o.forma === "linha" || o.forma === "coluna") {
    const cheios = valoresEmOrdem(linhas, true);
    const texto = o.forma === "coluna" ? cheios.join("\n") : juntarLinha(cheios, o.separador);
    return { texto, resumo };
  }

  if (eFormaTexto(o.forma)) {
    const partes = subBlocos(linhasBloco, linhas);
    return { texto: formatarTexto(o.forma, cabecalho ? titulos : undefined, partes), resumo };
  }

  let tabela: string[][] = cabecalho ? [titulos, ...linhas] : linhas;
  let comCabecalho = cabecalho;
  if (o.forma === "transposta") {
    tabela = transpor(tabela);
    comCabecalho = false;
  }

  const { texto, html } = tabelas(tabela, comCabecalho);
  return { texto, html, resumo };
}

/** Rows of an export: the title row first, then the block's rows, all in the chosen case. */
export function linhasExportacao(bloco: Bloco, caixa: Caixa): string[][] {
  return [titulosConvertidos(bloco, caixa), ...linhasConvertidas(bloco, caixa)];
}
