// The Portuguese collator's order (runs of digits by value), without asking the collator for
// every comparison. A sort of 20 000 paths makes some 300 000 comparisons, and each call into
// the collator costs far more than comparing two short byte keys; so every text the key below
// orders exactly as the collator does (printable ASCII with digit runs of a sane length, the
// common case for paths) gets its key once, and any pair with another text is compared by the
// collator itself.
//
// Why the key is exact for those texts: in the collator's order every printable ASCII
// character is one collation element; symbols and the space have a first-level weight of their
// own, below the digits and the letters; a letter weighs as its small form, its case decided
// only at the third level (small before capital); a run of digits weighs as its value (leading
// zeros ignored) between the symbols and the letters; there are no second-level differences.
// So the first level is the key's first part, and when those parts are equal the texts line
// up element by element and the first letter whose case differs decides. Those facts belong
// to the engine's collation data, so they are checked against the engine's own collator before
// any key is used (`verificar`); where it disagrees, every comparison goes to the collator.

let agrupador: Intl.Collator | undefined;

/** Portuguese collation with runs of digits compared by value. */
export function agrupadorPt(): Intl.Collator {
  agrupador ??= new Intl.Collator("pt", { numeric: true });
  return agrupador;
}

/** Longest run of digits a key takes; a text with a longer one goes through the collator. */
const maxDigitos = 100;

interface Tabela {
  /** First-level unit of each printable ASCII code that is not a digit. */
  peso: Uint8Array;
  /** The unit that starts a number: above the symbols' units, below the letters'. */
  numero: number;
}

let tabela: Tabela | null | undefined;

const eDigito = (c: number) => c >= 0x30 && c <= 0x39;
const eMaiuscula = (c: number) => c >= 0x41 && c <= 0x5a;
const eMinuscula = (c: number) => c >= 0x61 && c <= 0x7a;
const eImprimivel = (c: number) => c >= 0x20 && c <= 0x7e;

// Symbols and the space ranked as the collator ranks them; then the numbers' unit; then the
// letters in alphabetical order, a capital with its small letter.
function montarTabela(): Tabela {
  const simbolos: string[] = [];
  for (let c = 0x20; c < 0x7f; c++) {
    if (!eDigito(c) && !eMaiuscula(c) && !eMinuscula(c)) simbolos.push(String.fromCharCode(c));
  }
  const comparar = agrupadorPt().compare;
  simbolos.sort(comparar);
  const peso = new Uint8Array(0x80);
  let posto = 1;
  simbolos.forEach((s, i) => {
    if (i > 0 && comparar(simbolos[i - 1], s) !== 0) posto++;
    peso[s.charCodeAt(0)] = posto;
  });
  const numero = posto + 1;
  for (let k = 0; k < 26; k++) {
    peso[0x61 + k] = numero + 1 + k;
    peso[0x41 + k] = numero + 1 + k;
  }
  return { peso, numero };
}

/**
 * Writes the key of `texto` from its code unit `de` on into `b` at `pos`, and answers where the
 * key ends, or −1 when the key does not cover that part of the text. `b` must have room for
 * 3 units per code unit and one more.
 */
function escreverChave(t: Tabela, texto: string, de: number, b: Uint8Array, pos: number): number {
  const { peso, numero } = t;
  const n = texto.length;
  let p = pos;
  let letras = false;
  let i = de;
  while (i < n) {
    const c = texto.charCodeAt(i);
    if (!eImprimivel(c)) return -1;
    if (eDigito(c)) {
      let j = i + 1;
      while (j < n && eDigito(texto.charCodeAt(j))) j++;
      if (j - i > maxDigitos) return -1;
      let k = i;
      while (k < j - 1 && texto.charCodeAt(k) === 0x30) k++;
      // A number: its unit, its count of digits without leading zeros, then those digits.
      b[p++] = numero;
      b[p++] = j - k;
      while (k < j) b[p++] = texto.charCodeAt(k++);
      i = j;
      continue;
    }
    b[p++] = peso[c];
    if (c >= 0x41) letras ||= eMaiuscula(c) || eMinuscula(c);
    i++;
  }
  // The first level ends with a unit below all of its own; then the case of each letter.
  b[p++] = 0;
  if (letras) {
    for (i = de; i < n; i++) {
      const c = texto.charCodeAt(i);
      if (eMinuscula(c)) b[p++] = 1;
      else if (eMaiuscula(c)) b[p++] = 2;
    }
  }
  return p;
}

/** Keys of many texts, one after another in one buffer. */
interface Chaves {
  bytes: Uint8Array;
  /** Where key i starts; key i ends where key i + 1 starts. */
  inicios: Int32Array;
  /** Whether text i has a key. */
  cobertos: Uint8Array;
}

function escreverChaves(t: Tabela, textos: readonly string[], de: number): Chaves {
  const n = textos.length;
  let total = 1;
  for (let i = 0; i < n; i++) total += 3 * (textos[i].length - de) + 1;
  const bytes = new Uint8Array(total);
  const inicios = new Int32Array(n + 1);
  const cobertos = new Uint8Array(n);
  let pos = 0;
  for (let i = 0; i < n; i++) {
    inicios[i] = pos;
    const fim = escreverChave(t, textos[i], de, bytes, pos);
    if (fim >= 0) {
      cobertos[i] = 1;
      pos = fim;
    }
  }
  inicios[n] = pos;
  return { bytes, inicios, cobertos };
}

/** Key order of two covered texts: negative, zero or positive. */
function compararChaves(k: Chaves, a: number, b: number): number {
  const { bytes, inicios } = k;
  let i = inicios[a];
  let j = inicios[b];
  const fa = inicios[a + 1];
  const fb = inicios[b + 1];
  while (i < fa && j < fb) {
    const d = bytes[i++] - bytes[j++];
    if (d !== 0) return d;
  }
  return fa - i - (fb - j);
}

/**
 * Where every text may be cut so that the collator orders the rest of each as it orders the
 * whole texts: inside their common beginning, between two printable ASCII characters that are
 * not both digits. The collator weighs that common part alike in every text, and no collation
 * element spans such a cut; so the order, ties included, is that of the rests.
 */
function corteComum(textos: readonly string[]): number {
  if (textos.length === 0) return 0;
  let comum = textos[0];
  for (const s of textos) {
    if (s.startsWith(comum)) continue;
    let k = 0;
    const m = Math.min(comum.length, s.length);
    while (k < m && s.charCodeAt(k) === comum.charCodeAt(k)) k++;
    comum = comum.slice(0, k);
    if (k === 0) return 0;
  }
  // The cut leaves at least one common character in every rest.
  let corte = comum.length - 1;
  while (corte > 0) {
    const antes = comum.charCodeAt(corte - 1);
    const depois = comum.charCodeAt(corte);
    if (eImprimivel(antes) && eImprimivel(depois) && !(eDigito(antes) && eDigito(depois))) break;
    corte--;
  }
  return Math.max(corte, 0);
}

// Texts that put every fact the key rests on to the test: each character alone; pairs and
// triples of the kinds that meet in paths (symbols, digits, both cases); digit runs with
// leading zeros, of different lengths, long ones, followed by more; case against the first
// level at different places.
function amostra(): string[] {
  const lista: string[] = [];
  for (let c = 0x20; c < 0x7f; c++) lista.push(String.fromCharCode(c));
  const pecas = [" ", "-", "_", ".", ",", "\\", "/", "~", "$", "(", "'"].concat([
    "0",
    "1",
    "9",
    "a",
    "A",
    "b",
    "B",
    "z",
    "Z",
  ]);
  for (const x of pecas) for (const y of pecas) lista.push(x + y);
  for (const x of ["a", "A", "0", "1", "."]) {
    for (const y of ["a", "B", "0", "9", "-"]) {
      for (const z of ["b", "A", "1", "00", " "]) lista.push(x + y + z);
    }
  }
  const numeros = ["0", "00", "000", "1", "01", "001", "9", "10", "010", "99", "100"]
    .concat(["12345678901234567890", "12345678901234567891", "2345678901234567890"])
    .concat(["9".repeat(60), "1" + "0".repeat(60), "0".repeat(30) + "5"]);
  for (const n of numeros) {
    lista.push(
      n,
      `a${n}`,
      `a${n}b`,
      `a${n}B`,
      `A${n}b`,
      `x${n}.txt`,
      `${n}-`,
      `${n}a`,
      `${n}.${n}`,
    );
  }
  const casos = [
    "ab",
    "Ab",
    "aB",
    "AB",
    "abc",
    "Abc",
    "aBc",
    "abC",
    "a-b",
    "A-b",
    "a-B",
    "ab-",
  ].concat(["Ab-", "a b", "A b", "a_b", "A_B"]);
  for (const s of casos) lista.push(s, `${s}1`, `${s}01`, `${s}2`, `${s}10`, `1${s}`, `${s}${s}`);
  return lista;
}

/**
 * Whether keys order these texts exactly as the collator does: the same stable order, and the
 * same ties between neighbours in it. The same order with the same ties is the same ordering.
 */
export function concordam(textos: readonly string[]): boolean {
  if (!verificar()) return false;
  return concordamCom(tabela as Tabela, textos);
}

function concordamCom(t: Tabela, textos: readonly string[]): boolean {
  const k = escreverChaves(t, textos, 0);
  if (!k.cobertos.every((c) => c === 1)) return false;
  const comparar = agrupadorPt().compare;
  const porChave = (a: number, b: number) => Math.sign(compararChaves(k, a, b));
  const porAgrupador = (a: number, b: number) => Math.sign(comparar(textos[a], textos[b]));
  const indices = Array.from(textos, (_, i) => i);
  const um = indices.slice().sort((a, b) => porAgrupador(a, b) || a - b);
  const outro = indices.slice().sort((a, b) => porChave(a, b) || a - b);
  for (let i = 0; i < um.length; i++) {
    if (um[i] !== outro[i]) return false;
    if (i > 0 && porAgrupador(um[i - 1], um[i]) !== porChave(um[i - 1], um[i])) return false;
  }
  return true;
}

/**
 * Whether the engine's collator orders a wide sample of texts exactly as their keys do. Done
 * once; the keys are used only when it does.
 */
export function verificar(): boolean {
  if (tabela === undefined) {
    try {
      const t = montarTabela();
      tabela = concordamCom(t, amostra()) ? t : null;
    } catch {
      tabela = null;
    }
  }
  return tabela !== null;
}

/**
 * The positions 0 … n − 1 in ascending order of group (0 before 1), then of the text at each
 * position in the collator's order; positions that compare equal keep their order.
 */
export function ordenarPorTexto(grupos: Uint8Array, textos: readonly string[]): number[] {
  const n = textos.length;
  const comparar = agrupadorPt().compare;
  const ordem: number[] = new Array(n);
  for (let i = 0; i < n; i++) ordem[i] = i;
  if (!verificar()) {
    return ordem.sort((a, b) => grupos[a] - grupos[b] || comparar(textos[a], textos[b]) || a - b);
  }
  const k = escreverChaves(tabela as Tabela, textos, corteComum(textos));
  const cobertos = k.cobertos;
  return ordem.sort((a, b) => {
    const g = grupos[a] - grupos[b];
    if (g !== 0) return g;
    const r =
      cobertos[a] === 1 && cobertos[b] === 1
        ? compararChaves(k, a, b)
        : comparar(textos[a], textos[b]);
    return r !== 0 ? r : a - b;
  });
}
