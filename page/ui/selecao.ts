// The grid view's selection as a state machine: presses, drags, taps and keys go in, the next
// selection and what the view must do (copy, close, cancel the browser's default) come out.
// Nothing here touches the page; the view reads the DOM, feeds a gesture and acts on the step.

import { contarCelulas, criarIntervalo, type Intervalo } from "../core";
import type { Faixa } from "./faixas";

/** A press in progress with the mouse's primary button. */
export interface Arrasto {
  /** The anchor: row and column where the press began. */
  r: number;
  c: number;
  /** Ranges that stay selected under the drag (the selection, when Ctrl or Meta was held). */
  base: readonly Intervalo[];
  /** Whether the pointer has entered any cell other than the anchor. */
  mexeu: boolean;
}

export interface EstadoSelecao {
  selecao: readonly Intervalo[];
  arrasto: Arrasto | null;
}

export const selecaoInicial: EstadoSelecao = { selecao: [], arrasto: null };

/** What happened, as the view saw it. `ctrl` stands for Ctrl or Meta. */
export type Gesto =
  | {
      k: "premir";
      linha: number;
      coluna: number;
      botao: number;
      ponteiro: string;
      ctrl: boolean;
      shift: boolean;
    }
  | { k: "entrar"; linha: number; coluna: number }
  | { k: "largar" }
  | { k: "cancelar" }
  /** A pointer that is not a mouse was released on a cell. */
  | { k: "tocar"; linha: number; coluna: number }
  | {
      k: "tecla";
      tecla: string;
      codigo: string;
      ctrl: boolean;
      /** The key was pressed inside an input, select or text area. */
      emCampo: boolean;
      /** The document holds a text selection of its own. */
      textoSelecionado: boolean;
      /** The whole grid, for Ctrl+A. */
      tudo: Intervalo;
    }
  /** The view copied these ranges: they become the selection. */
  | { k: "definir"; selecao: readonly Intervalo[] }
  /** A grid of another size arrived. */
  | { k: "limitar"; linhas: number; colunas: number };

/** What the view must do after a gesture. */
export type Efeito = { k: "copiar"; lista: Intervalo[] } | { k: "fechar" };

export interface Passo {
  estado: EstadoSelecao;
  efeito?: Efeito;
  /** The browser's default for the event is to be cancelled. */
  cancelar?: boolean;
}

export function mesmoIntervalo(a: Intervalo, b: Intervalo): boolean {
  return a.r0 === b.r0 && a.r1 === b.r1 && a.c0 === b.c0 && a.c1 === b.c1;
}

// The letter of a Ctrl/Meta shortcut, in lower case. Layouts without Latin letters (Cyrillic,
// Greek…) report the key's own character; there the physical key decides, as it does for the
// browser's own Ctrl+C.
export function letraDoAtalho(tecla: string, codigo: string): string {
  if (/^[a-z]$/i.test(tecla)) return tecla.toLowerCase();
  const fisica = /^Key([A-Z])$/.exec(codigo);
  return tecla.length === 1 && fisica ? fisica[1].toLowerCase() : "";
}

function comSelecao(e: EstadoSelecao, selecao: readonly Intervalo[]): EstadoSelecao {
  return { ...e, selecao };
}

/** The next state for a gesture, and what the view must do about it. */
export function passoSelecao(e: EstadoSelecao, g: Gesto): Passo {
  switch (g.k) {
    case "premir": {
      if (g.ponteiro !== "mouse" || g.botao !== 0) return { estado: e };
      const { selecao } = e;
      if (g.shift && selecao.length > 0) {
        // Extends from the last range's top-left corner; no drag starts.
        const u = selecao[selecao.length - 1];
        const novo = criarIntervalo(u.r0, u.c0, g.linha, g.coluna);
        return { estado: { selecao: [...selecao.slice(0, -1), novo], arrasto: null } };
      }
      const base = g.ctrl ? selecao : [];
      return {
        estado: {
          selecao: [...base, criarIntervalo(g.linha, g.coluna)],
          arrasto: { r: g.linha, c: g.coluna, base, mexeu: false },
        },
      };
    }
    case "entrar": {
      const a = e.arrasto;
      if (!a) return { estado: e };
      const mexeu = a.mexeu || g.linha !== a.r || g.coluna !== a.c;
      const novo = criarIntervalo(a.r, a.c, g.linha, g.coluna);
      const u = e.selecao[e.selecao.length - 1];
      // Most moves stay inside the same cell: then nothing changes and nothing redraws.
      const igual = e.selecao.length === a.base.length + 1 && u && mesmoIntervalo(u, novo);
      if (igual && mexeu === a.mexeu) return { estado: e };
      return {
        estado: {
          selecao: igual ? e.selecao : [...a.base, novo],
          arrasto: mexeu === a.mexeu ? a : { ...a, mexeu },
        },
      };
    }
    case "largar": {
      const a = e.arrasto;
      if (!a) return { estado: e };
      const estado = { ...e, arrasto: null };
      // A plain click copies its cell; Ctrl+click adds without copying; a drag only selects.
      if (!a.mexeu && a.base.length === 0) {
        return { estado, efeito: { k: "copiar", lista: [criarIntervalo(a.r, a.c)] } };
      }
      return { estado };
    }
    case "cancelar":
      return { estado: e.arrasto ? { ...e, arrasto: null } : e };
    case "tocar":
      return { estado: e, efeito: { k: "copiar", lista: [criarIntervalo(g.linha, g.coluna)] } };
    case "tecla":
      return passoTecla(e, g);
    case "definir":
      return { estado: comSelecao(e, g.selecao) };
    case "limitar": {
      const selecao = limitarSelecao(e.selecao, g.linhas, g.colunas);
      return { estado: selecao === e.selecao ? e : comSelecao(e, selecao) };
    }
  }
}

function passoTecla(e: EstadoSelecao, g: Extract<Gesto, { k: "tecla" }>): Passo {
  if (g.tecla === "Escape") {
    // Also in a field: first the selection goes, then the view.
    return e.selecao.length > 0
      ? { estado: comSelecao(e, []) }
      : { estado: e, efeito: { k: "fechar" } };
  }
  if (!g.ctrl || g.emCampo) return { estado: e };
  const letra = letraDoAtalho(g.tecla, g.codigo);
  if (letra === "c") {
    // With nothing selected, or with page text selected, the browser copies on its own.
    if (e.selecao.length === 0 || g.textoSelecionado) return { estado: e };
    return { estado: e, cancelar: true, efeito: { k: "copiar", lista: [...e.selecao] } };
  }
  if (letra === "a") return { estado: comSelecao(e, [g.tudo]), cancelar: true };
  return { estado: e };
}

/**
 * The selection kept when a grid of another size arrives: each range cut to the grid's bounds,
 * ranges wholly outside it dropped. Ranges inside stay as they are (same list when none changes),
 * so a re-listing with more rows keeps the selection exactly.
 */
export function limitarSelecao(
  selecao: readonly Intervalo[],
  linhas: number,
  colunas: number,
): readonly Intervalo[] {
  let mudou = false;
  const dentro: Intervalo[] = [];
  for (const i of selecao) {
    if (i.r1 < linhas && i.c1 < colunas && i.r0 >= 0 && i.c0 >= 0) {
      dentro.push(i);
      continue;
    }
    mudou = true;
    if (i.r0 >= linhas || i.c0 >= colunas || i.r1 < 0 || i.c1 < 0) continue;
    dentro.push({
      r0: Math.max(0, i.r0),
      r1: Math.min(linhas - 1, i.r1),
      c0: Math.max(0, i.c0),
      c1: Math.min(colunas - 1, i.c1),
    });
  }
  return mudou ? dentro : selecao;
}

/** What the toolbar and the headers show of a selection. */
export interface ResumoSelecao {
  /** Cells covered, a cell counted once per range that covers it. */
  contagem: number;
  temSelecao: boolean;
  /** Rows wholly covered by one single range. */
  linhasCheias: Faixa[];
  /** Columns wholly covered by one single range. */
  colunasCheias: Faixa[];
}

export function resumirSelecao(
  selecao: readonly Intervalo[],
  nLinhas: number,
  nColunas: number,
): ResumoSelecao {
  const contagem = contarCelulas(selecao);
  const linhasCheias: Faixa[] = [];
  const colunasCheias: Faixa[] = [];
  for (const i of selecao) {
    if (i.c0 === 0 && i.c1 === nColunas - 1) linhasCheias.push({ inicio: i.r0, fim: i.r1 + 1 });
    if (i.r0 === 0 && i.r1 === nLinhas - 1) colunasCheias.push({ inicio: i.c0, fim: i.c1 + 1 });
  }
  return { contagem, temSelecao: selecao.length > 0 && contagem > 0, linhasCheias, colunasCheias };
}
