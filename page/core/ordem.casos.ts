// Cases of the listing order shared by the Node and the Chromium suites: the key must order
// texts exactly as the engine's own collator does, so each engine is checked against itself.
import { expect, it } from "vitest";
import { agrupadorPt, concordam, ordenarPorTexto, verificar } from "./ordem";

const imprimiveis = Array.from({ length: 0x7f - 0x20 }, (_, i) => String.fromCharCode(0x20 + i));

function todas(alfabeto: readonly string[], comprimento: number): string[] {
  let lista = [""];
  for (let k = 0; k < comprimento; k++) lista = lista.flatMap((s) => alfabeto.map((c) => s + c));
  return lista;
}

function sorteador(semente: number) {
  return (n: number) => {
    semente = (Math.imul(semente, 1664525) + 1013904223) >>> 0;
    return (semente >>> 8) % n;
  };
}

/** The stable order by group and then by the collator, the order the sort must give. */
function esperado(grupos: Uint8Array, textos: readonly string[]): number[] {
  const comparar = agrupadorPt().compare;
  return Array.from(textos, (_, i) => i).sort(
    (a, b) => grupos[a] - grupos[b] || comparar(textos[a], textos[b]),
  );
}

export function casosOrdem() {
  it("the engine's collator agrees with the keys, so they are in use", () => {
    expect(verificar()).toBe(true);
  });

  it.each([
    ["every printable ASCII text of one and two characters", () => todas(imprimiveis, 2)],
    [
      "texts of up to four digits, letters of both cases and separators",
      () => todas(["0", "1", "9", "a", "A", "b", "B", " ", "-", "."], 4),
    ],
    [
      "path-like texts with digit runs up to the longest a key takes",
      () => {
        const sorte = sorteador(11);
        const pecas = ["ficheiro", "Ficheiro", "FICHEIRO", "-", "_", " ", ".", "\\", "/", "~"];
        const numero = () =>
          "0".repeat(sorte(3)) +
          (sorte(8) === 0 ? String(sorte(10)).repeat(1 + sorte(97)) : String(sorte(1200)));
        return Array.from({ length: 4000 }, () => {
          let s = "";
          // A number is always followed by a piece, so that no two numbers run together.
          for (let k = 0, n = 1 + sorte(6); k < n; k++) {
            s += (sorte(2) === 0 ? numero() : "") + pecas[sorte(pecas.length)];
          }
          return s;
        });
      },
    ],
  ])("keys order %s exactly as the collator does", (_, textos) => {
    expect(concordam(textos())).toBe(true);
  });

  it.each([
    [
      "a shared beginning that ends inside a number",
      ["C:\\d1005\\a", "C:\\d105\\b", "C:\\d10\\z", "C:\\d10", "C:\\d1001"],
    ],
    [
      "a shared beginning with accents and text the key leaves to the collator",
      ["/home/joão/b", "/home/joão/á", "/home/joão/a", "/home/joão/B", "/home/joão/A\u0301"],
    ],
    [
      "controls, other scripts and a run of digits too long for a key, among plain paths",
      ["/x/a\tb", "/x/ab", "/x/" + "9".repeat(101), "/x/" + "9".repeat(100), "/x/ж", "/x/日"],
    ],
    ["texts that are the common part itself, and empty texts", ["/a/b", "/a/b", "/a/", "", "/a"]],
    ["leading zeros tie, and ties keep their order", ["f01", "f1", "F1", "f001", "f1", "f10"]],
  ])("%s: the collator's stable order", (_, textos) => {
    for (const grupos of [
      new Uint8Array(textos.length),
      Uint8Array.from(textos, (_, i) => i % 2),
    ]) {
      expect(ordenarPorTexto(grupos, textos)).toEqual(esperado(grupos, textos));
    }
  });

  it("a listing-sized mix of plain and other paths in two groups", () => {
    const sorte = sorteador(5);
    const pastas = ["C:\\Users\\ana\\Projetos\\p", "C:\\Users\\ana\\Música\\", "C:\\Users\\ana\\"];
    const textos = Array.from({ length: 3000 }, (_, i) => {
      const nome = ["f", "F", "ç", "a-b", "a_b", " x"][sorte(6)] + String(sorte(500));
      return pastas[sorte(3)] + (i % 7 === 0 ? String(sorte(40)) : "") + nome;
    });
    const grupos = Uint8Array.from(textos, () => (sorte(10) === 0 ? 0 : 1));
    expect(ordenarPorTexto(grupos, textos)).toEqual(esperado(grupos, textos));
  });
}
