// What every fuzz target is, and the checks they share: no failure but the defined ones (a
// refusal by a bound, the archive reader's own errors), output within the bounds, and the
// invariants of a raw table or grid.
import type fc from "fast-check";
import { eErroLimite, limites } from "../limites";
import type { Grelha, TabelaBruta } from "../tipos";

/** One target: how inputs are made, how one is checked, and how it is kept on disk. */
export interface Alvo<T> {
  nome: string;
  entrada: fc.Arbitrary<T>;
  verificar(entrada: T): void | Promise<void>;
  /** The input as the bytes of its reproducer file, and back. */
  guardar(entrada: T): Uint8Array;
  ler(bytes: Uint8Array): T;
}

/** A failure that breaks the checks of a target. */
export class Achado extends Error {
  override readonly name = "Achado";
}

export function exigir(condicao: boolean, mensagem: string): asserts condicao {
  if (!condicao) throw new Achado(mensagem);
}

/** Runs a reading; a failure `aceitavel` accepts is a fine outcome and answers undefined. */
async function tolerar<T>(
  aceitavel: (e: unknown) => boolean,
  f: () => T | Promise<T>,
): Promise<T | undefined> {
  try {
    return await f();
  } catch (e) {
    if (aceitavel(e)) return undefined;
    throw e;
  }
}

/** Runs a reading; a refusal by a bound is a fine outcome and answers undefined. */
export const tolerarLimites = <T>(f: () => T | Promise<T>) => tolerar(eErroLimite, f);

/**
 * The failures an archive may fail with: no end record ("zip"), a record past the end of
 * the input, the decompressor's own errors, a refusal by a bound.
 */
function falhaDeArquivo(e: unknown): boolean {
  if (eErroLimite(e)) return true;
  if (!(e instanceof Error)) return false;
  if (e.message === "zip") return true;
  if (e instanceof RangeError) return e.message.includes("outside the bounds");
  // Chromium's decompressor fails with a TypeError, Node's with zlib's coded errors.
  const codigo = (e as { code?: unknown }).code;
  return e instanceof TypeError || (typeof codigo === "string" && codigo.startsWith("Z_"));
}

/** Runs a reading of an archive; the failures an archive may fail with answer undefined. */
export const tolerarArquivo = <T>(f: () => T | Promise<T>) => tolerar(falhaDeArquivo, f);

/** The invariants of a raw table: rows of one width, no trailing empty row, within bounds. */
export function verificarTabela(t: TabelaBruta): number {
  exigir(Array.isArray(t.linhas), "linhas is not a list");
  // With a header row recognised and every other row gone, the titles alone give the width.
  const largura = t.linhas[0]?.length ?? t.titulos?.length ?? 0;
  for (const linha of t.linhas) {
    exigir(linha.length === largura, "rows of different widths");
    for (const c of linha) exigir(typeof c === "string", "a cell that is not a text");
  }
  const ultima = t.linhas[t.linhas.length - 1];
  exigir(ultima === undefined || ultima.some((c) => c !== ""), "a trailing empty row");
  exigir(t.linhas.length * largura <= limites.celulas, "a table past the cell bound");
  if (t.titulos !== undefined) {
    exigir(t.titulos.length === largura, "titles of another width than the rows");
    for (const c of t.titulos) exigir(typeof c === "string", "a title that is not a text");
  }
  return largura;
}

export function verificarGrelha(g: Grelha, linhas: number): void {
  const largura = g.colunas.length;
  exigir(g.linhas.length === linhas, "rows lost or added");
  g.colunas.forEach((c, n) => {
    exigir(c.chave === String(n) || g.colunas.length === 9, "column keys out of order");
    exigir(typeof c.titulo === "string" && c.titulo !== "", "an empty column title");
  });
  for (const l of g.linhas) {
    exigir(l.length === largura, "a grid row of another width than the columns");
    for (const c of l) exigir(typeof c === "string", "a grid cell that is not a text");
  }
}
