// Windowing arithmetic for the grid: which rows and columns are drawn for a scroll position.
// Only what is in view (plus a margin) becomes DOM, so a 20 000-row listing paints at once.

/** A half-open span [inicio, fim) of row or column indexes. */
export interface Faixa {
  inicio: number;
  fim: number;
}

/** Rows drawn for a scroll offset, with `margem` rows either side, for rows of equal height. */
export function faixaLinhas(
  total: number,
  alturaLinha: number,
  deslocamento: number,
  altura: number,
  margem: number,
): Faixa {
  if (total <= 0 || alturaLinha <= 0) return { inicio: 0, fim: 0 };
  const primeira = Math.floor(Math.max(0, deslocamento) / alturaLinha);
  const ultima = Math.ceil((Math.max(0, deslocamento) + Math.max(0, altura)) / alturaLinha);
  return {
    inicio: Math.max(0, Math.min(total, primeira - margem)),
    fim: Math.max(0, Math.min(total, ultima + margem)),
  };
}

/** Left edge of every column, and the total width at the end (length = columns + 1). */
export function posicoes(larguras: readonly number[]): number[] {
  const p = new Array<number>(larguras.length + 1);
  p[0] = 0;
  for (let i = 0; i < larguras.length; i++) p[i + 1] = p[i] + larguras[i];
  return p;
}

// The last column whose left edge lies at or before x (binary search over the edges).
function colunaEm(pos: readonly number[], x: number): number {
  let lo = 0;
  let hi = pos.length - 2;
  while (lo < hi) {
    const meio = (lo + hi + 1) >> 1;
    if (pos[meio] <= x) lo = meio;
    else hi = meio - 1;
  }
  return lo;
}

/** Columns drawn for a horizontal offset, with `margem` columns either side. */
export function faixaColunas(
  pos: readonly number[],
  deslocamento: number,
  largura: number,
  margem: number,
): Faixa {
  const total = pos.length - 1;
  if (total <= 0) return { inicio: 0, fim: 0 };
  const x0 = Math.max(0, deslocamento);
  const primeira = colunaEm(pos, x0);
  const ultima = colunaEm(pos, x0 + Math.max(0, largura));
  return {
    inicio: Math.max(0, primeira - margem),
    fim: Math.min(total, ultima + 1 + margem),
  };
}

/** Whether `dentro` lies wholly inside `fora`. */
export function contem(fora: Faixa, dentro: Faixa): boolean {
  return dentro.inicio >= fora.inicio && dentro.fim <= fora.fim;
}

export function mesmaFaixa(a: Faixa, b: Faixa): boolean {
  return a.inicio === b.inicio && a.fim === b.fim;
}
