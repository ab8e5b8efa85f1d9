// The copy options kept between uses in the page's local storage, as one JSON record.

import { formas, opcoesPadrao, type Opcoes } from "../core";

export const chaveOpcoes = "ravoqt:opcoes";

/**
 * The defaults with the stored record laid over them, field by field. Stored values are taken
 * as they are, except a shape the page does not offer (one of another build, say), which is
 * read as "tal"; anything that cannot be read (no storage, no value, bad JSON) gives the
 * defaults.
 */
export function lerOpcoes(armazem: Storage | undefined = armazemDaPagina()): Opcoes {
  try {
    const texto = armazem?.getItem(chaveOpcoes);
    if (texto == null) return { ...opcoesPadrao };
    const guardado: unknown = JSON.parse(texto);
    if (typeof guardado !== "object" || guardado === null || Array.isArray(guardado)) {
      return { ...opcoesPadrao };
    }
    const lidas = { ...opcoesPadrao, ...(guardado as Partial<Opcoes>) };
    if (!formas.includes(lidas.forma)) lidas.forma = opcoesPadrao.forma;
    return lidas;
  } catch {
    return { ...opcoesPadrao };
  }
}

/** Writes the whole record; a full or missing store is ignored. */
export function guardarOpcoes(
  opcoes: Opcoes,
  armazem: Storage | undefined = armazemDaPagina(),
): void {
  try {
    armazem?.setItem(chaveOpcoes, JSON.stringify(opcoes));
  } catch {
    // The options stay in force for this view; they just won't outlive it.
  }
}

function armazemDaPagina(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    // Reading the property itself throws where storage is forbidden.
    return undefined;
  }
}
