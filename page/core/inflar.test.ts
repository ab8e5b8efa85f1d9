import { constants, deflateRawSync, inflateRawSync } from "node:zlib";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { inflarTudo } from "./inflar";

const semLimite = (dados: Uint8Array) =>
  inflarTudo(dados, 1 << 28, () => {
    throw new Error("over the bound");
  });

// zlib's own ways of compressing: stored, fixed and dynamic codes, and its strategies.
const formas: [string, object][] = [
  ["stored (level 0)", { level: 0 }],
  ["fastest (level 1)", { level: 1 }],
  ["default", {}],
  ["best (level 9)", { level: 9 }],
  ["fixed codes only", { strategy: constants.Z_FIXED }],
  ["Huffman only", { strategy: constants.Z_HUFFMAN_ONLY }],
  ["run lengths", { strategy: constants.Z_RLE }],
];

/** Byte-for-byte equality, quicker than a deep comparison of large arrays. */
const mesmos = (a: Uint8Array | null, b: Uint8Array) =>
  a !== null && Buffer.from(a.buffer, a.byteOffset, a.length).equals(Buffer.from(b));

const texto = new TextEncoder().encode(
  '<row r="1"><c r="A1" t="s"><v>0</v></c></row>'.repeat(3000) + "São Paulo, Évora ✓ 😀",
);

describe("inflarTudo", () => {
  it.each(formas)("gives back what zlib compressed, %s", (_forma, opcoes) => {
    for (const dados of [new Uint8Array(0), new Uint8Array([7]), texto]) {
      expect(mesmos(semLimite(deflateRawSync(dados, opcoes)), dados)).toBe(true);
    }
  });

  it("gives back any bytes zlib compressed, in any of its forms", () => {
    fc.assert(
      fc.property(
        fc.uint8Array({ maxLength: 5000 }),
        fc.constantFrom(...formas.map(([, o]) => o)),
        fc.integer({ min: 0, max: 40 }),
        (dados, opcoes, repeticoes) => {
          // Repeated pieces give long matches and distances.
          const entrada = new Uint8Array(dados.length * (repeticoes + 1));
          for (let r = 0; r <= repeticoes; r++) entrada.set(dados, r * dados.length);
          expect(mesmos(semLimite(deflateRawSync(entrada, opcoes)), entrada)).toBe(true);
        },
      ),
      { numRuns: 300 },
    );
  });

  it("fails as zlib does on data cut short, ignores what follows the end, agrees on damage", () => {
    const comprimido = new Uint8Array(deflateRawSync(texto));
    for (const corte of [0, 1, 2, comprimido.length >> 1, comprimido.length - 1])
      expect(() => semLimite(comprimido.subarray(0, corte))).toThrow(TypeError);
    expect(mesmos(semLimite(new Uint8Array([...comprimido, 1, 2, 3])), texto)).toBe(true);
    // Damage small data: an output past 4 MiB counts as refused on both sides.
    const pequeno = new Uint8Array(deflateRawSync(texto.subarray(0, 3000)));
    const ate = 1 << 22;
    fc.assert(
      fc.property(fc.nat(pequeno.length - 1), fc.integer({ min: 1, max: 255 }), (p, x) => {
        const danificado = pequeno.slice();
        danificado[p] ^= x;
        let esperado: Uint8Array | null;
        try {
          esperado = new Uint8Array(inflateRawSync(danificado, { maxOutputLength: ate }));
        } catch {
          esperado = null;
        }
        // Where zlib reads the damaged data, the same bytes come out; where it refuses, the
        // inflater may too (it takes an incomplete code zlib refuses, and then reads on).
        let obtido: Uint8Array | null = null;
        try {
          obtido = inflarTudo(danificado, ate, () => {
            throw new RangeError("over the bound");
          });
        } catch (e) {
          expect(e instanceof TypeError || e instanceof RangeError).toBe(true);
        }
        if (esperado !== null) expect(mesmos(obtido, esperado)).toBe(true);
      }),
      { numRuns: 500 },
    );
  });

  it("stops at the bound, before a bomb fills memory", () => {
    const bomba = deflateRawSync(new Uint8Array(50_000_000));
    expect(bomba.length).toBeLessThan(64 * 1024);
    let excedeu = false;
    expect(() =>
      inflarTudo(bomba, 1_000_000, () => {
        excedeu = true;
        throw new RangeError("bound");
      }),
    ).toThrow(RangeError);
    expect(excedeu).toBe(true);
    expect(
      inflarTudo(deflateRawSync(new Uint8Array(1000)), 1000, () => undefined as never),
    ).toEqual(new Uint8Array(1000));
  });
});
