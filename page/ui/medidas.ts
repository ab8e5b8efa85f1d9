// Column widths of the grid, fixed up front so that drawing only the rows in view never makes
// the columns jump. Texts are measured on a canvas with the cell's font; only the longest few
// texts of each column are measured, since the widest text is almost always among them.

import type { Grelha } from "../core";

export interface MedidasGrelha {
  /** Width in pixels of each data column, borders and padding included. */
  larguras: number[];
  /** Width in pixels of the row-number column. */
  larguraNumero: number;
  /** Expected height in pixels of one row (the real one is measured after drawing). */
  alturaLinha: number;
}

const candidatosPorColuna = 8;

interface Fontes {
  rem: number;
  familia: string;
  mono: string;
}

function lerFontes(): Fontes {
  try {
    const raiz = getComputedStyle(document.documentElement);
    const rem = parseFloat(raiz.fontSize) || 16;
    const familia = getComputedStyle(document.body).fontFamily || "sans-serif";
    const mono = raiz.getPropertyValue("--fonte-mono").trim() || "monospace";
    return { rem, familia, mono };
  } catch {
    return { rem: 16, familia: "sans-serif", mono: "monospace" };
  }
}

type Medidor = (texto: string, fonte: string) => number;

function criarMedidor(): Medidor {
  let ctx: CanvasRenderingContext2D | null;
  try {
    ctx = document.createElement("canvas").getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx) {
    return (texto, fonte) => texto.length * (parseFloat(fonte.split(" ")[1]) || 14) * 0.6;
  }
  const c = ctx;
  let atual = "";
  return (texto, fonte) => {
    if (fonte !== atual) {
      c.font = fonte;
      atual = fonte;
    }
    return c.measureText(texto).width;
  };
}

// The k longest texts of every column, by length: a cheap stand-in for the widest ones. One
// pass in row order; a text only costs a comparison unless it beats the column's k-th longest.
function maisCompridos(linhas: readonly (readonly string[])[], nColunas: number): string[][] {
  const melhores: string[][] = Array.from({ length: nColunas }, () => []);
  const minimos = new Array<number>(nColunas).fill(-1);
  for (const linha of linhas) {
    if (!linha) continue;
    const n = Math.min(nColunas, linha.length);
    for (let j = 0; j < n; j++) {
      const v = linha[j];
      if (typeof v !== "string" || v.length <= minimos[j]) continue;
      const lista = melhores[j];
      if (lista.length < candidatosPorColuna) lista.push(v);
      else lista[lista.length - 1] = v;
      if (lista.length === candidatosPorColuna) {
        lista.sort((x, y) => y.length - x.length);
        minimos[j] = lista[lista.length - 1].length;
      }
    }
  }
  return melhores;
}

/** Widths of every column and of the row numbers, and the expected row height. */
export function medirGrelha(g: Grelha): MedidasGrelha {
  const { rem, familia, mono } = lerFontes();
  const medir = criarMedidor();
  const fonteCelula = `400 ${0.875 * rem}px ${familia}`;
  const fonteTitulo = `500 11px ${familia}`;
  const fonteNumero = `400 11px ${mono}`;
  const borda = 1;
  // A data cell shows at most 28 zero digits' worth of text; padding 0.5 rem either side.
  const maxTexto = Math.ceil(medir("0".repeat(28), fonteCelula));
  const margemCelula = rem + borda + 1;
  const minimo = Math.ceil(3 * rem);
  const candidatos = maisCompridos(g.linhas, g.colunas.length);
  const larguras = g.colunas.map((col, j) => {
    let texto = medir("—", fonteCelula);
    for (const v of candidatos[j]) {
      texto = Math.max(texto, medir(v.replace(/[\t\r\n]+/g, " "), fonteCelula));
      if (texto >= maxTexto) break;
    }
    const titulo = String(col?.titulo ?? "").toUpperCase();
    const larguraTitulo = medir(titulo, fonteTitulo) + titulo.length * 0.275;
    const conteudo = Math.max(Math.min(texto, maxTexto), Math.min(larguraTitulo, maxTexto));
    return Math.max(minimo, Math.ceil(conteudo + margemCelula));
  });
  const digitos = String(Math.max(1, g.linhas.length)).length;
  const larguraNumero = Math.ceil(
    Math.max(2.5 * rem, medir("0".repeat(digitos), fonteNumero) + rem + 2) + borda,
  );
  // One line of 1.25 rem, 0.375 rem padding above and below, and the bottom rule.
  const alturaLinha = 2 * rem + borda;
  return { larguras, larguraNumero, alturaLinha };
}
