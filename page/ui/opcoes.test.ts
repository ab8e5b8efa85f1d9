import { describe, expect, it } from "vitest";
import { opcoesPadrao } from "../core";
import { chaveOpcoes, guardarOpcoes, lerOpcoes } from "./opcoes";

function armazem(inicial: Record<string, string> = {}, falhar = false): Storage {
  const dados = new Map(Object.entries(inicial));
  return {
    getItem: (k: string) => dados.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (falhar) throw new Error("QuotaExceededError");
      dados.set(k, v);
    },
    removeItem: (k: string) => void dados.delete(k),
    clear: () => dados.clear(),
    key: () => null,
    get length() {
      return dados.size;
    },
  };
}

describe("stored copy options", () => {
  it.each([
    ["nothing stored", undefined, opcoesPadrao],
    ["a record without separador", '{"forma":"linha"}', { ...opcoesPadrao, forma: "linha" }],
    [
      "values taken as stored",
      '{"caixa":"maiusculas","titulos":true,"separador":"x"}',
      { ...opcoesPadrao, caixa: "maiusculas", titulos: true, separador: "x" },
    ],
    ["a text shape", '{"forma":"latex"}', { ...opcoesPadrao, forma: "latex" }],
    [
      "a shape this page does not know, the rest kept",
      '{"forma":"xml","caixa":"minusculas"}',
      { ...opcoesPadrao, caixa: "minusculas" },
    ],
    ["a shape that names an object's own property", '{"forma":"toString"}', opcoesPadrao],
    ["a shape that is no text", '{"forma":null}', opcoesPadrao],
    ["not JSON", "{forma", opcoesPadrao],
    ["JSON that is no record", "[1,2]", opcoesPadrao],
  ])("%s", (_, texto, esperado) => {
    const a = armazem(texto === undefined ? {} : { [chaveOpcoes]: texto });
    expect(lerOpcoes(a)).toEqual(esperado);
  });

  it("writes the whole record and ignores a full or missing store", () => {
    const a = armazem();
    guardarOpcoes({ ...opcoesPadrao, forma: "coluna" }, a);
    expect(JSON.parse(a.getItem(chaveOpcoes)!)).toEqual({ ...opcoesPadrao, forma: "coluna" });
    expect(() => guardarOpcoes(opcoesPadrao, armazem({}, true))).not.toThrow();
    expect(() => guardarOpcoes(opcoesPadrao, undefined)).not.toThrow();
    expect(lerOpcoes(undefined)).toEqual(opcoesPadrao);
  });
});
