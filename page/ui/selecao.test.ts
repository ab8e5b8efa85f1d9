// The selection machine driven by sequences of gestures, as a user makes them.
import { describe, expect, it } from "vitest";
import { criarIntervalo, type Intervalo } from "../core";
import {
  letraDoAtalho,
  limitarSelecao,
  passoSelecao,
  resumirSelecao,
  selecaoInicial,
  type EstadoSelecao,
  type Gesto,
  type Passo,
} from "./selecao";

const premir = (linha: number, coluna: number, o: Partial<Extract<Gesto, { k: "premir" }>> = {}) =>
  ({
    k: "premir",
    linha,
    coluna,
    botao: 0,
    ponteiro: "mouse",
    ctrl: false,
    shift: false,
    ...o,
  }) as const;
const entrar = (linha: number, coluna: number) => ({ k: "entrar", linha, coluna }) as const;
const largar = { k: "largar" } as const;
const tudo = criarIntervalo(0, 0, 7, 5);
const tecla = (t: string, o: Partial<Extract<Gesto, { k: "tecla" }>> = {}) =>
  ({
    k: "tecla",
    tecla: t,
    codigo: "",
    ctrl: false,
    emCampo: false,
    textoSelecionado: false,
    tudo,
    ...o,
  }) as const;

/** Runs the gestures from a state; answers the last state and every effect, in order. */
function correr(gestos: Gesto[], inicio: EstadoSelecao = selecaoInicial) {
  let estado = inicio;
  const efeitos: Passo["efeito"][] = [];
  let ultimo: Passo = { estado };
  for (const g of gestos) {
    ultimo = passoSelecao(estado, g);
    estado = ultimo.estado;
    if (ultimo.efeito) efeitos.push(ultimo.efeito);
  }
  return { estado, efeitos, ultimo };
}

const copiar = (...lista: Intervalo[]) => ({ k: "copiar", lista });

describe("pointer gestures", () => {
  it.each<[string, Gesto[], Intervalo[], unknown[]]>([
    [
      "a plain click copies its cell",
      [premir(2, 3), largar],
      [criarIntervalo(2, 3)],
      [copiar(criarIntervalo(2, 3))],
    ],
    [
      "a drag selects one range and copies nothing",
      [premir(2, 1), entrar(3, 2), entrar(4, 3), largar],
      [criarIntervalo(2, 1, 4, 3)],
      [],
    ],
    [
      "out of the anchor and back: the anchor alone, nothing copied",
      [premir(3, 3), entrar(4, 4), entrar(3, 3), largar],
      [criarIntervalo(3, 3)],
      [],
    ],
    [
      "Ctrl+drag adds a second range, even an identical one",
      [premir(1, 1), entrar(2, 2), largar, premir(1, 1, { ctrl: true }), entrar(2, 2), largar],
      [criarIntervalo(1, 1, 2, 2), criarIntervalo(1, 1, 2, 2)],
      [],
    ],
    [
      "Ctrl+click on an empty selection copies like a plain click",
      [premir(0, 0, { ctrl: true }), largar],
      [criarIntervalo(0, 0)],
      [copiar(criarIntervalo(0, 0))],
    ],
    [
      "Shift extends the last range from its top-left corner, not from the anchor",
      [premir(5, 5), entrar(2, 2), largar, premir(6, 4, { shift: true }), largar],
      [criarIntervalo(2, 2, 6, 4)],
      [],
    ],
    [
      "Shift+click with nothing selected copies like a plain click",
      [premir(3, 2, { shift: true }), largar],
      [criarIntervalo(3, 2)],
      [copiar(criarIntervalo(3, 2))],
    ],
    ["a right press does nothing", [premir(1, 1, { botao: 2 }), largar], [], []],
    [
      "a touch press does nothing; its tap copies",
      [premir(1, 1, { ponteiro: "touch" }), largar, { k: "tocar", linha: 1, coluna: 1 }],
      [],
      [copiar(criarIntervalo(1, 1))],
    ],
    [
      "a cancelled press copies nothing",
      [premir(1, 1), { k: "cancelar" }, largar],
      [criarIntervalo(1, 1)],
      [],
    ],
    ["entering cells without a press changes nothing", [entrar(1, 1), largar], [], []],
  ])("%s", (_, gestos, selecao, efeitos) => {
    const r = correr(gestos);
    expect(r.estado.selecao).toEqual(selecao);
    expect(r.efeitos).toEqual(efeitos);
    expect(r.estado.arrasto).toBeNull();
  });

  it("moves inside the same cell leave the state as it is, so nothing redraws", () => {
    const { estado } = correr([premir(1, 1), entrar(2, 2)]);
    expect(passoSelecao(estado, entrar(2, 2)).estado).toBe(estado);
  });
});

describe("keys", () => {
  const dois = correr([premir(1, 1), entrar(2, 2), largar]).estado;

  it.each<[string, EstadoSelecao, Gesto, Intervalo[], unknown, boolean]>([
    ["Escape empties a selection", dois, tecla("Escape", { emCampo: true }), [], undefined, false],
    [
      "Escape with nothing selected closes",
      selecaoInicial,
      tecla("Escape"),
      [],
      { k: "fechar" },
      false,
    ],
    [
      "Ctrl+C copies the selection",
      dois,
      tecla("c", { ctrl: true }),
      [criarIntervalo(1, 1, 2, 2)],
      copiar(criarIntervalo(1, 1, 2, 2)),
      true,
    ],
    [
      "Ctrl+C in a field is the browser's",
      dois,
      tecla("c", { ctrl: true, emCampo: true }),
      [criarIntervalo(1, 1, 2, 2)],
      undefined,
      false,
    ],
    [
      "Ctrl+C over page text is the browser's",
      dois,
      tecla("C", { ctrl: true, textoSelecionado: true }),
      [criarIntervalo(1, 1, 2, 2)],
      undefined,
      false,
    ],
    [
      "Ctrl+C with nothing selected is the browser's",
      selecaoInicial,
      tecla("c", { ctrl: true }),
      [],
      undefined,
      false,
    ],
    [
      "Ctrl+C by the physical key on a Cyrillic layout",
      dois,
      tecla("с", { ctrl: true, codigo: "KeyC" }),
      [criarIntervalo(1, 1, 2, 2)],
      copiar(criarIntervalo(1, 1, 2, 2)),
      true,
    ],
    [
      "Ctrl+A selects the whole grid and copies nothing",
      dois,
      tecla("A", { ctrl: true }),
      [tudo],
      undefined,
      true,
    ],
    [
      "A without Ctrl does nothing",
      dois,
      tecla("a"),
      [criarIntervalo(1, 1, 2, 2)],
      undefined,
      false,
    ],
  ])("%s", (_, inicio, gesto, selecao, efeito, cancelar) => {
    const p = passoSelecao(inicio, gesto);
    expect(p.estado.selecao).toEqual(selecao);
    expect(p.efeito).toEqual(efeito);
    expect(p.cancelar === true).toBe(cancelar);
  });

  it.each([
    ["c", "KeyC", "c"],
    ["C", "KeyC", "c"],
    ["с", "KeyC", "c"],
    ["ф", "KeyA", "a"],
    ["Control", "ControlLeft", ""],
    ["ç", "", ""],
  ])("the shortcut letter of key %s, code %s, is %s", (tecla, codigo, letra) => {
    expect(letraDoAtalho(tecla, codigo)).toBe(letra);
  });
});

describe("the keyboard's cell cursor", () => {
  // A grid of 8 rows × 6 columns (as `tudo`), with a screen of 3 rows.
  const focar = { k: "focar", linhas: 8, colunas: 6 } as const;
  const cursor = (t: string, o: { shift?: boolean; ctrl?: boolean; alt?: boolean } = {}) =>
    ({
      k: "cursor",
      tecla: t,
      ctrl: o.ctrl ?? false,
      shift: o.shift ?? false,
      alt: o.alt ?? false,
      linhas: 8,
      colunas: 6,
      pagina: 3,
    }) as const;

  it.each<[string, Gesto[], [number, number] | null]>([
    ["starts at the first cell when the table takes focus", [focar], [0, 0]],
    [
      "arrows move one cell",
      [focar, cursor("ArrowDown"), cursor("ArrowDown"), cursor("ArrowRight")],
      [2, 1],
    ],
    ["and stop at the edges", [focar, cursor("ArrowUp"), cursor("ArrowLeft")], [0, 0]],
    ["End goes to the row's last cell", [premir(4, 3), largar, cursor("End")], [4, 5]],
    ["Home to the row's first cell", [premir(4, 3), largar, cursor("Home")], [4, 0]],
    ["Ctrl+End to the grid's last cell", [focar, cursor("End", { ctrl: true })], [7, 5]],
    ["Ctrl+Home to the first cell", [premir(4, 3), largar, cursor("Home", { ctrl: true })], [0, 0]],
    ["Page Down by a screenful", [focar, cursor("PageDown"), cursor("PageDown")], [6, 0]],
    [
      "Page Down stops at the last row",
      [focar, cursor("PageDown"), cursor("PageDown"), cursor("PageDown")],
      [7, 0],
    ],
    [
      "Page Up by a screenful, stopping at the first row",
      [premir(5, 2), largar, cursor("PageUp"), cursor("PageUp")],
      [0, 2],
    ],
    ["a later focus keeps the cursor where it was", [premir(5, 2), largar, focar], [5, 2]],
    ["a drag leaves it on the drag's free end", [premir(1, 1), entrar(3, 4), largar], [3, 4]],
    [
      "a grid too small for it pulls it in",
      [premir(7, 5), largar, { k: "limitar", linhas: 3, colunas: 2 }],
      [2, 1],
    ],
    ["an empty grid has none", [focar, { k: "limitar", linhas: 0, colunas: 6 }], null],
  ])("%s", (_, gestos, esperado) => {
    const { cursor: c } = correr(gestos).estado;
    expect(c && [c.r, c.c]).toEqual(esperado);
  });

  it.each<[string, Gesto[], Intervalo[], unknown[]]>([
    [
      "plain moves leave the selection alone",
      [premir(1, 1), largar, cursor("ArrowDown")],
      [criarIntervalo(1, 1)],
      [copiar(criarIntervalo(1, 1))],
    ],
    [
      "Shift+arrows select from where the cursor stood",
      [
        focar,
        cursor("ArrowDown"),
        cursor("ArrowDown", { shift: true }),
        cursor("ArrowRight", { shift: true }),
      ],
      [criarIntervalo(1, 0, 2, 1)],
      [],
    ],
    [
      "and back over the anchor, the other way",
      [
        premir(3, 3),
        largar,
        cursor("ArrowUp", { shift: true }),
        cursor("ArrowLeft", { shift: true }),
      ],
      [criarIntervalo(2, 2, 3, 3)],
      [copiar(criarIntervalo(3, 3))],
    ],
    [
      "extending replaces the last range only",
      [
        premir(0, 0),
        largar,
        premir(5, 5, { ctrl: true }),
        largar,
        cursor("ArrowUp", { shift: true }),
      ],
      [criarIntervalo(0, 0), criarIntervalo(4, 5, 5, 5)],
      [copiar(criarIntervalo(0, 0))],
    ],
    [
      "a drag goes on from its free end",
      [premir(1, 1), entrar(2, 2), largar, cursor("ArrowDown", { shift: true })],
      [criarIntervalo(1, 1, 3, 2)],
      [],
    ],
    [
      "Shift+Ctrl+End selects to the last cell",
      [focar, cursor("ArrowDown"), cursor("End", { shift: true, ctrl: true })],
      [criarIntervalo(1, 0, 7, 5)],
      [],
    ],
    [
      "Enter copies the cell under the cursor, as a click",
      [focar, cursor("ArrowDown", { shift: true }), cursor("Enter")],
      [criarIntervalo(1, 0, 0, 0)],
      [copiar(criarIntervalo(1, 0))],
    ],
    ["Space too", [focar, cursor("ArrowRight"), cursor(" ")], [], [copiar(criarIntervalo(0, 1))]],
  ])("%s", (_, gestos, selecao, efeitos) => {
    const r = correr(gestos);
    expect(r.estado.selecao).toEqual(selecao);
    expect(r.efeitos).toEqual(efeitos);
  });

  it.each([
    ["a letter", cursor("x")],
    ["Tab, to leave the table", cursor("Tab")],
    ["an arrow with Alt", cursor("ArrowDown", { alt: true })],
    ["Ctrl+Enter", cursor("Enter", { ctrl: true })],
  ])("leaves %s to the browser", (_, gesto) => {
    const inicio = correr([focar]).estado;
    const p = passoSelecao(inicio, gesto);
    expect(p.cancelar).toBeUndefined();
    expect(p.efeito).toBeUndefined();
    expect(p.estado).toBe(inicio);
  });
});

describe("a grid of another size", () => {
  const r = criarIntervalo;

  it.each<[string, Intervalo[], number, number, Intervalo[]]>([
    ["ranges inside stay", [r(0, 0, 2, 2), r(4, 8)], 5, 9, [r(0, 0, 2, 2), r(4, 8)]],
    ["the whole of a 5 × 9 grid cut to a 3 × 3 one", [r(0, 0, 4, 8)], 3, 3, [r(0, 0, 2, 2)]],
    ["a range wholly outside goes", [r(4, 0, 4, 8), r(0, 1)], 3, 3, [r(0, 1)]],
    ["a grid without rows keeps nothing", [r(0, 0)], 0, 9, []],
  ])("%s", (_, selecao, linhas, colunas, esperado) => {
    expect(limitarSelecao(selecao, linhas, colunas)).toEqual(esperado);
  });

  it("an unchanged selection is the same list, and a larger grid changes nothing", () => {
    const inicio = correr([premir(0, 0), entrar(4, 8), largar]).estado;
    expect(passoSelecao(inicio, { k: "limitar", linhas: 30, colunas: 9 }).estado).toBe(inicio);
    const depois = passoSelecao(inicio, { k: "limitar", linhas: 3, colunas: 3 }).estado;
    expect(resumirSelecao(depois.selecao, 3, 3).contagem).toBe(9);
  });
});

describe("what the toolbar and headers show", () => {
  it("rows and columns count as full only when one single range covers them", () => {
    const s = [criarIntervalo(0, 0, 1, 5), criarIntervalo(2, 0, 2, 2), criarIntervalo(2, 3, 2, 5)];
    const resumo = resumirSelecao(s, 3, 6);
    expect(resumo.linhasCheias).toEqual([{ inicio: 0, fim: 2 }]);
    expect(resumo.colunasCheias).toEqual([]);
    expect(resumo.contagem).toBe(18);
    expect(resumirSelecao([criarIntervalo(0, 0, 2, 5)], 3, 6)).toMatchObject({
      linhasCheias: [{ inicio: 0, fim: 3 }],
      colunasCheias: [{ inicio: 0, fim: 6 }],
    });
  });

  it("two identical ranges count twice; an empty list is no selection", () => {
    const quatro = criarIntervalo(1, 1, 2, 2);
    expect(resumirSelecao([quatro, quatro], 8, 6)).toMatchObject({ contagem: 8, temSelecao: true });
    expect(resumirSelecao([], 8, 6)).toMatchObject({ contagem: 0, temSelecao: false });
  });
});
