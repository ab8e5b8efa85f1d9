import { describe, expect, it } from "vitest";
import { contem, faixaColunas, faixaLinhas, posicoes } from "./faixas";

describe("faixaLinhas", () => {
  it.each([
    // total, row height, offset, height, margin → drawn span
    [20_000, 33, 0, 330, 5, { inicio: 0, fim: 15 }],
    [20_000, 33, 3300, 330, 5, { inicio: 95, fim: 115 }],
    [20_000, 33, 33 * 19_995, 330, 5, { inicio: 19_990, fim: 20_000 }],
    [3, 33, 0, 680, 12, { inicio: 0, fim: 3 }],
    [0, 33, 0, 680, 12, { inicio: 0, fim: 0 }],
    [10, 33, -50, 100, 0, { inicio: 0, fim: 4 }],
  ])("%i rows of %i px at %i in %i px, margin %i", (total, h, topo, altura, margem, esperado) => {
    expect(faixaLinhas(total, h, topo, altura, margem)).toEqual(esperado);
  });
});

describe("faixaColunas", () => {
  const pos = posicoes(Array.from({ length: 100 }, () => 50));
  it("covers the columns under the view plus the margin, clamped to the grid", () => {
    expect(pos[100]).toBe(5000);
    expect(faixaColunas(pos, 0, 200, 2)).toEqual({ inicio: 0, fim: 7 });
    expect(faixaColunas(pos, 1025, 200, 1)).toEqual({ inicio: 19, fim: 26 });
    expect(faixaColunas(pos, 4990, 200, 3)).toEqual({ inicio: 96, fim: 100 });
    expect(faixaColunas(posicoes([]), 0, 200, 3)).toEqual({ inicio: 0, fim: 0 });
  });

  it("a redraw is needed only when the view leaves what is drawn", () => {
    expect(contem({ inicio: 10, fim: 40 }, { inicio: 12, fim: 30 })).toBe(true);
    expect(contem({ inicio: 10, fim: 40 }, { inicio: 30, fim: 41 })).toBe(false);
  });
});
