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

/** A cell of the grid, by row and column. */
export interface Celula {
  r: number;
  c: number;
}

export interface EstadoSelecao {
  selecao: readonly Intervalo[];
  arrasto: Arrasto | null;
  /** The keyboard's cell cursor; none until the table first takes focus or a cell is pressed. */
  cursor: Celula | null;
  /** Where Shift+arrows extend from: the cursor where it stood before the extension began. */
  ancora: Celula | null;
}

export const selecaoInicial: EstadoSelecao = {
  selecao: [],
  arrasto: null,
  cursor: null,
  ancora: null,
};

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
  /** The table took the focus: the cursor starts at the first cell. */
  | { k: "focar"; linhas: number; colunas: number }
  /**
   * A key pressed on the table itself (not on a button in it). `pagina` is how many rows a
   * screen shows, for Page Up and Page Down.
   */
  | {
      k: "cursor";
      tecla: string;
      ctrl: boolean;
      shift: boolean;
      alt: boolean;
      linhas: number;
      colunas: number;
      pagina: number;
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
      const cursor = { r: g.linha, c: g.coluna };
      if (g.shift && selecao.length > 0) {
        // Extends from the last range's top-left corner; no drag starts.
        const u = selecao[selecao.length - 1];
        const novo = criarIntervalo(u.r0, u.c0, g.linha, g.coluna);
        return {
          estado: {
            selecao: [...selecao.slice(0, -1), novo],
            arrasto: null,
            cursor,
            ancora: { r: u.r0, c: u.c0 },
          },
        };
      }
      const base = g.ctrl ? selecao : [];
      return {
        estado: {
          selecao: [...base, criarIntervalo(g.linha, g.coluna)],
          arrasto: { r: g.linha, c: g.coluna, base, mexeu: false },
          cursor,
          ancora: cursor,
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
      // The cursor follows the drag's free end, so that Shift+arrows go on from there.
      return {
        estado: {
          ...e,
          selecao: igual ? e.selecao : [...a.base, novo],
          arrasto: mexeu === a.mexeu ? a : { ...a, mexeu },
          cursor: { r: g.linha, c: g.coluna },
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
    case "tocar": {
      const cursor = { r: g.linha, c: g.coluna };
      return {
        estado: { ...e, cursor, ancora: cursor },
        efeito: { k: "copiar", lista: [criarIntervalo(g.linha, g.coluna)] },
      };
    }
    case "tecla":
      return passoTecla(e, g);
    case "focar": {
      if (e.cursor || g.linhas <= 0 || g.colunas <= 0) return { estado: e };
      const cursor = { r: 0, c: 0 };
      return { estado: { ...e, cursor, ancora: cursor } };
    }
    case "cursor":
      return passoCursor(e, g);
    case "definir":
      return { estado: comSelecao(e, g.selecao) };
    case "limitar": {
      const selecao = limitarSelecao(e.selecao, g.linhas, g.colunas);
      const cursor = limitarCelula(e.cursor, g.linhas, g.colunas);
      const ancora = limitarCelula(e.ancora, g.linhas, g.colunas);
      if (selecao === e.selecao && cursor === e.cursor && ancora === e.ancora) return { estado: e };
      return { estado: { ...e, selecao, cursor, ancora } };
    }
  }
}

/** A cell kept inside a grid of another size; none when the grid has no cells. */
function limitarCelula(c: Celula | null, linhas: number, colunas: number): Celula | null {
  if (!c) return c;
  if (linhas <= 0 || colunas <= 0) return null;
  if (c.r < linhas && c.c < colunas) return c;
  return { r: Math.min(c.r, linhas - 1), c: Math.min(c.c, colunas - 1) };
}

/**
 * Where a movement key takes the cursor in a grid of `linhas` × `colunas`: arrows by one cell,
 * Home and End to the row's ends (with Ctrl, the grid's first and last cells), Page Up and
 * Page Down by `pagina` rows; always inside the grid. Undefined for any other key.
 */
export function moverCursor(
  c: Celula,
  tecla: string,
  ctrl: boolean,
  linhas: number,
  colunas: number,
  pagina: number,
): Celula | undefined {
  const ultimaL = linhas - 1;
  const ultimaC = colunas - 1;
  const dentro = (r: number, col: number) => ({
    r: Math.max(0, Math.min(ultimaL, r)),
    c: Math.max(0, Math.min(ultimaC, col)),
  });
  const passo = Math.max(1, Math.floor(pagina));
  switch (tecla) {
    case "ArrowUp":
      return dentro(c.r - 1, c.c);
    case "ArrowDown":
      return dentro(c.r + 1, c.c);
    case "ArrowLeft":
      return dentro(c.r, c.c - 1);
    case "ArrowRight":
      return dentro(c.r, c.c + 1);
    case "Home":
      return ctrl ? dentro(0, 0) : dentro(c.r, 0);
    case "End":
      return ctrl ? dentro(ultimaL, ultimaC) : dentro(c.r, ultimaC);
    case "PageUp":
      return dentro(c.r - passo, c.c);
    case "PageDown":
      return dentro(c.r + passo, c.c);
    default:
      return undefined;
  }
}

// The cell cursor's keys. A move alone takes the anchor along; with Shift the last range (or a
// new one, with nothing selected) runs from the anchor to the cursor. Enter and Space copy the
// cursor's cell as a click does. Keys with Alt, and every other key, are left to the browser.
function passoCursor(e: EstadoSelecao, g: Extract<Gesto, { k: "cursor" }>): Passo {
  if (g.alt || g.linhas <= 0 || g.colunas <= 0) return { estado: e };
  const atual = limitarCelula(e.cursor, g.linhas, g.colunas) ?? { r: 0, c: 0 };
  if ((g.tecla === "Enter" || g.tecla === " ") && !g.ctrl) {
    const lista = [criarIntervalo(atual.r, atual.c)];
    return { estado: { ...e, cursor: atual }, cancelar: true, efeito: { k: "copiar", lista } };
  }
  const cursor = moverCursor(atual, g.tecla, g.ctrl, g.linhas, g.colunas, g.pagina);
  if (!cursor) return { estado: e };
  if (!g.shift) return { estado: { ...e, cursor, ancora: cursor }, cancelar: true };
  const ancora = limitarCelula(e.ancora, g.linhas, g.colunas) ?? atual;
  const novo = criarIntervalo(ancora.r, ancora.c, cursor.r, cursor.c);
  const selecao = [...e.selecao.slice(0, -1), novo];
  return { estado: { ...e, selecao, cursor, ancora }, cancelar: true };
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
