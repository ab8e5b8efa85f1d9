// Opening files: .xlsx workbooks are read here (the stored values of the first sheet, as
// texts); every other file goes to the text reader.
import type { BytesEntrada } from "./bytes";
import { acertarLinhas, lerFicheiroTexto } from "./texto";
import type { TabelaBruta } from "./tipos";
import { leitorXmlVarrimento, type CelulaXml, type LeitorXml, type LinhaXml } from "./xml";
import { lerZip, type ExtracaoZip } from "./zip";

/** The zero-based column of a cell reference: A1 → 0, AA10 → 26, XFD1048576 → 16383. */
export function indiceColuna(referencia: string): number {
  const letras = referencia.replace(/[0-9]+/g, "");
  let valor = 0;
  for (let i = 0; i < letras.length; i++) valor = valor * 26 + letras.charCodeAt(i) - 64;
  return valor - 1;
}

// The largest sheet a spreadsheet program writes. A damaged or hostile reference beyond
// it is read as malformed instead of making the table billions of cells wide or tall.
const MAXIMO_LINHAS = 1048576;
const MAXIMO_COLUNAS = 16384;

const descodificador = new TextDecoder("utf-8");

async function lerTextoMembro(membros: Map<string, ExtracaoZip>, nome: string): Promise<string> {
  const extrair = membros.get(nome);
  return extrair ? descodificador.decode(await extrair()) : "";
}

/** The row index of an `r` attribute, or -1 when it is not a row number. */
function indiceLinha(r: string | null): number {
  if (r === null || !/^[0-9]{1,7}$/.test(r)) return -1;
  const numero = Number(r);
  return numero >= 1 && numero <= MAXIMO_LINHAS ? numero - 1 : -1;
}

/** The column of a cell reference, or -1 when it is not one (lower case is accepted). */
function colunaCelula(r: string | null): number {
  if (r === null) return -1;
  if (!/^[A-Z]{1,3}[0-9]*$/.test(r)) {
    if (!/^[A-Za-z]{1,3}[0-9]*$/.test(r)) return -1;
    r = r.toUpperCase();
  }
  const coluna = indiceColuna(r);
  return coluna < MAXIMO_COLUNAS ? coluna : -1;
}

function valorCelula(celula: CelulaXml, partilhadas: readonly string[]): string {
  switch (celula.t) {
    case "s": {
      const texto = celula.v.trim();
      const indice = texto === "" ? -1 : Number(texto);
      return Number.isInteger(indice) && indice >= 0 && indice < partilhadas.length
        ? partilhadas[indice]
        : "";
    }
    case "inlineStr":
      return celula.textos;
    case "b":
      return celula.v === "1" ? "TRUE" : "FALSE";
    default:
      return celula.v;
  }
}

/** The member name of a relationship target inside "xl/". */
function membroDoAlvo(alvo: string): string {
  return alvo.startsWith("/") ? alvo.slice(1) : "xl/" + alvo;
}

/**
 * The stored values of a workbook's first sheet, as texts. `leitor` is the XML reading
 * used; the streaming scanner unless a test hands in another to compare.
 */
export async function lerXlsx(
  bytes: BytesEntrada,
  nome: string,
  leitor: LeitorXml = leitorXmlVarrimento,
): Promise<TabelaBruta> {
  const membros = lerZip(bytes);
  const [textoPartilhadas, textoLivro, textoRelacoes] = await Promise.all([
    lerTextoMembro(membros, "xl/sharedStrings.xml"),
    lerTextoMembro(membros, "xl/workbook.xml"),
    lerTextoMembro(membros, "xl/_rels/workbook.xml.rels"),
  ]);
  const id = leitor.idPrimeiraFolha(textoLivro);
  const alvo =
    (id === null ? null : leitor.alvoRelacao(textoRelacoes, id)) ?? "worksheets/sheet1.xml";
  const partilhadas = leitor.partilhadas(textoPartilhadas);

  const linhas: string[][] = [];
  let maior = -1;
  const aoLer = (linha: LinhaXml) => {
    let indice = indiceLinha(linha.r);
    if (indice < 0) indice = maior + 1;
    if (indice >= MAXIMO_LINHAS) return;
    const valores: string[] = [];
    let anterior = -1;
    for (const celula of linha.celulas) {
      // A cell without a usable reference follows the previous one of its row.
      let coluna = colunaCelula(celula.r);
      if (coluna < 0) coluna = anterior + 1;
      if (coluna >= MAXIMO_COLUNAS) continue;
      valores[coluna] = valorCelula(celula, partilhadas);
      anterior = coluna;
    }
    for (let c = 0; c < valores.length; c++) if (valores[c] === undefined) valores[c] = "";
    linhas[indice] = valores;
    if (indice > maior) maior = indice;
  };
  const folha = membros.get(membroDoAlvo(alvo));
  if (folha && leitor.linhasPorPartes) {
    // The sheet is the one large part: it is decoded and scanned as it inflates.
    const alimentacao = leitor.linhasPorPartes(aoLer);
    const descodificadorFolha = new TextDecoder("utf-8");
    for await (const parte of folha.partes())
      alimentacao.alimentar(descodificadorFolha.decode(parte, { stream: true }));
    alimentacao.alimentar(descodificadorFolha.decode());
    alimentacao.acabar();
  } else {
    leitor.linhas(folha ? descodificador.decode(await folha()) : "", aoLer);
  }
  for (let i = 0; i < linhas.length; i++) if (linhas[i] === undefined) linhas[i] = [];
  return { linhas: acertarLinhas(linhas), nome };
}

/** Reads a dropped, pasted or handed-over file: a workbook by its ".xlsx" name, else text. */
export async function abrirFicheiro(nome: string, bytes: BytesEntrada): Promise<TabelaBruta> {
  if (nome.toLowerCase().endsWith(".xlsx")) return lerXlsx(bytes, nome);
  return lerFicheiroTexto(bytes, nome);
}
