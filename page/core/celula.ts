// Small helpers on one cell's text, shared by every copy shape.

/** A cell as a text, whatever a caller handed in (a block that went through JSON, say). */
export function comoTexto(valor: unknown): string {
  return typeof valor === "string" ? valor : String(valor ?? "");
}

const QUEBRAS = /[\t\r\n]+/g;
const TEM_QUEBRA = /[\t\r\n]/;

/** Every run of tabs and line breaks becomes one space; nothing is trimmed. */
export function semQuebras(texto: string): string {
  const t = comoTexto(texto);
  return TEM_QUEBRA.test(t) ? t.replace(QUEBRAS, " ") : t;
}
