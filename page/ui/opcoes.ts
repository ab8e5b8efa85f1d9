// The copy options kept between uses in the page's local storage, as one JSON record.

import { opcoesPadrao, type Opcoes } from "../core";

export const chaveOpcoes = "ravoqt:opcoes";

/**
 * The defaults with the stored record laid over them, field by field. Stored values are taken
 * as they are; anything that cannot be read (no storage, no value, bad JSON) gives the defaults.
 */
export function lerOpcoes(armazem: Storage | undefined = armazemDaPagina()): Opcoes {
  try {
    const texto = armazem?.getItem(chaveOpcoes);
    if (texto == null) return { ...opcoesPadrao };
    const guardado: unknown = JSON.parse(texto);
    if (typeof guardado !== "object" || guardado === null || Array.isArray(guardado)) {
      return { ...opcoesPadrao };
    }
    return { ...opcoesPadrao, ...(guardado as Partial<Opcoes>) };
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
