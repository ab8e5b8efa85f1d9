// The plain form of a sheet's rows read straight from the part's UTF-8 bytes, without
// decoding the part into text first. It reads exactly the form the text reading of the plain
// form takes (see `LeitorLinhaDireta` in xml.ts), and a little less: a byte that is not ASCII
// or a carriage return in a tag, and a carriage return in a value, are left to it too. Every
// byte with a meaning in a tag is ASCII, and no byte of a multi-byte UTF-8 sequence is, so a
// value's bytes end where its text ends, and decoding them alone gives the text that decoding
// the whole part gives there (a replacement character for each broken sequence alike).
//
// A value met before is answered from a cache, by its bytes, without a new text: a column of
// repeated words, flags and small numbers costs neither the decoding nor the memory again.
import type { CelulaXml, LinhaXml } from "./xml";
import { resolverEntidades, resolverEntidadesBytes } from "./entidadesXml";
import { limites } from "./limites";
import { colunaCelulaBytes } from "./referenciaCelula";
import { Cache, deBytesAscii, misturar } from "./textoUtf8";

/** Answers of `ler` besides the end of a row: the row goes on past the bytes held... */
export const FALTA = -2;
/** ...or it is not of the plain form, and the text reading takes it. */
export const NAO_SIMPLES = -1;

/** The longest value, in bytes, made here from its character codes (longer: TextDecoder). */
const MAX_CURTO = 16;
/** The longest value, in bytes, the cache keeps. */
const MAX_GUARDADO = 64;

const TIPOS_CELULA = ["n", "s", "b", "str", "inlineStr", "e", "d"];
const TIPO_POR_LETRA: (string | undefined)[] = (() => {
  const tabela = new Array<string | undefined>(128).fill(undefined);
  for (const tipo of TIPOS_CELULA) if (tipo.length === 1) tabela[tipo.charCodeAt(0)] = tipo;
  return tabela;
})();

/** Letters, digits and the marks a plain attribute name is made of (":" for a prefix). */
function eCaracterNome(c: number): boolean {
  return (
    (c >= 97 && c <= 122) ||
    (c >= 65 && c <= 90) ||
    (c >= 48 && c <= 58) ||
    c === 95 ||
    c === 45 ||
    c === 46
  );
}

/** Whether `palavra` (ASCII) is written at b[a, e). */
function iguais(b: Uint8Array, a: number, e: number, palavra: string): boolean {
  if (e - a !== palavra.length) return false;
  for (let k = 0; k < palavra.length; k++) if (b[a + k] !== palavra.charCodeAt(k)) return false;
  return true;
}

export class LeitorLinhaBytes {
  private b: Uint8Array = new Uint8Array(0);
  /** The same bytes as a view, for the cache; made when first needed. */
  private vista: DataView | null = null;
  private n = 0;
  private p = 0;
  /** Where the value of the tag's `r` attribute lies, or -1 when it has none. */
  private inicioR = -1;
  private fimR = -1;
  private t: string | null = null;
  /** Records used again row after row, when rows are only lent. */
  private readonly linhaEmprestada: LinhaXml = { r: null, celulas: [] };
  private readonly celulasEmprestadas: CelulaXml[] = [];
  private cache: Cache | null = null;
  private descodificador: TextDecoder | null = null;

  constructor(private readonly emprestadas: boolean) {}

  /**
   * The row whose start tag begins at b[i] ("<"), read from b[i, n) with its cells handed to
   * `aoLer`, inside `profundidade` open elements: answers where it ends, FALTA when it goes on
   * past n, or NAO_SIMPLES.
   */
  ler(
    b: Uint8Array,
    i: number,
    n: number,
    profundidade: number,
    aoLer: (linha: LinhaXml) => void,
  ): number {
    if (profundidade + 4 > limites.profundidade) return NAO_SIMPLES;
    if (i + 5 > n) return FALTA;
    const depois = b[i + 4];
    if (
      b[i + 1] !== 114 /* r */ ||
      b[i + 2] !== 111 /* o */ ||
      b[i + 3] !== 119 /* w */ ||
      !(depois === 32 || depois === 62 || depois === 47)
    )
      return NAO_SIMPLES;
    if (b !== this.b) {
      this.b = b;
      this.vista = null;
    }
    this.n = n;
    this.p = i + 4;
    const vazia = this.atributos();
    if (vazia < 0) return vazia;
    const r = this.inicioR < 0 ? null : this.ascii(this.inicioR, this.fimR);
    const linha: LinhaXml = this.emprestadas ? this.linhaEmprestada : { r, celulas: [] };
    const celulas = linha.celulas;
    linha.r = r;
    celulas.length = 0;
    if (vazia === 0) {
      for (;;) {
        const menor = this.menor();
        if (menor + 6 > n) return FALTA;
        const a = b[menor + 1];
        if (a === 47 /* / */) {
          if (!iguais(b, menor + 2, menor + 6, "row>")) return NAO_SIMPLES;
          this.p = menor + 6;
          break;
        }
        const c = b[menor + 2];
        if (a !== 99 /* c */ || !(c === 32 || c === 62 || c === 47)) return NAO_SIMPLES;
        if (celulas.length >= limites.celulasLinha) return NAO_SIMPLES;
        this.p = menor + 2;
        const celula = this.celula(celulas.length);
        if (typeof celula === "number") return celula;
        celulas.push(celula);
      }
    }
    aoLer(linha);
    return this.p;
  }

  /** The next "<" from p on, or n when there is none before the end. */
  private menor(): number {
    const b = this.b;
    const n = this.n;
    let k = this.p;
    while (k < n && b[k] !== 60) k++;
    return k;
  }

  /** The cell at `posicao` in its row, from just after "<c"; or FALTA, or NAO_SIMPLES. */
  private celula(posicao: number): CelulaXml | number {
    const b = this.b;
    const n = this.n;
    const vazia = this.atributos();
    if (vazia < 0) return vazia;
    let celula: CelulaXml;
    if (this.emprestadas) {
      // Lent, a cell gives its column rather than a text of its reference.
      const lista = this.celulasEmprestadas;
      if (posicao === lista.length) lista.push({ r: null, coluna: -1, t: null, v: "", textos: "" });
      celula = lista[posicao];
      celula.coluna = this.inicioR < 0 ? -1 : colunaCelulaBytes(b, this.inicioR, this.fimR);
      celula.t = this.t;
      celula.v = "";
      celula.textos = "";
    } else {
      const r = this.inicioR < 0 ? null : this.ascii(this.inicioR, this.fimR);
      celula = { r, t: this.t, v: "", textos: "" };
    }
    if (vazia === 1) return celula;
    let v: string | null = null;
    for (;;) {
      const menor = this.menor();
      if (menor + 5 > n) return FALTA;
      const a = b[menor + 1];
      const x = b[menor + 2];
      const y = b[menor + 3];
      if (a === 47 /* / */) {
        if (x !== 99 /* c */ || y !== 62 /* > */) return NAO_SIMPLES;
        this.p = menor + 4;
        break;
      }
      if (a === 118 /* v */ && x === 62) {
        this.p = menor + 3;
        const texto = this.texto(118);
        if (typeof texto === "number") return texto;
        // Only the first value of a cell counts.
        v ??= texto;
      } else if (a === 118 && x === 47 && y === 62) {
        this.p = menor + 4;
        v ??= "";
      } else if (a === 105 /* i */ && x === 115 /* s */ && y === 62) {
        this.p = menor + 4;
        const fim = this.textosInline(celula);
        if (fim < 0) return fim;
      } else if (a === 105 && x === 115 && y === 47 && b[menor + 4] === 62) {
        this.p = menor + 5;
      } else if (a === 102 /* f */ && (x === 32 || x === 62 || x === 47)) {
        // A formula's text is not wanted: read past, unresolved.
        this.p = menor + 2;
        const vazio = this.atributos();
        if (vazio < 0) return vazio;
        if (vazio === 0) {
          const fim = this.menor();
          if (fim + 4 > n) return FALTA;
          if (!this.fechoSimples(fim, 102)) return NAO_SIMPLES;
          this.p = fim + 4;
        }
      } else {
        return NAO_SIMPLES;
      }
    }
    if (v !== null) celula.v = v;
    return celula;
  }

  /** The `t` elements of an inline string, from just after "<is>" to just after "</is>". */
  private textosInline(celula: CelulaXml): number {
    const b = this.b;
    for (;;) {
      const menor = this.menor();
      if (menor + 5 > this.n) return FALTA;
      const a = b[menor + 1];
      if (a === 47 /* / */) {
        if (!iguais(b, menor + 2, menor + 5, "is>")) return NAO_SIMPLES;
        this.p = menor + 5;
        return 0;
      }
      const x = b[menor + 2];
      if (a !== 116 /* t */ || !(x === 32 || x === 62 || x === 47)) return NAO_SIMPLES;
      this.p = menor + 2;
      const vazio = this.atributos();
      if (vazio < 0) return vazio;
      if (vazio === 0) {
        const texto = this.texto(116);
        if (typeof texto === "number") return texto;
        celula.textos += texto;
      }
    }
  }

  private fechoSimples(i: number, letra: number): boolean {
    const b = this.b;
    return b[i + 1] === 47 && b[i + 2] === letra && b[i + 3] === 62;
  }

  /**
   * Character data up to the end tag of the one-letter element `letra`, references resolved;
   * or FALTA, or NAO_SIMPLES.
   */
  private texto(letra: number): string | number {
    const b = this.b;
    const n = this.n;
    const inicio = this.p;
    let k = inicio;
    let alto = 0;
    let referencias = false;
    let h = 0x811c9dc5 | 0;
    for (; k < n; k++) {
      const c = b[k];
      if (c === 60 /* < */) break;
      // A carriage return is made a line feed in the text: the text reading does that.
      if (c === 13) return NAO_SIMPLES;
      if (c === 38 /* & */) referencias = true;
      alto |= c;
      h = Math.imul(h ^ c, 0x01000193);
    }
    if (k + 4 > n) return FALTA;
    if (k - inicio > limites.elementoXml || !this.fechoSimples(k, letra)) return NAO_SIMPLES;
    this.p = k + 4;
    return this.valor(inicio, k, misturar(h, k - inicio), alto < 0x80, referencias);
  }

  /**
   * The text of b[a, e), references resolved when it holds some, from the cache when the same
   * bytes were met before; NAO_SIMPLES for a reference that is not one.
   */
  private valor(
    a: number,
    e: number,
    h: number,
    ascii: boolean,
    referencias: boolean,
  ): string | number {
    const m = e - a;
    if (m === 0) return "";
    if (m > MAX_GUARDADO) return this.textoDe(a, e, ascii, referencias);
    // Sized by the bytes at hand: a small sheet's few values would not fill a large one, whose
    // making would then cost more than the reading.
    this.cache ??= new Cache(this.n >> 4);
    this.vista ??= new DataView(this.b.buffer, this.b.byteOffset, this.b.byteLength);
    const visto = this.cache.procurar(this.b, this.vista, a, e, h);
    if (visto !== undefined) return visto;
    const texto = this.textoDe(a, e, ascii, referencias);
    if (typeof texto === "string") this.cache.guardar(this.b, a, e, h, texto);
    return texto;
  }

  /** The text of b[a, e), references resolved when it holds some; or NAO_SIMPLES. */
  private textoDe(a: number, e: number, ascii: boolean, referencias: boolean): string | number {
    if (!referencias) return this.descodificar(a, e, ascii);
    const resolvido = ascii ? resolverEntidadesBytes(this.b, a, e) : undefined;
    if (resolvido !== undefined) return resolvido ?? NAO_SIMPLES;
    return resolverEntidades(this.descodificar(a, e, ascii)) ?? NAO_SIMPLES;
  }

  private descodificar(a: number, e: number, ascii: boolean): string {
    const m = e - a;
    if (ascii && m <= MAX_CURTO) return deBytesAscii(this.b, a, m);
    // A byte order mark inside a value is text, kept as the whole part's decoding keeps it.
    this.descodificador ??= new TextDecoder("utf-8", { ignoreBOM: true });
    return this.descodificador.decode(this.b.subarray(a, e));
  }

  /** An ASCII attribute value, b[a, e), as text. */
  private ascii(a: number, e: number): string {
    const m = e - a;
    return m <= MAX_CURTO ? deBytesAscii(this.b, a, m) : this.descodificar(a, e, true);
  }

  /**
   * The attributes of a start tag from just after its name, keeping `r` and `t` (the first of
   * each), up to just after its end: 1 for an empty element ("/>"), 0 for ">", or FALTA, or
   * NAO_SIMPLES.
   */
  private atributos(): number {
    const b = this.b;
    const n = this.n;
    let p = this.p;
    this.inicioR = -1;
    this.t = null;
    for (;;) {
      if (p + 1 >= n) return FALTA;
      let c = b[p];
      if (c === 62 /* > */) {
        this.p = p + 1;
        return 0;
      }
      if (c === 47 /* / */) {
        if (b[p + 1] !== 62) return NAO_SIMPLES;
        this.p = p + 2;
        return 1;
      }
      if (c !== 32) return NAO_SIMPLES;
      while (c === 32 && p < n) c = b[++p];
      if (p >= n) return FALTA;
      if (c === 62 || c === 47) continue;
      const inicioNome = p;
      while (p < n && eCaracterNome(c)) c = b[++p];
      if (p + 1 >= n) return FALTA;
      if (p === inicioNome || c !== 61 /* = */) return NAO_SIMPLES;
      const fimNome = p;
      const aspa = b[++p];
      if (aspa !== 34 && aspa !== 39) return NAO_SIMPLES;
      let fecho = p + 1;
      for (; fecho < n; fecho++) {
        const v = b[fecho];
        if (v === aspa) break;
        // References, literal white space and anything not ASCII take the text reading.
        if (v <= 38 ? v === 38 || v === 9 || v === 10 || v === 13 : v === 60 || v >= 0x80)
          return NAO_SIMPLES;
      }
      if (fecho >= n) return FALTA;
      if (fimNome - inicioNome === 1) {
        const letra = b[inicioNome];
        if (letra === 114 /* r */) {
          if (this.inicioR < 0) {
            this.inicioR = p + 1;
            this.fimR = fecho;
          }
        } else if (letra === 116 /* t */) this.t ??= this.tipoCelula(p + 1, fecho);
      }
      p = fecho + 1;
    }
  }

  /** A cell's type, one of a few words each handed out as one shared text. */
  private tipoCelula(a: number, e: number): string {
    const m = e - a;
    if (m === 1) {
      const tipo = TIPO_POR_LETRA[this.b[a]];
      if (tipo !== undefined) return tipo;
    } else if (m === 9 && iguais(this.b, a, e, "inlineStr")) return "inlineStr";
    else if (m === 3 && iguais(this.b, a, e, "str")) return "str";
    return this.ascii(a, e);
  }
}
