// Rows a reader built itself, made even where they stand: the readers' own form of
// `acertarLinhas` (texto.ts), which copies what it is given instead.
import { verificarCelulas } from "./limites";

/** Drops trailing rows without text and pads the rest to the widest, changing them in place. */
export function acertarNoLugar(linhas: string[][]): string[][] {
  while (linhas.length > 0 && linhaVazia(linhas[linhas.length - 1])) linhas.pop();
  let largura = 0;
  for (const linha of linhas) if (linha.length > largura) largura = linha.length;
  verificarCelulas(linhas.length, largura);
  for (const linha of linhas) while (linha.length < largura) linha.push("");
  return linhas;
}

/** Whether a row holds no text (a hole or a value that is no text counts as empty). */
function linhaVazia(linha: readonly string[]): boolean {
  for (let c = 0; c < linha.length; c++) {
    const celula = linha[c];
    if (typeof celula === "string" && celula !== "") return false;
  }
  return true;
}
