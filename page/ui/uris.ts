// What a file manager's copy looks like once the web view has made it text.

/**
 * Whether a paste may be a file manager's copy: nothing the page can read, or text that is only
 * absolute paths or file addresses, one a line, and no HTML.
 */
export function pareceFicheiros(html: string, texto: string): boolean {
  if (html !== "") return false;
  const linhas = texto.split(/\r?\n/).filter((l) => l.trim() !== "");
  return linhas.every((l) => l.startsWith("/") || /^file:\/\//i.test(l));
}
