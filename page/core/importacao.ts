// Opening files: .xlsx workbooks are read here (the stored values of the first sheet, as
// texts); every other file goes to the text reader.
import type { BytesEntrada } from "./bytes";
import { ErroLimite, limites, verificarCelulas } from "./limites";
import { colunaCelula, MAXIMO_COLUNAS } from "./referenciaCelula";
import { lerFicheiroTexto } from "./texto";
import type { TabelaBruta } from "./tipos";
import {
  leitorXmlVarrimento,
  type Alimentacao,
  type CelulaXml,
  type LeitorXml,
  type LinhaXml,
} from "./xml";
import { lerZip, type ExtracaoZip } from "./zip";

/** The zero-based column of a cell reference: A1 → 0, AA10 → 26, XFD1048576 → 16383. */
export function indiceColuna(referencia: string): number {
  const letras = referencia.replace(/[0-9]+/g, "");
  let valor = 0;
  for (let i = 0; i < letras.length; i++) valor = valor * 26 + letras.charCodeAt(i) - 64;
  return valor - 1;
}

// The largest sheet a spreadsheet program writes. A damaged or hostile row number beyond
// it is read as malformed instead of making the table billions of cells tall.
const MAXIMO_LINHAS = 1048576;

/** A sheet stored in at most this many bytes is inflated whole, beside the shared strings. */
const FOLHA_PEQUENA = 64 * 1024;

/** A small part's bytes, read whole; a part too large to be one is refused. */
async function lerBytesMembro(
  membros: Map<string, ExtracaoZip>,
  nome: string,
): Promise<Uint8Array> {
  const extrair = membros.get(nome);
  if (!extrair) return new Uint8Array(0);
  const partes: Uint8Array[] = [];
  let tamanho = 0;
  for await (const parte of extrair.partes()) {
    tamanho += parte.length;
    if (tamanho > limites.elementoXml) throw new ErroLimite("elementoXml", limites.elementoXml);
    partes.push(parte);
  }
  if (partes.length === 1) return partes[0];
  const todos = new Uint8Array(tamanho);
  let p = 0;
  for (const parte of partes) {
    todos.set(parte, p);
    p += parte.length;
  }
  return todos;
}

const descodificador = new TextDecoder("utf-8");

/** A small part's text, read whole; a part too large to be one is refused, not decoded. */
async function lerTextoMembro(membros: Map<string, ExtracaoZip>, nome: string): Promise<string> {
  return descodificador.decode(await lerBytesMembro(membros, nome));
}

/** Feeds a part to a streaming reading as it inflates, until the reading has what it needs. */
async function alimentarMembro(extrair: ExtracaoZip, alimentacao: Alimentacao): Promise<void> {
  if (alimentacao.alimentarBytes) {
    for await (const parte of extrair.partes()) {
      alimentacao.alimentarBytes(parte);
      if (alimentacao.terminado) break;
    }
    alimentacao.acabar();
    return;
  }
  const descodificadorParte = new TextDecoder("utf-8");
  for await (const parte of extrair.partes()) {
    alimentacao.alimentar(descodificadorParte.decode(parte, { stream: true }));
    if (alimentacao.terminado) break;
  }
  alimentacao.alimentar(descodificadorParte.decode());
  alimentacao.acabar();
}

/** The shared strings, streamed when the reading allows it (the part may be large). */
async function lerPartilhadas(
  membros: Map<string, ExtracaoZip>,
  leitor: LeitorXml,
): Promise<string[]> {
  const extrair = membros.get("xl/sharedStrings.xml");
  if (!extrair || !leitor.partilhadasPorPartes)
    return leitor.partilhadas(await lerTextoMembro(membros, "xl/sharedStrings.xml"));
  const alimentacao = leitor.partilhadasPorPartes();
  await alimentarMembro(extrair, alimentacao);
  return alimentacao.resultado();
}

/** The row index of an `r` attribute, or -1 when it is not a row number. */
function indiceLinha(r: string | null): number {
  if (r === null || r.length < 1 || r.length > 7) return -1;
  let numero = 0;
  for (let i = 0; i < r.length; i++) {
    const c = r.charCodeAt(i);
    if (c < 48 || c > 57) return -1;
    numero = numero * 10 + c - 48;
  }
  return numero >= 1 && numero <= MAXIMO_LINHAS ? numero - 1 : -1;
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
  // Each extraction costs a round through the engine's decompressor: they overlap. The shared
  // strings go on while the sheet is found, and a small sheet inflates beside them.
  const lendoPartilhadas = lerPartilhadas(membros, leitor);
  lendoPartilhadas.catch(() => undefined);
  const [textoLivro, textoRelacoes] = await Promise.all([
    lerTextoMembro(membros, "xl/workbook.xml"),
    lerTextoMembro(membros, "xl/_rels/workbook.xml.rels"),
  ]);
  const id = leitor.idPrimeiraFolha(textoLivro);
  const alvo =
    (id === null ? null : leitor.alvoRelacao(textoRelacoes, id)) ?? "worksheets/sheet1.xml";
  const folha = membros.get(membroDoAlvo(alvo));
  const folhaInteira =
    folha && folha.comprimido <= FOLHA_PEQUENA ? lerBytesMembro(membros, membroDoAlvo(alvo)) : null;
  folhaInteira?.catch(() => undefined);
  const partilhadas = await lendoPartilhadas;

  // Rows by index, as the sheet gives them (in order, as a rule); the table is laid out once
  // its size is known.
  const porIndice: (string[] | undefined)[] = [];
  let maior = -1;
  // Cells held so far, gaps filled included: a few cells far to the right must not fill
  // memory with empty ones before the table's size is checked.
  let guardadas = 0;
  const colunas: number[] = [];
  const textos: string[] = [];
  const aoLer = (linha: LinhaXml) => {
    let indice = indiceLinha(linha.r);
    if (indice < 0) indice = maior + 1;
    if (indice >= MAXIMO_LINHAS) return;
    colunas.length = 0;
    textos.length = 0;
    let anterior = -1;
    let largura = 0;
    // Cells at columns 0, 1, 2… in turn, as a row mostly is, make the row as they stand.
    let emOrdem = true;
    for (const celula of linha.celulas) {
      // A cell without a usable reference follows the previous one of its row.
      let coluna = celula.coluna ?? colunaCelula(celula.r);
      if (coluna < 0) coluna = anterior + 1;
      if (coluna >= MAXIMO_COLUNAS) continue;
      if (coluna !== colunas.length) emOrdem = false;
      colunas.push(coluna);
      textos.push(valorCelula(celula, partilhadas));
      if (coluna >= largura) largura = coluna + 1;
      anterior = coluna;
    }
    guardadas += largura;
    if (guardadas > limites.celulas) throw new ErroLimite("celulas", limites.celulas);
    // Made at its size (an array grown cell by cell holds room for more), and a later cell at
    // the same column replaces an earlier one.
    let valores: string[];
    if (emOrdem) valores = textos.slice();
    else {
      valores = new Array<string>(largura).fill("");
      for (let k = 0; k < colunas.length; k++) valores[colunas[k]] = textos[k];
    }
    porIndice[indice] = valores;
    if (indice > maior) maior = indice;
  };
  // Each row is taken in whole before the next is read: its records may be lent.
  if (folha && !folhaInteira && leitor.linhasPorPartes) {
    // A large sheet is decoded and scanned as it inflates, never whole in memory.
    await alimentarMembro(folha, leitor.linhasPorPartes(aoLer, true));
  } else if (folhaInteira && leitor.linhasPorPartes) {
    const alimentacao = leitor.linhasPorPartes(aoLer, true);
    const bytesFolha = await folhaInteira;
    if (alimentacao.alimentarBytes) alimentacao.alimentarBytes(bytesFolha);
    else alimentacao.alimentar(descodificador.decode(bytesFolha));
    alimentacao.acabar();
  } else {
    const texto = folhaInteira
      ? descodificador.decode(await folhaInteira)
      : folha
        ? await lerTextoMembro(membros, membroDoAlvo(alvo))
        : "";
    leitor.linhas(texto, aoLer);
  }
  // The table ends at its last row with text; only up to there do rows count for its size,
  // which is checked before the rows missing from the sheet are made.
  let altura = 0;
  let largura = 0;
  for (let indice = maior; indice >= 0 && altura === 0; indice--) {
    const valores = porIndice[indice];
    if (valores !== undefined && valores.some((v) => v !== "")) altura = indice + 1;
  }
  for (let indice = 0; indice < altura; indice++) {
    const valores = porIndice[indice];
    if (valores !== undefined && valores.length > largura) largura = valores.length;
  }
  verificarCelulas(altura, largura);
  // The rows are this reader's own and the last one has text: padded where they stand, not
  // copied.
  porIndice.length = altura;
  const linhas = porIndice as string[][];
  for (let i = 0; i < altura; i++) {
    const linha = porIndice[i] ?? [];
    while (linha.length < largura) linha.push("");
    linhas[i] = linha;
  }
  return { linhas, nome };
}

/** Reads a dropped, pasted or handed-over file: a workbook by its ".xlsx" name, else text. */
export async function abrirFicheiro(nome: string, bytes: BytesEntrada): Promise<TabelaBruta> {
  if (nome.toLowerCase().endsWith(".xlsx")) return lerXlsx(bytes, nome);
  return lerFicheiroTexto(bytes, nome);
}
