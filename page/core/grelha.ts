// Ranges over a grid and the cutting of a selection into one block of cells.
// Everything here is pure and lenient: a range reaching outside the grid reads empty texts.

import type { Bloco, Grelha, Intervalo } from "./tipos";

/** Which axis `indicesUnidos` gathers. */
export type Eixo = "linhas" | "colunas";

/** The normalised range between two corners; the second corner defaults to the first. */
export function criarIntervalo(
  linha: number,
  coluna: number,
  linha2: number = linha,
  coluna2: number = coluna,
): Intervalo {
  return {
    r0: Math.min(linha, linha2),
    r1: Math.max(linha, linha2),
    c0: Math.min(coluna, coluna2),
    c1: Math.max(coluna, coluna2),
  };
}

function contarLinhas(g: Grelha): number {
  return Array.isArray(g?.linhas) ? g.linhas.length : 0;
}

function contarColunas(g: Grelha): number {
  return Array.isArray(g?.colunas) ? g.colunas.length : 0;
}

/** The whole grid; never a negative index, even on a grid without rows or columns. */
export function intervaloTudo(g: Grelha): Intervalo {
  return {
    r0: 0,
    r1: Math.max(0, contarLinhas(g) - 1),
    c0: 0,
    c1: Math.max(0, contarColunas(g) - 1),
  };
}

/** One row across every column (no clamp: a grid without columns gives columns −1 to 0). */
export function intervaloLinha(g: Grelha, linha: number): Intervalo {
  return criarIntervalo(linha, 0, linha, contarColunas(g) - 1);
}

/** One column down every row (no clamp: a grid without rows gives rows −1 to 0). */
export function intervaloColuna(g: Grelha, coluna: number): Intervalo {
  return criarIntervalo(0, coluna, contarLinhas(g) - 1, coluna);
}

/** Whether any range of the selection covers the cell. */
export function celulaSelecionada(
  selecao: readonly Intervalo[],
  linha: number,
  coluna: number,
): boolean {
  if (!Array.isArray(selecao)) return false;
  for (const i of selecao) {
    if (i && i.r0 <= linha && linha <= i.r1 && i.c0 <= coluna && coluna <= i.c1) return true;
  }
  return false;
}

/** Cells covered by the selection, counting a cell once per range that covers it. */
export function contarCelulas(selecao: readonly Intervalo[]): number {
  if (!Array.isArray(selecao)) return 0;
  let total = 0;
  for (const i of selecao) {
    if (i) total += (i.r1 - i.r0 + 1) * (i.c1 - i.c0 + 1);
  }
  return total;
}

/** first, first + 1, …, last; empty when last < first. */
export function sequencia(primeiro: number, ultimo: number): number[] {
  const resultado: number[] = [];
  // A non-finite bound would never end; such input yields nothing.
  if (!Number.isFinite(primeiro) || !Number.isFinite(ultimo)) return resultado;
  for (let n = primeiro; n <= ultimo; n++) resultado.push(n);
  return resultado;
}

/** Distinct row indexes (or, for "colunas", column indexes) covered by any range, ascending. */
export function indicesUnidos(selecao: readonly Intervalo[], eixo: Eixo): number[] {
  if (!Array.isArray(selecao)) return [];
  const colunas = eixo === "colunas";
  const vistos = new Set<number>();
  for (const i of selecao) {
    if (!i) continue;
    const lista = colunas ? sequencia(i.c0, i.c1) : sequencia(i.r0, i.r1);
    for (const n of lista) vistos.add(n);
  }
  return [...vistos].sort((a, b) => a - b);
}

/** Same length and the same element at every position. */
export function mesmaSequencia(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let k = 0; k < a.length; k++) if (a[k] !== b[k]) return false;
  return true;
}

function lerTitulo(g: Grelha, coluna: number): string {
  const titulo = g?.colunas?.[coluna]?.titulo;
  return typeof titulo === "string" ? titulo : "";
}

function lerLinha(g: Grelha, linha: number, colunas: readonly number[]): string[] {
  const resultado = new Array<string>(colunas.length);
  const fonte = Array.isArray(g?.linhas) ? g.linhas[linha] : undefined;
  if (!Array.isArray(fonte)) return resultado.fill("");
  for (let k = 0; k < colunas.length; k++) {
    const valor = fonte[colunas[k]];
    resultado[k] = typeof valor === "string" ? valor : "";
  }
  return resultado;
}

/**
 * The selected cells as one block with the titles of its columns.
 * Ranges sharing the same rows join side by side; otherwise ranges sharing the same columns
 * join top to bottom; otherwise the ranges are stacked in selection order, an absent row
 * between each two.
 */
export function extrairBloco(g: Grelha, selecao: readonly Intervalo[]): Bloco {
  const intervalos = Array.isArray(selecao) ? selecao.filter((i) => i != null) : [];
  if (intervalos.length === 0) return { titulos: [], linhas: [] };

  const listas = intervalos.map((i) => ({
    linhas: sequencia(i.r0, i.r1),
    colunas: sequencia(i.c0, i.c1),
  }));
  const R = listas[0].linhas;
  const C = listas[0].colunas;
  const titulosDe = (colunas: readonly number[]) => colunas.map((c) => lerTitulo(g, c));

  if (listas.every((l) => mesmaSequencia(l.linhas, R))) {
    const colunas = indicesUnidos(intervalos, "colunas");
    return { titulos: titulosDe(colunas), linhas: R.map((r) => lerLinha(g, r, colunas)) };
  }

  if (listas.every((l) => mesmaSequencia(l.colunas, C))) {
    const linhas = indicesUnidos(intervalos, "linhas");
    return { titulos: titulosDe(C), linhas: linhas.map((r) => lerLinha(g, r, C)) };
  }

  const linhas: Bloco["linhas"] = [];
  listas.forEach((l, k) => {
    if (k > 0) linhas.push(undefined);
    for (const r of l.linhas) linhas.push(lerLinha(g, r, l.colunas));
  });
  return { titulos: titulosDe(C), linhas };
}
