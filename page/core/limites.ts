// Bounds on what the readers take in. Each sits far above any real table, workbook or
// clipboard (see docs/limites.md for where the values come from) and well below what would
// exhaust the page's memory or freeze it: input beyond one is refused with `ErroLimite`,
// which the application view turns into a sentence for the user.

/** Which bound an input went past. */
export type TipoLimite =
  /** Rows × columns of a table, once every row is as wide as the widest. */
  | "celulas"
  /** Size of a text, CSV or TSV file (bytes), or of clipboard text (characters). */
  | "texto"
  /** Bytes inflated from an archive: one member, all members together, or their ratio. */
  | "descompactado"
  /** Members listed in an archive. */
  | "membros"
  /** Shared strings of a workbook. */
  | "partilhadas"
  /** Elements open at once in an XML part. */
  | "profundidade"
  /** Cells inside one row of a sheet. */
  | "celulasLinha"
  /** Characters of one unfinished piece of XML (a tag, a text run) or of one element's text. */
  | "elementoXml"
  /** Tables open inside one another in clipboard HTML. */
  | "tabelasHtml";

/** The bounds themselves. */
export const limites = {
  /** Cells of a table, rows × columns (the readers, grid building, a sheet's dimension). */
  celulas: 10_000_000,
  /** Bytes of a text file; characters of clipboard text. */
  texto: 128 * 1024 * 1024,
  /** Bytes one archive member may inflate to. */
  bytesMembro: 512 * 1024 * 1024,
  /** Bytes all the members read from one archive may inflate to together. */
  bytesArquivo: 1024 * 1024 * 1024,
  /** Inflated bytes per compressed byte, checked once a member is past `razaoDesde`. */
  razao: 500,
  razaoDesde: 64 * 1024 * 1024,
  /** Members of an archive. */
  membros: 10_000,
  /** Shared strings of a workbook. */
  partilhadas: 5_000_000,
  /** Depth of element nesting in an XML part. */
  profundidade: 256,
  /** Cells in one row of a sheet: the widest sheet spreadsheet programs make. */
  celulasLinha: 16_384,
  /** Characters of one tag, text run or element text in an XML part. */
  elementoXml: 64 * 1024 * 1024,
  /** Tables nested inside one another in HTML (the engine's parser slows down with the square). */
  tabelasHtml: 100,
} as const;

/** Every kind of bound, in a fixed order (for tables of texts and for tests). */
export const tiposLimite: readonly TipoLimite[] = [
  "celulas",
  "texto",
  "descompactado",
  "membros",
  "partilhadas",
  "profundidade",
  "celulasLinha",
  "elementoXml",
  "tabelasHtml",
];

/** An input refused for going past one of the `limites`. */
export class ErroLimite extends Error {
  override readonly name = "ErroLimite";

  constructor(
    readonly tipo: TipoLimite,
    /** The bound that was passed, in the unit of its kind. */
    readonly maximo: number,
  ) {
    super(`input over the ${tipo} limit (${maximo})`);
  }
}

/** Whether a failure is a refusal by size (also one made in another realm or serialised). */
export function eErroLimite(e: unknown): e is ErroLimite {
  return (
    e instanceof ErroLimite ||
    (typeof e === "object" &&
      e !== null &&
      (e as { name?: unknown }).name === "ErroLimite" &&
      typeof (e as { tipo?: unknown }).tipo === "string" &&
      typeof (e as { maximo?: unknown }).maximo === "number")
  );
}

/** Refuses a table of `linhas` rows by `largura` columns beyond the cell bound. */
export function verificarCelulas(linhas: number, largura: number): void {
  if (linhas > 0 && largura > 0 && linhas * largura > limites.celulas)
    throw new ErroLimite("celulas", limites.celulas);
}
