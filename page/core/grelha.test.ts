import { describe, expect, it } from "vitest";
import {
  celulaSelecionada,
  contarCelulas,
  criarIntervalo,
  extrairBloco,
  indicesUnidos,
  intervaloColuna,
  intervaloLinha,
  intervaloTudo,
  mesmaSequencia,
  sequencia,
} from "./grelha";
import type { Grelha, Intervalo } from "./tipos";

// 5 rows × 4 columns; cell (r, c) holds "rc" so every cell tells where it came from.
const grelha5x4: Grelha = {
  colunas: ["A", "B", "C", "D"].map((titulo, k) => ({ chave: String(k), titulo })),
  linhas: [0, 1, 2, 3, 4].map((r) => [0, 1, 2, 3].map((c) => `${r}${c}`)),
};
const vazia: Grelha = { colunas: [], linhas: [] };
const semLinhas: Grelha = { colunas: [{ chave: "0", titulo: "A" }], linhas: [] };

const iv = (r0: number, r1: number, c0: number, c1: number): Intervalo => ({ r0, r1, c0, c1 });

describe("range construction", () => {
  it.each([
    ["corners in order", [1, 2, 3, 4], iv(1, 3, 2, 4)],
    ["corners reversed", [3, 4, 1, 2], iv(1, 3, 2, 4)],
    ["mixed corners", [3, 2, 1, 4], iv(1, 3, 2, 4)],
    ["one corner", [2, 5], iv(2, 2, 5, 5)],
  ] as const)("criarIntervalo: %s", (_, args, esperado) => {
    expect(criarIntervalo(...(args as unknown as [number, number]))).toEqual(esperado);
  });

  it.each([
    ["5 × 4 grid", grelha5x4, iv(0, 4, 0, 3)],
    ["grid without rows", semLinhas, iv(0, 0, 0, 0)],
    ["grid without rows or columns", vazia, iv(0, 0, 0, 0)],
  ])("intervaloTudo on a %s never goes negative", (_, g, esperado) => {
    expect(intervaloTudo(g)).toEqual(esperado);
  });

  it("builds row and column ranges without clamping", () => {
    expect(intervaloLinha(grelha5x4, 2)).toEqual(iv(2, 2, 0, 3));
    expect(intervaloColuna(grelha5x4, 1)).toEqual(iv(0, 4, 1, 1));
    expect(intervaloLinha(vazia, 0)).toEqual(iv(0, 0, -1, 0));
    expect(intervaloColuna(semLinhas, 0)).toEqual(iv(-1, 0, 0, 0));
  });
});

describe("selection queries", () => {
  const selecao = [iv(0, 1, 0, 0), iv(3, 4, 2, 3)];

  it.each([
    [0, 0, true],
    [1, 0, true],
    [2, 0, false],
    [4, 3, true],
    [3, 1, false],
  ])("celulaSelecionada(%i, %i) is %s", (r, c, esperado) => {
    expect(celulaSelecionada(selecao, r, c)).toBe(esperado);
  });

  it("counts cells once per covering range", () => {
    expect(contarCelulas([])).toBe(0);
    expect(contarCelulas(selecao)).toBe(2 + 4);
    expect(contarCelulas([iv(0, 1, 0, 1), iv(0, 1, 0, 1)])).toBe(8);
  });

  it("sequencia and mesmaSequencia", () => {
    expect(sequencia(2, 5)).toEqual([2, 3, 4, 5]);
    expect(sequencia(3, 3)).toEqual([3]);
    expect(sequencia(4, 3)).toEqual([]);
    expect(mesmaSequencia([1, 2], [1, 2])).toBe(true);
    expect(mesmaSequencia([1, 2], [2, 1])).toBe(false);
    expect(mesmaSequencia([1], [1, 2])).toBe(false);
    expect(mesmaSequencia([], [])).toBe(true);
  });

  it("indicesUnidos sorts numerically and keeps each index once", () => {
    const s = [iv(9, 10, 5, 5), iv(1, 2, 0, 1), iv(2, 3, 1, 1)];
    expect(indicesUnidos(s, "linhas")).toEqual([1, 2, 3, 9, 10]);
    expect(indicesUnidos(s, "colunas")).toEqual([0, 1, 5]);
    expect(indicesUnidos([], "linhas")).toEqual([]);
  });
});

describe("extrairBloco", () => {
  it.each([
    {
      caso: "1, same rows: columns joined in ascending order",
      selecao: [iv(0, 1, 0, 0), iv(0, 1, 2, 3)],
      titulos: ["A", "C", "D"],
      linhas: [
        ["00", "02", "03"],
        ["10", "12", "13"],
      ],
    },
    {
      caso: "2, same columns: rows in ascending order, not selection order",
      selecao: [iv(3, 3, 0, 3), iv(1, 1, 0, 3)],
      titulos: ["A", "B", "C", "D"],
      linhas: [
        ["10", "11", "12", "13"],
        ["30", "31", "32", "33"],
      ],
    },
    {
      caso: "3, stacked: selection order, an absent row between, first range's titles",
      selecao: [iv(0, 1, 0, 0), iv(3, 4, 1, 2)],
      titulos: ["A"],
      linhas: [["00"], ["10"], undefined, ["31", "32"], ["41", "42"]],
    },
    {
      caso: "3, stacked in the order made, a narrower range after a wider one",
      selecao: [iv(3, 3, 1, 3), iv(0, 0, 0, 0)],
      titulos: ["B", "C", "D"],
      linhas: [["31", "32", "33"], undefined, ["00"]],
    },
    {
      caso: "1 for repeated identical ranges: each cell once",
      selecao: [iv(0, 1, 0, 1), iv(0, 1, 0, 1)],
      titulos: ["A", "B"],
      linhas: [
        ["00", "01"],
        ["10", "11"],
      ],
    },
    {
      caso: "1 for overlapping columns over the same rows",
      selecao: [iv(2, 2, 1, 2), iv(2, 2, 0, 1)],
      titulos: ["A", "B", "C"],
      linhas: [["20", "21", "22"]],
    },
    {
      caso: "2 for rows that overlap without matching",
      selecao: [iv(0, 2, 1, 1), iv(1, 3, 1, 1)],
      titulos: ["B"],
      linhas: [["01"], ["11"], ["21"], ["31"]],
    },
    {
      caso: "2 for whole rows picked out of order",
      selecao: [iv(4, 4, 0, 3), iv(0, 0, 0, 3), iv(2, 2, 0, 3)],
      titulos: ["A", "B", "C", "D"],
      linhas: [
        ["00", "01", "02", "03"],
        ["20", "21", "22", "23"],
        ["40", "41", "42", "43"],
      ],
    },
    {
      caso: "1, past the last row and column: empty texts and titles",
      selecao: [iv(4, 5, 3, 4)],
      titulos: ["D", ""],
      linhas: [
        ["43", ""],
        ["", ""],
      ],
    },
    {
      caso: "1, negative indexes read empty",
      selecao: [iv(-1, 0, -1, 0)],
      titulos: ["", "A"],
      linhas: [
        ["", ""],
        ["", "00"],
      ],
    },
    { caso: "empty selection", selecao: [], titulos: [], linhas: [] },
  ])("case $caso", ({ selecao, titulos, linhas }) => {
    const antes = structuredClone(grelha5x4);
    expect(extrairBloco(grelha5x4, selecao)).toEqual({ titulos, linhas });
    expect(grelha5x4).toEqual(antes);
  });

  it("marks the sub-block boundary with an absent row, not an empty one", () => {
    const { linhas } = extrairBloco(grelha5x4, [iv(0, 0, 0, 0), iv(2, 2, 1, 1)]);
    expect(linhas).toHaveLength(3);
    expect(linhas[1]).toBeUndefined();
  });

  it("reads a ragged grid leniently", () => {
    const g: Grelha = {
      colunas: [{ chave: "0", titulo: "A" }],
      linhas: [["x", "extra"], []],
    };
    expect(extrairBloco(g, [iv(0, 1, 0, 1)])).toEqual({
      titulos: ["A", ""],
      linhas: [
        ["x", "extra"],
        ["", ""],
      ],
    });
  });
});
