// Records shared across the table core. Operations live in their own modules.

/** One column of a grid: `chave` tells columns apart, `titulo` is shown and copied. */
export interface Coluna {
  chave: string;
  titulo: string;
}

/** The grid shown and copied. Every row is as wide as `colunas`. */
export interface Grelha {
  nome?: string;
  colunas: Coluna[];
  linhas: string[][];
}

/** A rectangular cell range, zero-based, inclusive, always normalised. */
export interface Intervalo {
  r0: number;
  r1: number;
  c0: number;
  c1: number;
}

/**
 * Cells cut out for one copy or export. An absent row (`undefined`) separates stacked
 * sub-blocks; readers also take `null` there, so a block that went through JSON still reads.
 */
export interface Bloco {
  titulos: string[];
  linhas: (string[] | undefined | null)[];
}

/** A parsed table before it becomes a grid. */
export interface TabelaBruta {
  linhas: string[][];
  titulos?: string[];
  nome?: string;
}
