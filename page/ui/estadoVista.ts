// The application view's state, and how an entry from the host becomes the next one.

import {
  abrirFicheiro,
  lerTabelaHtml,
  lerTexto,
  type ItemFicheiro,
  type TabelaBruta,
} from "../core";
import { eErroLimite } from "../core/limites";
import { textoDaFalha, type Entrada } from "./ponte";
import type { Textos } from "./textos";

/** What the window shows: waiting, a file listing, or a table read from somewhere. */
export type EstadoVista =
  | { k: "espera"; aviso?: string }
  | {
      k: "ficheiros";
      itens: ItemFicheiro[];
      pastas: string[];
      subpastas: boolean;
      cortado: boolean;
    }
  | { k: "bruta"; b: TabelaBruta };

/**
 * The failure as the warning box shows it: for an input refused for its size, the sentence
 * that says why; otherwise as `textoDaFalha` reads it.
 */
export function avisoDaFalha(e: unknown, textos: Pick<Textos, "limites">): string {
  if (eErroLimite(e)) return textos.limites[e.tipo] ?? textoDaFalha(e);
  return textoDaFalha(e);
}

/**
 * The state an entry leads to. Only a "ficheiro" entry needs the host (for the bytes) and
 * completes later; every other entry is decided at once.
 */
export function estadoDeEntrada(
  e: Entrada,
  lerBytes: (caminho: string) => Promise<Uint8Array>,
): EstadoVista | Promise<EstadoVista> {
  switch (e.tipo) {
    case "ficheiros":
      return {
        k: "ficheiros",
        itens: e.itens,
        pastas: e.pastas ?? [],
        subpastas: e.subpastas === true,
        cortado: e.cortado === true,
      };
    case "ficheiro":
      return lerBytes(e.caminho)
        .then((bytes) => abrirFicheiro(e.nome, bytes))
        .then((b): EstadoVista => ({ k: "bruta", b }));
    case "clipboard":
      if (e.ficheiros !== undefined && e.ficheiros.length > 0) {
        return { k: "ficheiros", itens: e.ficheiros, pastas: [], subpastas: false, cortado: false };
      }
      if (e.html !== undefined && e.html !== "") {
        return { k: "bruta", b: lerTabelaHtml(e.html, e.texto) };
      }
      if (e.texto !== undefined && e.texto.trim() !== "") {
        return { k: "bruta", b: lerTexto(e.texto) };
      }
      return { k: "espera" };
    case "nada":
      return e.motivo !== "" ? { k: "espera", aviso: e.motivo } : { k: "espera" };
  }
}

/** Pasted files are taken only by these endings. */
export function ficheiroAceite(nome: string): boolean {
  return /\.(csv|txt|tsv|xlsx)$/i.test(nome);
}
