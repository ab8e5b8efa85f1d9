// The application view's state, and how an entry from the host becomes the next one.

import {
  abrirFicheiro,
  lerTabelaHtml,
  lerTexto,
  type ItemFicheiro,
  type TabelaBruta,
} from "../core";
import type { Entrada } from "./ponte";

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

/** The failure as the warning box shows it: the host's own text, or the error's kind and message. */
export function textoDaFalha(e: unknown): string {
  if (typeof e === "string") return e;
  return String(e);
}

/**
 * The state an entry leads to. Only a "ficheiro" entry needs the host (for the bytes) and
 * completes later; every other entry is decided at once.
 */
export function estadoDeEntrada(
  e: Entrada,
  lerBytes: (caminho: string) => Promise<Uint8Array>,
): EstadoVista | Promise<EstadoVista> {
  const entrada = e as Partial<Record<string, unknown>> | null;
  const tipo = entrada?.tipo;
  if (tipo === "ficheiros") {
    return {
      k: "ficheiros",
      itens: Array.isArray(entrada?.itens) ? (entrada.itens as ItemFicheiro[]) : [],
      pastas: Array.isArray(entrada?.pastas) ? (entrada.pastas as string[]) : [],
      subpastas: entrada?.subpastas === true,
      cortado: entrada?.cortado === true,
    };
  }
  if (tipo === "ficheiro") {
    const caminho = String(entrada?.caminho ?? "");
    const nome = String(entrada?.nome ?? "");
    return lerBytes(caminho)
      .then((bytes) => abrirFicheiro(nome, bytes))
      .then((b): EstadoVista => ({ k: "bruta", b }));
  }
  if (tipo === "clipboard") {
    const ficheiros = entrada?.ficheiros;
    if (Array.isArray(ficheiros) && ficheiros.length > 0) {
      return {
        k: "ficheiros",
        itens: ficheiros as ItemFicheiro[],
        pastas: [],
        subpastas: false,
        cortado: false,
      };
    }
    const html = entrada?.html;
    const texto = typeof entrada?.texto === "string" ? entrada.texto : undefined;
    if (typeof html === "string" && html !== "") {
      return { k: "bruta", b: lerTabelaHtml(html, texto) };
    }
    if (texto !== undefined && texto.trim() !== "") {
      return { k: "bruta", b: lerTexto(texto) };
    }
  }
  if (tipo === "nada") {
    const motivo = entrada?.motivo;
    return typeof motivo === "string" ? { k: "espera", aviso: motivo } : { k: "espera" };
  }
  return { k: "espera" };
}

/** Pasted files are taken only by these endings. */
export function ficheiroAceite(nome: string): boolean {
  return /\.(csv|txt|tsv|xlsx)$/i.test(nome);
}
