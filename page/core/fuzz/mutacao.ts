// How the fuzz targets grow their inputs: a case drawn as a few numbers, each the seed of a
// small generator, and the changes those seeds make to a seed text or archive.
import fc from "fast-check";

// A case is drawn as plain numbers: one for the whole case and one per change, each the seed of
// a small generator that picks the change's details. Drawing a few numbers costs far less than
// drawing nested records, and fast-check still shrinks a failing case by dropping changes.
// The numbers are unbiased: small seeds would make the same few changes over and over.

/** The numbers of one case: its own and one per change (at most `mudancas`). */
export type NumerosCaso = [number, number[]];

export function numerosCaso(mudancas: number): fc.Arbitrary<NumerosCaso> {
  const n = fc.noBias(fc.nat());
  return fc.tuple(n, fc.array(n, { maxLength: mudancas }));
}

/** Whole numbers below `n` (0 when n ≤ 0), drawn from a seed (mulberry32). */
export type Sorte = (n: number) => number;

export function sorte(semente: number): Sorte {
  let a = semente | 0;
  return (n) => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return n <= 0 ? 0 : ((t ^ (t >>> 14)) >>> 0) % n;
  };
}

/**
 * A repeat count: mostly a few, and once in 64 up to 300, so that long runs of one character
 * or token (what makes scanners slow) come up without making every input long.
 */
function vezes(r: Sorte): number {
  return r(64) === 0 ? 2 + r(299) : 2 + r(7);
}

/**
 * The tokens a target inserts: common ones, and rare ones (once in 32 insertions) for those
 * that make an input huge to read, such as a row or column at the far end of a sheet.
 */
export interface Tokens {
  comuns: readonly string[];
  raros?: readonly string[];
}

function token(r: Sorte, { comuns, raros }: Tokens): string {
  return raros && raros.length > 0 && r(32) === 0
    ? raros[r(raros.length)]
    : comuns[r(comuns.length)];
}

/**
 * One change to a text, drawn from its seed: insert a token, cut a range, repeat a range,
 * splice in a piece of a seed.
 */
export function mudarTexto(
  t: string,
  semente: number,
  tokens: Tokens,
  sementes: readonly string[],
): string {
  const r = sorte(semente);
  const tipo = r(8);
  const p = r(t.length + 1);
  if (tipo < 4) return t.slice(0, p) + token(r, tokens) + t.slice(p);
  if (tipo < 6) return t.slice(0, p) + t.slice(p + r(65));
  if (tipo < 7) return t.slice(0, p) + t.slice(p, p + 1 + r(40)).repeat(vezes(r)) + t.slice(p);
  const s = escolherSemente(r, sementes);
  const de = r(s.length);
  return t.slice(0, p) + s.slice(de, de + r(201)) + t.slice(p);
}

/** Up to 8 code points of any value, lone surrogates included. */
export function pedacoLivre(r: Sorte): string {
  let t = "";
  for (let k = r(9); k > 0; k--) t += String.fromCodePoint(r(0x110000));
  return t;
}

/** A text made from scratch: tokens and odd characters, four pieces per change and a few more. */
export function textoLivre(r: Sorte, mudancas: number, tokens: Tokens): string {
  let t = "";
  for (let k = mudancas * 4 + r(12); k > 0; k--)
    t += r(2) === 0 ? token(r, tokens) : pedacoLivre(r);
  return t;
}

/** Seed texts shortest first, for `escolherSemente`. */
export function porTamanho(sementes: readonly string[]): string[] {
  return [...sementes].sort((a, b) => a.length - b.length);
}

/**
 * A seed from a list sorted shortest first, drawn as the smaller of two indices: short seeds
 * come up most, the longest still once in n² cases, so that most inputs stay cheap to read.
 */
export function escolherSemente(r: Sorte, sementes: readonly string[]): string {
  return sementes[Math.min(r(sementes.length), r(sementes.length))] ?? "";
}

/** A text grown from the seeds (sorted shortest first) by its changes, or once in six made from scratch. */
export function textoDeNumeros(
  [caso, mudancas]: NumerosCaso,
  sementes: readonly string[],
  tokens: Tokens,
): string {
  const r = sorte(caso);
  if (r(6) === 0) return textoLivre(r, mudancas.length, tokens);
  let t = escolherSemente(r, sementes);
  for (const m of mudancas) t = mudarTexto(t, m, tokens, sementes);
  return t;
}

/** Texts grown from the seeds by up to eight changes, with now and then one made from scratch. */
export function textoMutado(sementes: readonly string[], tokens: Tokens): fc.Arbitrary<string> {
  return numerosCaso(8).map((n) => textoDeNumeros(n, sementes, tokens));
}

/** Up to `maximo` bytes of any value, drawn from a seed. */
export function bytesLivres(semente: number, maximo: number): Uint8Array {
  const r = sorte(semente);
  const b = new Uint8Array(r(maximo + 1));
  for (let k = 0; k < b.length; k++) b[k] = r(256);
  return b;
}

const PALAVRAS = [0, 0xffff, 0xffffffff, 0x7fffffff, 1, 46, 22, 30];

/**
 * Byte-level changes to an archive, in the records, the names, the data: a byte, a 32-bit
 * word, a cut range, a byte near the end (where the end record and central directory lie).
 */
function mudarBytes(b: Uint8Array, semente: number): Uint8Array {
  if (b.length === 0) return b;
  const r = sorte(semente);
  const tipo = r(4);
  if (tipo === 0) b[r(b.length)] = r(256);
  else if (tipo === 1) b[b.length - 1 - r(Math.min(b.length, 401))] = r(256);
  else if (tipo === 2) {
    if (b.length >= 4)
      new DataView(b.buffer, b.byteOffset, b.byteLength).setUint32(
        r(b.length - 3),
        PALAVRAS[r(PALAVRAS.length)] >>> 0,
        true,
      );
  } else {
    const p = r(b.length);
    const fim = Math.min(b.length, p + r(4097));
    const c = new Uint8Array(b.length - (fim - p));
    c.set(b.subarray(0, p));
    c.set(b.subarray(fim), p);
    return c;
  }
  return b;
}

/**
 * Archives changed byte by byte: mostly from `sementes`; once in `vezesRaras` from `raras`
 * (archives of deflated members, whose inflating costs several times a whole stored case).
 */
export function bytesMutados(
  sementes: readonly Uint8Array[],
  raras: readonly Uint8Array[] = [],
  vezesRaras = 16,
): fc.Arbitrary<Uint8Array> {
  const comuns = sementes.length > 0 ? sementes : [new Uint8Array(22)];
  return numerosCaso(6).map(([caso, mudancas]) => {
    const r = sorte(caso);
    const lista = raras.length > 0 && r(vezesRaras) === 0 ? raras : comuns;
    let b: Uint8Array = lista[r(lista.length)].slice();
    for (const m of mudancas) b = mudarBytes(b, m);
    return b;
  });
}
