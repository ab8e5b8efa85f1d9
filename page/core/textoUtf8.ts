// Delimited text read straight from UTF-8 bytes. Every character with a meaning here (quote,
// delimiters, CR, LF) is one ASCII byte, and no byte of a multi-byte UTF-8 sequence is ASCII,
// so fields end at the same places in the bytes as in the decoded text. Reading the bytes
// spares decoding the whole file first: a repeated value is recognised by its bytes and
// answered from a cache without being decoded again, and a new one is decoded on its own,
// which for a short ASCII value (an id, a number, a date) makes a compact one-byte string.
// Every byte of the file lands in some field, and each field's bytes are decoded strictly,
// so the file is valid UTF-8 exactly when every field decodes: on the first one that does
// not, the reader gives up and answers undefined. It also gives up on a file whose values are
// mostly new and long or non-ASCII (see AMOSTRA), which decoding first reads faster.

const ASPA = 34; // "
const LF = 10;
const CR = 13;

/** The longest value, in bytes, decoded here in JavaScript; longer ones go to TextDecoder. */
const MAX_CURTO = 16;
/** Whether the machine stores words little-endian: the order an Int32Array reads them in. */
const ORDEM_DA_MAQUINA = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
/** The longest value, in bytes, that the cache keeps. */
const MAX_PARTILHADO = 64;
/** The columns whose share of new values is followed (see `Leitor.valor`). */
const COLUNAS_VIGIADAS = 64;
const AMOSTRA_COLUNA = 256;
const PASSO_NOVOS = 16;

// Decoding a value on its own pays a call per value for a long or non-ASCII one, where decoding
// the whole file pays a few nanoseconds per byte. A file whose first AMOSTRA bytes hold more
// than one such new value per BYTES_POR_CARO bytes (a column of e-mail addresses, of accented
// names) is read faster decoded whole: the reader then gives up, as for bytes that are not
// UTF-8, and the caller decodes first.
const AMOSTRA = 256 * 1024;
const BYTES_POR_CARO = 256;

// The decoder for long values: strict, and keeping a U+FEFF at the start of a field, which
// is text there (only the file's own leading mark is dropped, by the caller).
let decodificadorEstrito: TextDecoder | undefined;

function decodificarLongo(b: Uint8Array, a: number, e: number): string | undefined {
  decodificadorEstrito ??= new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
  try {
    return decodificadorEstrito.decode(b.subarray(a, e));
  } catch {
    return undefined;
  }
}

/**
 * Strict UTF-8 (as the WHATWG decoder with `fatal`) of b[a, e) into UTF-16 code units in
 * `u`; the number of units, or -1 when the bytes are not UTF-8.
 */
function utf8ParaUnidades(b: Uint8Array, a: number, e: number, u: Uint16Array): number {
  let k = 0;
  let i = a;
  while (i < e) {
    const c = b[i++];
    if (c < 0x80) {
      u[k++] = c;
      continue;
    }
    let precisa: number;
    let ponto: number;
    // The first continuation byte's range is narrower after some leads: no overlong forms,
    // no surrogates, nothing past U+10FFFF.
    let min = 0x80;
    let max = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      precisa = 1;
      ponto = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      if (c === 0xe0) min = 0xa0;
      else if (c === 0xed) max = 0x9f;
      precisa = 2;
      ponto = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      if (c === 0xf0) min = 0x90;
      else if (c === 0xf4) max = 0x8f;
      precisa = 3;
      ponto = c & 0x07;
    } else return -1;
    if (i + precisa > e) return -1;
    const c1 = b[i++];
    if (c1 < min || c1 > max) return -1;
    ponto = (ponto << 6) | (c1 & 0x3f);
    for (let j = 1; j < precisa; j++) {
      const cj = b[i++];
      if (cj < 0x80 || cj > 0xbf) return -1;
      ponto = (ponto << 6) | (cj & 0x3f);
    }
    if (ponto < 0x10000) u[k++] = ponto;
    else {
      ponto -= 0x10000;
      u[k++] = 0xd800 | (ponto >> 10);
      u[k++] = 0xdc00 | (ponto & 0x3ff);
    }
  }
  return k;
}

/**
 * The string of the first m code units in u. A call with the units as arguments is far
 * cheaper than `String.fromCharCode.apply` or a TextDecoder call for a handful of them.
 */
export function deUnidades(u: Uint16Array, m: number): string {
  const de = String.fromCharCode;
  // prettier-ignore
  switch (m) {
    case 0: return "";
    case 1: return de(u[0]);
    case 2: return de(u[0], u[1]);
    case 3: return de(u[0], u[1], u[2]);
    case 4: return de(u[0], u[1], u[2], u[3]);
    case 5: return de(u[0], u[1], u[2], u[3], u[4]);
    case 6: return de(u[0], u[1], u[2], u[3], u[4], u[5]);
    case 7: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6]);
    case 8: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7]);
    case 9: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8]);
    case 10: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9]);
    case 11: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10]);
    case 12: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11]);
    case 13: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12]);
    case 14: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13]);
    case 15: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14]);
    case 16: return de(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    default: return de(...u.subarray(0, m));
  }
}

/**
 * The string of the m ASCII bytes from b[a]: each byte is its own code unit, so the bytes go
 * to `String.fromCharCode` as they are, with no copy in between.
 */
export function deBytesAscii(b: Uint8Array, a: number, m: number): string {
  const de = String.fromCharCode;
  // prettier-ignore
  switch (m) {
    case 0: return "";
    case 1: return de(b[a]);
    case 2: return de(b[a], b[a + 1]);
    case 3: return de(b[a], b[a + 1], b[a + 2]);
    case 4: return de(b[a], b[a + 1], b[a + 2], b[a + 3]);
    case 5: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4]);
    case 6: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5]);
    case 7: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6]);
    case 8: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7]);
    case 9: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8]);
    case 10: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9]);
    case 11: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9], b[a + 10]);
    case 12: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9], b[a + 10], b[a + 11]);
    case 13: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9], b[a + 10], b[a + 11], b[a + 12]);
    case 14: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9], b[a + 10], b[a + 11], b[a + 12], b[a + 13]);
    case 15: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9], b[a + 10], b[a + 11], b[a + 12], b[a + 13], b[a + 14]);
    case 16: return de(b[a], b[a + 1], b[a + 2], b[a + 3], b[a + 4], b[a + 5], b[a + 6], b[a + 7], b[a + 8], b[a + 9], b[a + 10], b[a + 11], b[a + 12], b[a + 13], b[a + 14], b[a + 15]);
    default: return de(...b.subarray(a, a + m));
  }
}

/**
 * Values already seen, by a hash of their bytes: the slot holds the hash, a copy of the
 * bytes, their number and the string made of them. A hit is confirmed byte for byte against
 * the copy, which sits close by, not against the file, where the first one may be far back.
 */
export class Cache {
  readonly marcas: Int32Array;
  readonly bytes: Uint8Array;
  /** The same copies, four bytes at a time. */
  readonly palavras: Int32Array;
  readonly tamanhos: Int32Array;
  readonly valores: string[];
  readonly deslocamento: number;

  constructor(tamanhoTexto: number) {
    // Fewer slots for a short text, whose few cells would not fill them.
    const bits = Math.max(4, Math.min(13, 32 - Math.clz32(tamanhoTexto >> 2)));
    this.marcas = new Int32Array(1 << bits);
    this.bytes = new Uint8Array((1 << bits) * MAX_PARTILHADO);
    this.palavras = new Int32Array(this.bytes.buffer);
    this.tamanhos = new Int32Array(1 << bits).fill(-1);
    this.valores = new Array<string>(1 << bits).fill("");
    this.deslocamento = 32 - bits;
  }

  /** The string kept for the bytes b[a, e) under hash h, or undefined. */
  procurar(b: Uint8Array, v: DataView, a: number, e: number, h: number): string | undefined {
    const slot = h >>> this.deslocamento;
    const m = e - a;
    if (this.marcas[slot] !== h || this.tamanhos[slot] !== m) return undefined;
    // Four bytes at a time, then the last few one by one.
    const palavras = this.palavras;
    let p = slot * (MAX_PARTILHADO >> 2);
    let i = a;
    while (i + 4 <= e && v.getInt32(i, ORDEM_DA_MAQUINA) === palavras[p]) {
      i += 4;
      p++;
    }
    const copia = this.bytes;
    const base = slot * MAX_PARTILHADO - a;
    while (i < e && copia[base + i] === b[i]) i++;
    return i === e ? this.valores[slot] : undefined;
  }

  guardar(b: Uint8Array, a: number, e: number, h: number, valor: string): void {
    const slot = h >>> this.deslocamento;
    this.marcas[slot] = h;
    this.tamanhos[slot] = e - a;
    this.valores[slot] = valor;
    const copia = this.bytes;
    const base = slot * MAX_PARTILHADO - a;
    for (let i = a; i < e; i++) copia[base + i] = b[i];
  }
}

/** Hash of b[a, e): FNV-1a over the bytes, finished with a mix so that every bit counts. */
function hashBytes(b: Uint8Array, a: number, e: number): number {
  let h = 0x811c9dc5 | 0;
  for (let i = a; i < e; i++) h = Math.imul(h ^ b[i], 0x01000193);
  return misturar(h, e - a);
}

export function misturar(h: number, m: number): number {
  h ^= m;
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  return h ^ (h >>> 16);
}

/** The reader's state over one file's bytes. */
class Leitor {
  private readonly b: Uint8Array;
  /** The same bytes, for reading four at a time. */
  private readonly v: DataView;
  private readonly simples: Cache;
  private readonly comAspasDobradas: Cache;
  private readonly unidades = new Uint16Array(MAX_CURTO);
  /** Set when some field was not UTF-8. */
  invalido = false;
  /** Per column: the values found in the cache, and those that were new. */
  private readonly acertos = new Int32Array(COLUNAS_VIGIADAS);
  private readonly novos = new Int32Array(COLUNAS_VIGIADAS);

  constructor(b: Uint8Array) {
    this.b = b;
    this.v = new DataView(b.buffer, b.byteOffset, b.byteLength);
    this.simples = new Cache(b.length);
    this.comAspasDobradas = new Cache(b.length >> 4);
  }

  /** New values that were not short ASCII: the ones that cost more here than a bulk decode. */
  caros = 0;

  /** b[a, e) decoded; "" (and `invalido` set) when it is not UTF-8. */
  decodificar(a: number, e: number, ascii: boolean): string {
    const m = e - a;
    if (!ascii || m > MAX_CURTO) this.caros++;
    if (m <= MAX_CURTO) {
      if (ascii) return deBytesAscii(this.b, a, m);
      const u = this.unidades;
      const k = utf8ParaUnidades(this.b, a, e, u);
      if (k >= 0) return deUnidades(u, k);
    } else {
      const s = decodificarLongo(this.b, a, e);
      if (s !== undefined) return s;
    }
    this.invalido = true;
    return "";
  }

  /**
   * The value of b[a, e) in column `coluna`, from the cache when the same bytes were met
   * before. A column whose values are mostly new (an id, an amount) stops filling the cache
   * after a while, where it would only push the repeated values of the other columns out:
   * only one of its new values in PASSO_NOVOS is still kept, so that values that start to
   * repeat later are found again.
   */
  valor(a: number, e: number, h: number, ascii: boolean, coluna: number): string {
    const m = e - a;
    if (m > MAX_PARTILHADO) return this.decodificar(a, e, ascii);
    const visto = this.simples.procurar(this.b, this.v, a, e, h);
    if (visto !== undefined) {
      if (coluna < COLUNAS_VIGIADAS) this.acertos[coluna]++;
      return visto;
    }
    const s = this.decodificar(a, e, ascii);
    if (coluna < COLUNAS_VIGIADAS) {
      const novos = ++this.novos[coluna];
      if (novos > AMOSTRA_COLUNA && novos > this.acertos[coluna] * 4 && novos % PASSO_NOVOS !== 0)
        return s;
    }
    this.simples.guardar(this.b, a, e, h, s);
    return s;
  }

  /** The inside of a quoted section, b[a, e), with each doubled quote made one. */
  semAspasDobradas(a: number, e: number): string {
    const m = e - a;
    if (m > MAX_PARTILHADO) return this.decodificar(a, e, false).replaceAll('""', '"');
    const h = hashBytes(this.b, a, e);
    const visto = this.comAspasDobradas.procurar(this.b, this.v, a, e, h);
    if (visto !== undefined) return visto;
    const s = this.decodificar(a, e, false).replaceAll('""', '"');
    this.comAspasDobradas.guardar(this.b, a, e, h, s);
    return s;
  }
}

/**
 * Rows of the delimited text in b from `inicio` on, read exactly as the text reader reads the
 * decoded text (double-quote quoting, lenient; LF, CR or CR LF end a row); `codSep` is the
 * delimiter's byte, or -1 for none. Undefined when the bytes are not strict UTF-8, or when
 * their values make decoding the whole text first the faster way (see AMOSTRA).
 */
export function analisarDelimitadoUtf8(
  b: Uint8Array,
  inicio: number,
  codSep: number,
): string[][] | undefined {
  const n = b.length;
  const leitor = new Leitor(b);
  // The bytes that end an unquoted field, marked: one look-up per byte instead of three tests.
  const terminais = new Uint8Array(256);
  terminais[LF] = terminais[CR] = 1;
  if (codSep >= 0 && codSep < 256) terminais[codSep] = 1;
  const linhas: string[][] = [];
  // Each row starts out as wide as the one before: rows of a table mostly are, and an array
  // of the right size from the start is much cheaper than one grown cell by cell.
  let linha: string[] = [];
  let k = 0;
  let i = inicio;
  let fimAmostra = inicio + AMOSTRA;

  while (i < n) {
    let campo = "";
    let c = b[i];
    if (c === ASPA) {
      // Quoted section: up to a lone quote; a doubled quote stands for one.
      let q = i + 1;
      let dobradas = false;
      let h = 0x811c9dc5 | 0;
      let alto = 0;
      for (;;) {
        while (q < n && (c = b[q]) !== ASPA) {
          h = Math.imul(h ^ c, 0x01000193);
          alto |= c;
          q++;
        }
        if (q + 1 < n && b[q + 1] === ASPA) {
          dobradas = true;
          q += 2;
        } else break;
      }
      campo = dobradas
        ? leitor.semAspasDobradas(i + 1, q)
        : leitor.valor(i + 1, q, misturar(h, q - i - 1), alto < 0x80, k);
      i = q < n ? q + 1 : n;
      c = i < n ? b[i] : -1;
    }

    // Up to the next delimiter or line break, everything belongs to the field as it stands
    // (a quote here is an ordinary character).
    if (i < n && terminais[c] === 0) {
      const a = i;
      let h = 0x811c9dc5 | 0;
      let alto = 0;
      do {
        h = Math.imul(h ^ c, 0x01000193);
        alto |= c;
        if (++i >= n) break;
        c = b[i];
      } while (terminais[c] === 0);
      campo =
        campo === ""
          ? leitor.valor(a, i, misturar(h, i - a), alto < 0x80, k)
          : campo + leitor.decodificar(a, i, alto < 0x80);
    }
    if (leitor.invalido) return undefined;
    linha[k++] = campo;

    if (i >= n) {
      // The text ends inside this field. A lone empty field makes no row.
      if (campo !== "" || k > 1) {
        if (k !== linha.length) linha.length = k;
        linhas.push(linha);
      }
      return linhas;
    }
    i++;
    if (c === codSep) continue;
    if (i >= fimAmostra) {
      // Only one look, once the sample is read.
      if (leitor.caros * BYTES_POR_CARO > i - inicio) return undefined;
      fimAmostra = Infinity;
    }
    if (k !== linha.length) linha.length = k;
    linhas.push(linha);
    linha = new Array(k);
    k = 0;
    if (c === CR && i < n && b[i] === LF) i++;
  }
  // The text ended right after a delimiter (that last, empty field stays) or a line break.
  if (k > 0) {
    linha[k++] = "";
    if (k !== linha.length) linha.length = k;
    linhas.push(linha);
  }
  return linhas;
}
