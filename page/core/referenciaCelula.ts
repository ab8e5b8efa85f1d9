// Where a cell reference ("B7", "xfd1") points: its column. One to three letters (lower case
// is accepted), then digits only; anything else is no reference. The largest sheet a
// spreadsheet program writes bounds it, so that a damaged or hostile reference is read as no
// reference instead of making the table thousands of cells wide. The same rule is written
// twice, over text and over bytes, each a plain loop on the path of every cell.

export const MAXIMO_COLUNAS = 16384;

/** The column of letters worth `valor` ending at `letras`, or -1 when the count is wrong. */
function colunaDeLetras(valor: number, letras: number): number {
  if (letras < 1 || letras > 3) return -1;
  const coluna = valor - 1;
  return coluna < MAXIMO_COLUNAS ? coluna : -1;
}

/** The zero-based column of a cell reference, or -1 when it is not one. */
export function colunaCelula(r: string | null): number {
  if (r === null) return -1;
  let valor = 0;
  let i = 0;
  for (; i < r.length; i++) {
    let c = r.charCodeAt(i);
    if (c >= 97 && c <= 122) c -= 32;
    if (c < 65 || c > 90) break;
    valor = valor * 26 + c - 64;
  }
  const coluna = colunaDeLetras(valor, i);
  for (; i < r.length; i++) {
    const c = r.charCodeAt(i);
    if (c < 48 || c > 57) return -1;
  }
  return coluna;
}

/** The column of the reference written in the bytes b[inicio, fim), or -1. */
export function colunaCelulaBytes(b: Uint8Array, inicio: number, fim: number): number {
  let valor = 0;
  let i = inicio;
  for (; i < fim; i++) {
    let c = b[i];
    if (c >= 97 && c <= 122) c -= 32;
    if (c < 65 || c > 90) break;
    valor = valor * 26 + c - 64;
  }
  const coluna = colunaDeLetras(valor, i - inicio);
  for (; i < fim; i++) {
    const c = b[i];
    if (c < 48 || c > 57) return -1;
  }
  return coluna;
}
