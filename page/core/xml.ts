// A small streaming XML scanner for the parts of a workbook. It yields what a document
// tree would: elements by their qualified name as written (no namespace processing),
// attributes by qualified name, text content with entities resolved and line ends
// normalised. A fault does not fail it: at the first one it stops, and whatever was read
// so far stands, as it does in a browser's tree after a parse error. Nesting that the
// workbook format never has (a row in a row, a cell in a cell, a shared string in a shared
// string, a text in a text) counts as such a fault, since reading it as a tree would
// multiply the work with every level. A sheet of a hundred thousand rows goes through it
// without building a tree. It fails only on input beyond the bounds (`ErroLimite`):
// elements nested too deep, one tag or text too long, too many cells in a row or too many
// shared strings.
import { resolverEntidades } from "./entidadesXml";
import { ErroLimite, limites } from "./limites";
import { FALTA, LeitorLinhaBytes } from "./linhaBytes";

/** One `c` element as the workbook reader needs it. */
export interface CelulaXml {
  /** The `r` attribute, or null. */
  r: string | null;
  /**
   * The column `r` names (see referenciaCelula.ts), -1 when it names none, where the reading
   * worked it out itself; a reading that lends its records may then leave `r` null.
   */
  coluna?: number;
  /** The `t` attribute, or null. */
  t: string | null;
  /** Text content of the first `v` element inside the cell; empty when there is none. */
  v: string;
  /** Text content of every `t` element inside the cell, joined in document order. */
  textos: string;
}

/** One `row` element: its `r` attribute and every `c` element inside it, in document order. */
export interface LinhaXml {
  r: string | null;
  celulas: CelulaXml[];
}

/** What the workbook reader asks of an XML parser; the scanner below is the one in use. */
export interface LeitorXml {
  /** Per `si` element, the text content of every `t` inside it, joined. */
  partilhadas(xml: string): string[];
  /** The `r:id` attribute of the first `sheet` element. */
  idPrimeiraFolha(xml: string): string | null;
  /** The `Target` of the first `Relationship` element whose `Id` is the given one. */
  alvoRelacao(xml: string, id: string): string | null;
  /** Every `row` element in document order. */
  linhas(xml: string, aoLer: (linha: LinhaXml) => void): void;
  /**
   * The same reading fed piece by piece, so a large sheet never sits whole in memory. With
   * `emprestadas`, a row and its cells are only lent to `aoLer`: the reading may use the same
   * records again for a later row, so `aoLer` must take what it needs before it returns.
   */
  linhasPorPartes?(aoLer: (linha: LinhaXml) => void, emprestadas?: boolean): Alimentacao;
  /** The shared strings fed piece by piece. */
  partilhadasPorPartes?(): AlimentacaoPartilhadas;
}

/** The scanner's side of one document: elements opening and closing, and text. */
interface Ouvinte {
  /** An element opened at depth `profundidade` (1 for the root); answering true stops the scan. */
  abrir(nome: string, etiqueta: Etiqueta, profundidade: number): boolean | void;
  /** The element at depth `profundidade` closed. */
  fechar(profundidade: number): void;
  /** Whether character data is wanted right now (skipped otherwise, unresolved). */
  querTexto(): boolean;
  texto(texto: string): void;
  /**
   * A whole element read in one go from the start tag at `i`, inside `profundidade` open
   * elements: answers where the element ends, or -1 to have it scanned tag by tag.
   */
  direto?(xml: string, i: number, profundidade: number): number;
}

/** The attributes of one start tag, read on demand. */
export class Etiqueta {
  xml = "";
  inicio = 0;
  fim = 0;

  /** The value of the attribute with this qualified name, or null. */
  atributo(nome: string): string | null {
    const xml = this.xml;
    let p = this.inicio;
    const fim = this.fim;
    while (p < fim) {
      while (p < fim && eEspaco(xml.charCodeAt(p))) p++;
      const igual = xml.indexOf("=", p);
      if (igual < 0 || igual >= fim) return null;
      let fimNome = igual;
      while (fimNome > p && eEspaco(xml.charCodeAt(fimNome - 1))) fimNome--;
      const este = fimNome - p === nome.length && xml.startsWith(nome, p);
      p = igual + 1;
      while (p < fim && eEspaco(xml.charCodeAt(p))) p++;
      const aspa = xml.charCodeAt(p);
      if (aspa !== 34 && aspa !== 39) return null;
      const fecho = xml.indexOf(aspa === 34 ? '"' : "'", p + 1);
      if (fecho < 0 || fecho >= fim) return null;
      if (este) return valorAtributo(xml, p + 1, fecho);
      p = fecho + 1;
    }
    return null;
  }
}

function eEspaco(c: number): boolean {
  return c === 32 || c === 10 || c === 9 || c === 13;
}

function valorAtributo(xml: string, inicio: number, fim: number): string {
  const bruto = xml.slice(inicio, fim);
  for (let p = inicio; p < fim; p++) {
    const c = xml.charCodeAt(p);
    if (c === 9 || c === 10 || c === 38) {
      // Literal white space becomes a space; references are resolved after it.
      const espacado = bruto.replace(/[\t\n]/g, " ");
      return espacado.includes("&") ? (resolverEntidades(espacado) ?? "") : espacado;
    }
  }
  return bruto;
}

const etiqueta = new Etiqueta();

/**
 * Scans a document handed in pieces, telling the listener. At the first fault, or once
 * the root element closes, it stops; every element still open then is closed.
 *
 * What a scan leaves unfinished at the end of the input so far (a tag, a text run) is kept
 * and scanned again with what follows. So that a long unfinished piece is not scanned over
 * and over, it is scanned again only once the input held has doubled since: the work stays
 * in proportion to the input.
 */
class Varredor {
  private readonly pilha: string[] = [];
  /** The unfinished piece the last scan ended on, line ends already normalised. */
  private resto = "";
  /** Pieces handed in since, normalised, not yet scanned. */
  private pendentes: string[] = [];
  private tamanhoPendente = 0;
  /** The length held at which the next scan is worth it. */
  private proxima = 0;
  /** A carriage return ended the last piece; it waits for the line feed that may follow. */
  private cr = false;
  private parado = false;

  constructor(private readonly ouvinte: Ouvinte) {}

  get terminado(): boolean {
    return this.parado;
  }

  /**
   * Whether everything handed in has been scanned, and the scan stands between constructs
   * inside the root: what follows may be read by other means and the scan go on after it.
   */
  get livre(): boolean {
    return (
      !this.parado &&
      !this.cr &&
      this.resto === "" &&
      this.tamanhoPendente === 0 &&
      this.pilha.length > 0
    );
  }

  /** Elements open at the point the scan stands. */
  get profundidade(): number {
    return this.pilha.length;
  }

  alimentar(pedaco: string): void {
    if (this.parado || pedaco === "") return;
    // Line ends are normalised before parsing, as XML prescribes.
    let texto = this.cr ? "\r" + pedaco : pedaco;
    this.cr = texto.endsWith("\r");
    if (this.cr) texto = texto.slice(0, -1);
    if (texto.includes("\r")) texto = texto.replace(/\r\n?/g, "\n");
    this.pendentes.push(texto);
    this.tamanhoPendente += texto.length;
    const tamanho = this.resto.length + this.tamanhoPendente;
    if (tamanho >= this.proxima || tamanho > limites.elementoXml) this.correr(false);
  }

  acabar(): void {
    if (!this.parado) {
      if (this.cr) this.pendentes.push("\n");
      this.correr(true);
    }
    this.parar();
  }

  private parar(): void {
    this.parado = true;
    this.resto = "";
    this.pendentes = [];
    this.tamanhoPendente = 0;
    for (let n = this.pilha.length; n > 0; n--) this.ouvinte.fechar(n);
    this.pilha.length = 0;
  }

  private correr(final: boolean): void {
    // Joined into one flat text: a concatenation would make the scan reach every character
    // through a pair of texts.
    if (this.resto !== "") this.pendentes.unshift(this.resto);
    const xml = this.pendentes.length === 1 ? this.pendentes[0] : this.pendentes.join("");
    this.pendentes = [];
    this.tamanhoPendente = 0;
    this.resto = "";
    let fim = -1;
    try {
      fim = percorrer(xml, this.pilha, this.ouvinte, final);
      if (fim >= 0 && xml.length - fim > limites.elementoXml)
        throw new ErroLimite("elementoXml", limites.elementoXml);
    } finally {
      if (fim < 0) this.parar();
      else {
        this.resto = xml.slice(fim);
        this.proxima = 2 * this.resto.length;
      }
    }
  }
}

function varrer(xml: string, ouvinte: Ouvinte): void {
  const varredor = new Varredor(ouvinte);
  varredor.alimentar(xml);
  varredor.acabar();
}

/**
 * The scan proper over one piece. Answers where the unfinished construct at the end of
 * the piece begins (the piece's length when there is none), or -1 to stop.
 */
function percorrer(xml: string, pilha: string[], ouvinte: Ouvinte, final: boolean): number {
  const n = xml.length;
  const incompleto = (i: number) => (final ? -1 : i);
  let i = 0;
  while (i < n) {
    const menor = xml.indexOf("<", i);
    // A text run may go on in the next piece: it waits for it when its text is wanted (or
    // must be checked, outside the root), and is passed over at once otherwise.
    if (menor < 0 && !final && (pilha.length === 0 || ouvinte.querTexto())) return i;
    const fimTexto = menor < 0 ? n : menor;
    if (fimTexto > i) {
      if (pilha.length === 0) {
        if (xml.slice(i, fimTexto).trim() !== "") return -1;
      } else if (ouvinte.querTexto()) {
        const bruto = xml.slice(i, fimTexto);
        const texto = bruto.includes("&") ? resolverEntidades(bruto) : bruto;
        if (texto === null) return -1;
        ouvinte.texto(texto);
      }
    }
    if (menor < 0) return n;
    i = menor;
    const seguinte = xml.charCodeAt(i + 1);
    if (seguinte === 47 /* / */) {
      const maior = xml.indexOf(">", i + 2);
      if (maior < 0) return incompleto(i);
      if (pilha.length === 0 || !fechaCom(xml, i + 2, maior, pilha[pilha.length - 1])) return -1;
      ouvinte.fechar(pilha.length);
      pilha.pop();
      if (pilha.length === 0) return -1;
      i = maior + 1;
    } else if (seguinte === 33 /* ! */) {
      if (!final && n - i < 9) return i;
      if (xml.startsWith("<!--", i)) {
        const fim = xml.indexOf("-->", i + 4);
        if (fim < 0) return incompleto(i);
        i = fim + 3;
      } else if (xml.startsWith("<![CDATA[", i)) {
        if (pilha.length === 0) return -1;
        const fim = xml.indexOf("]]>", i + 9);
        if (fim < 0) return incompleto(i);
        if (ouvinte.querTexto()) ouvinte.texto(xml.slice(i + 9, fim));
        i = fim + 3;
      } else if (pilha.length === 0 && xml.startsWith("<!DOCTYPE", i)) {
        const fim = fimDoctype(xml, i + 9);
        if (fim < 0) return incompleto(i);
        i = fim + 1;
      } else {
        return -1;
      }
    } else if (seguinte === 63 /* ? */) {
      const fim = xml.indexOf("?>", i + 2);
      if (fim < 0) return incompleto(i);
      i = fim + 2;
    } else {
      if (ouvinte.direto !== undefined && pilha.length > 0) {
        const depois = ouvinte.direto(xml, i, pilha.length);
        if (depois >= 0) {
          i = depois;
          continue;
        }
      }
      let j = i + 1;
      for (; j < n; j++) {
        const c = xml.charCodeAt(j);
        if (c === 62 || c === 47 || eEspaco(c)) break;
      }
      if (j >= n) return incompleto(i);
      if (j === i + 1) return -1;
      const nome = nomeEtiqueta(xml, i + 1, j);
      let k = j;
      let vazio = false;
      for (;;) {
        if (k >= n) return incompleto(i);
        const c = xml.charCodeAt(k);
        if (c === 62 /* > */) break;
        if (c === 47 /* / */ && k + 1 < n && xml.charCodeAt(k + 1) === 62) {
          vazio = true;
          break;
        }
        if (c === 34 || c === 39) {
          const fecho = xml.indexOf(c === 34 ? '"' : "'", k + 1);
          if (fecho < 0) return incompleto(i);
          k = fecho + 1;
        } else {
          k++;
        }
      }
      etiqueta.xml = xml;
      etiqueta.inicio = j;
      etiqueta.fim = k;
      if (pilha.length >= limites.profundidade)
        throw new ErroLimite("profundidade", limites.profundidade);
      pilha.push(nome);
      if (ouvinte.abrir(nome, etiqueta, pilha.length)) return -1;
      i = k + (vazio ? 2 : 1);
      if (vazio) {
        ouvinte.fechar(pilha.length);
        pilha.pop();
        if (pilha.length === 0) return -1;
      }
    }
  }
  return n;
}

/** Whether the end tag's text `xml[inicio, fim)`, white space at its end dropped, is `nome`. */
function fechaCom(xml: string, inicio: number, fim: number, nome: string): boolean {
  // The usual end tag, the name alone and ending in a plain ASCII character, is compared in
  // place; anything else as a trimmed copy, as it always was.
  const ultimo = nome.charCodeAt(nome.length - 1);
  if (fim - inicio === nome.length && ultimo > 32 && ultimo < 127)
    return xml.startsWith(nome, inicio);
  return xml.slice(inicio, fim).trimEnd() === nome;
}

// The names a workbook's parts repeat on every row, cell and value: handed out as one shared
// text each instead of a new one per tag.
const NOMES_FREQUENTES = ["c", "v", "t", "is", "si", "r", "f", "row", "rPr"];

function nomeEtiqueta(xml: string, inicio: number, fim: number): string {
  if (fim - inicio <= 3) {
    for (const nome of NOMES_FREQUENTES)
      if (nome.length === fim - inicio && xml.startsWith(nome, inicio)) return nome;
  }
  return xml.slice(inicio, fim);
}

/** The position of the ">" that ends a document type declaration, or -1. */
function fimDoctype(xml: string, p: number): number {
  let aspa = 0;
  let colchetes = 0;
  for (; p < xml.length; p++) {
    const c = xml.charCodeAt(p);
    if (aspa) {
      if (c === aspa) aspa = 0;
    } else if (c === 34 || c === 39) aspa = c;
    else if (c === 91) colchetes++;
    else if (c === 93) colchetes--;
    else if (c === 62 && colchetes <= 0) return p;
  }
  return -1;
}

/** Text gathered for one element while it is open, at its depth. */
interface Captura {
  texto: string;
  profundidade: number;
}

/** Captures open for text; closing an element ends the ones it opened. */
class Capturas {
  abertas: Captura[] = [];

  nova(profundidade: number): Captura {
    const captura = { texto: "", profundidade };
    this.abertas.push(captura);
    return captura;
  }

  fechar(profundidade: number): void {
    const abertas = this.abertas;
    while (abertas.length > 0 && abertas[abertas.length - 1].profundidade >= profundidade)
      abertas.pop();
  }

  texto(texto: string): void {
    for (const captura of this.abertas) {
      captura.texto += texto;
      if (captura.texto.length > limites.elementoXml)
        throw new ErroLimite("elementoXml", limites.elementoXml);
    }
  }
}

interface SiAberto {
  partes: Captura[];
  profundidade: number;
}

interface CelulaAberta {
  r: string | null;
  t: string | null;
  v: Captura | null;
  textos: Captura[] | null;
  profundidade: number;
}

interface LinhaAberta {
  r: string | null;
  celulas: CelulaAberta[];
  profundidade: number;
}

function partilhadas(xml: string): string[] {
  const alimentacao = partilhadasPorPartes();
  alimentacao.alimentar(xml);
  alimentacao.acabar();
  return alimentacao.resultado();
}

function partilhadasPorPartes(): AlimentacaoPartilhadas {
  const capturas = new Capturas();
  const todos: SiAberto[] = [];
  // A shared string or a text inside another is not in the format: the reading stops there.
  let aberto: SiAberto | null = null;
  const varredor = new Varredor({
    abrir(nome, _e, profundidade) {
      if (nome === "si") {
        if (aberto !== null) return true;
        if (todos.length >= limites.partilhadas)
          throw new ErroLimite("partilhadas", limites.partilhadas);
        aberto = { partes: [], profundidade };
        todos.push(aberto);
      } else if (nome === "t" && aberto !== null) {
        if (capturas.abertas.length > 0) return true;
        aberto.partes.push(capturas.nova(profundidade));
      }
    },
    fechar(profundidade) {
      capturas.fechar(profundidade);
      if (aberto !== null && aberto.profundidade >= profundidade) aberto = null;
    },
    querTexto: () => capturas.abertas.length > 0,
    texto: (texto) => capturas.texto(texto),
  });
  return {
    alimentar: (pedaco) => varredor.alimentar(pedaco),
    acabar: () => varredor.acabar(),
    get terminado() {
      return varredor.terminado;
    },
    resultado: () =>
      todos.map((si) =>
        si.partes.length === 1 ? si.partes[0].texto : si.partes.map((p) => p.texto).join(""),
      ),
  };
}

function primeiroAtributo(
  xml: string,
  elemento: string,
  atributo: string,
  filtro?: (e: Etiqueta) => boolean,
): string | null {
  let valor: string | null = null;
  varrer(xml, {
    abrir(nome, e) {
      if (nome !== elemento || (filtro && !filtro(e))) return false;
      valor = e.atributo(atributo);
      return true;
    },
    fechar() {},
    querTexto: () => false,
    texto() {},
  });
  return valor;
}

/** A document fed piece by piece. */
export interface Alimentacao {
  alimentar(pedaco: string): void;
  /**
   * The same document fed as pieces of its UTF-8 bytes instead of text (the one or the other
   * for a whole document), cut anywhere; the bytes are not kept once the call returns.
   */
  alimentarBytes?(pedaco: Uint8Array): void;
  acabar(): void;
  /** True once the scan has stopped (the root closed, or a fault): more input changes nothing. */
  readonly terminado?: boolean;
}

/** The shared strings fed piece by piece; `resultado` once it is fed whole. */
export interface AlimentacaoPartilhadas extends Alimentacao {
  resultado(): string[];
}

function linhas(xml: string, aoLer: (linha: LinhaXml) => void): void {
  const alimentacao = linhasPorPartes(aoLer);
  alimentacao.alimentar(xml);
  alimentacao.acabar();
}

/**
 * The plain form of a row that spreadsheet programs write, read without the tag-by-tag scan:
 * cells of values, inline strings and formulas, single spaces between attributes, no entity
 * in an attribute, no comment, no section, no other element. Anything else, a row that goes on
 * past the end of the input so far, and a row near a bound are left to the scan (-1), which
 * reads the same form to the same result, only slower.
 */
class LeitorLinhaDireta {
  private xml = "";
  private p = 0;
  private r: string | null = null;
  private t: string | null = null;
  /** Records used again row after row, when rows are only lent. */
  private readonly linhaEmprestada: LinhaXml = { r: null, celulas: [] };
  private readonly celulasEmprestadas: CelulaXml[] = [];

  constructor(private readonly emprestadas: boolean) {}

  /** Where the row starting at `i` ends, with its cells handed to `aoLer`; or -1. */
  ler(xml: string, i: number, profundidade: number, aoLer: (linha: LinhaXml) => void): number {
    if (profundidade + 4 > limites.profundidade || !comecaEtiqueta(xml, i, "row")) return -1;
    this.xml = xml;
    this.p = i + 4;
    const vazia = this.atributos();
    if (vazia === null) return -1;
    const r = this.r;
    const linha = this.emprestadas ? this.linhaEmprestada : { r, celulas: [] };
    const celulas = linha.celulas;
    linha.r = r;
    celulas.length = 0;
    if (!vazia) {
      for (;;) {
        const menor = xml.indexOf("<", this.p);
        if (menor < 0) return -1;
        const a = xml.charCodeAt(menor + 1);
        if (a === 47 /* / */) {
          if (!xml.startsWith("row>", menor + 2)) return -1;
          this.p = menor + 6;
          break;
        }
        const b = xml.charCodeAt(menor + 2);
        if (a !== 99 /* c */ || !(b === 32 || b === 62 || b === 47)) return -1;
        if (celulas.length >= limites.celulasLinha) return -1;
        this.p = menor + 2;
        const celula = this.celula(celulas.length);
        if (celula === null) return -1;
        celulas.push(celula);
      }
    }
    aoLer(linha);
    return this.p;
  }

  /** The cell at `posicao` in its row, from just after "<c"; null when not of the plain form. */
  private celula(posicao: number): CelulaXml | null {
    const xml = this.xml;
    const vazia = this.atributos();
    if (vazia === null) return null;
    let celula: CelulaXml;
    if (this.emprestadas) {
      const lista = this.celulasEmprestadas;
      if (posicao === lista.length) lista.push({ r: null, t: null, v: "", textos: "" });
      celula = lista[posicao];
      celula.r = this.r;
      celula.t = this.t;
      celula.v = "";
      celula.textos = "";
    } else {
      celula = { r: this.r, t: this.t, v: "", textos: "" };
    }
    if (vazia) return celula;
    let v: string | null = null;
    for (;;) {
      const menor = xml.indexOf("<", this.p);
      if (menor < 0) return null;
      const a = xml.charCodeAt(menor + 1);
      const b = xml.charCodeAt(menor + 2);
      const c = xml.charCodeAt(menor + 3);
      if (a === 47 /* / */) {
        if (b !== 99 /* c */ || c !== 62 /* > */) return null;
        this.p = menor + 4;
        break;
      }
      if (a === 118 /* v */ && b === 62) {
        this.p = menor + 3;
        const texto = this.texto(118);
        if (texto === null) return null;
        // Only the first value of a cell counts.
        v ??= texto;
      } else if (a === 118 && b === 47 && c === 62) {
        this.p = menor + 4;
        v ??= "";
      } else if (a === 105 /* i */ && b === 115 /* s */ && c === 62) {
        this.p = menor + 4;
        if (!this.textosInline(celula)) return null;
      } else if (a === 105 && b === 115 && c === 47 && xml.charCodeAt(menor + 4) === 62) {
        this.p = menor + 5;
      } else if (a === 102 /* f */ && (b === 32 || b === 62 || b === 47)) {
        // A formula's text is not wanted: read past, unresolved.
        this.p = menor + 2;
        const vazio = this.atributos();
        if (vazio === null) return null;
        if (!vazio) {
          const fim = xml.indexOf("<", this.p);
          if (fim < 0 || !fechoSimples(xml, fim, 102)) return null;
          this.p = fim + 4;
        }
      } else {
        return null;
      }
    }
    if (v !== null) celula.v = v;
    return celula;
  }

  /** The `t` elements of an inline string, from just after "<is>" to just after "</is>". */
  private textosInline(celula: CelulaXml): boolean {
    const xml = this.xml;
    for (;;) {
      const menor = xml.indexOf("<", this.p);
      if (menor < 0) return false;
      const a = xml.charCodeAt(menor + 1);
      if (a === 47 /* / */) {
        if (!xml.startsWith("is>", menor + 2)) return false;
        this.p = menor + 5;
        return true;
      }
      const b = xml.charCodeAt(menor + 2);
      if (a !== 116 /* t */ || !(b === 32 || b === 62 || b === 47)) return false;
      this.p = menor + 2;
      const vazio = this.atributos();
      if (vazio === null) return false;
      if (!vazio) {
        const texto = this.texto(116);
        if (texto === null) return false;
        celula.textos += texto;
      }
    }
  }

  /**
   * Character data up to the end tag of the one-letter element `letra`, references resolved;
   * null when not plain.
   */
  private texto(letra: number): string | null {
    const xml = this.xml;
    const menor = xml.indexOf("<", this.p);
    if (menor < 0 || menor - this.p > limites.elementoXml || !fechoSimples(xml, menor, letra))
      return null;
    const bruto = xml.slice(this.p, menor);
    this.p = menor + 4;
    return bruto.includes("&") ? resolverEntidades(bruto) : bruto;
  }

  /**
   * The attributes of a start tag from just after its name, keeping `r` and `t` (the first of
   * each), up to just after its end: true for an empty element ("/>"), false for ">", null
   * when the tag is not of the plain form.
   */
  private atributos(): boolean | null {
    const xml = this.xml;
    let p = this.p;
    this.r = null;
    this.t = null;
    for (;;) {
      let c = xml.charCodeAt(p);
      if (c === 62 /* > */) {
        this.p = p + 1;
        return false;
      }
      if (c === 47 /* / */) {
        if (xml.charCodeAt(p + 1) !== 62) return null;
        this.p = p + 2;
        return true;
      }
      if (c !== 32) return null;
      while (c === 32) c = xml.charCodeAt(++p);
      if (c === 62 || c === 47) continue;
      const inicioNome = p;
      while (eCaracterNome(c)) c = xml.charCodeAt(++p);
      if (p === inicioNome || c !== 61 /* = */) return null;
      const fimNome = p;
      const aspa = xml.charCodeAt(++p);
      if (aspa !== 34 && aspa !== 39) return null;
      const fecho = xml.indexOf(aspa === 34 ? '"' : "'", p + 1);
      if (fecho < 0) return null;
      for (let k = p + 1; k < fecho; k++) {
        const v = xml.charCodeAt(k);
        // References and literal white space in a value take the scan's own reading.
        if (v <= 38 ? v === 38 || v === 9 || v === 10 : v === 60) return null;
      }
      if (fimNome - inicioNome === 1) {
        const letra = xml.charCodeAt(inicioNome);
        if (letra === 114 /* r */) this.r ??= xml.slice(p + 1, fecho);
        else if (letra === 116 /* t */) this.t ??= tipoCelula(xml, p + 1, fecho);
      }
      p = fecho + 1;
    }
  }
}

// A cell's type is one of a few words: each handed out as one shared text.
const TIPOS_CELULA = ["n", "s", "b", "str", "inlineStr", "e", "d"];
const TIPO_POR_LETRA: (string | undefined)[] = (() => {
  const tabela = new Array<string | undefined>(128).fill(undefined);
  for (const tipo of TIPOS_CELULA) if (tipo.length === 1) tabela[tipo.charCodeAt(0)] = tipo;
  return tabela;
})();

function tipoCelula(xml: string, inicio: number, fim: number): string {
  // Told apart by length and first letter before any comparison: this runs on every cell.
  const n = fim - inicio;
  if (n === 1) {
    const c = xml.charCodeAt(inicio);
    const tipo = c < 128 ? TIPO_POR_LETRA[c] : undefined;
    if (tipo !== undefined) return tipo;
  } else if (n === 9 || n === 3) {
    const tipo = n === 9 ? "inlineStr" : "str";
    let k = 0;
    while (k < n && xml.charCodeAt(inicio + k) === tipo.charCodeAt(k)) k++;
    if (k === n) return tipo;
  }
  return xml.slice(inicio, fim);
}

/** Whether the end tag of the one-letter element `letra` ("</v>") begins at `i`. */
function fechoSimples(xml: string, i: number, letra: number): boolean {
  return (
    xml.charCodeAt(i + 1) === 47 && xml.charCodeAt(i + 2) === letra && xml.charCodeAt(i + 3) === 62
  );
}

/** Whether a start tag of the element `nome` begins at `i` (its name ends there). */
function comecaEtiqueta(xml: string, i: number, nome: string): boolean {
  if (!xml.startsWith(nome, i + 1)) return false;
  const c = xml.charCodeAt(i + 1 + nome.length);
  return c === 32 || c === 62 || c === 47;
}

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

function linhasPorPartes(aoLer: (linha: LinhaXml) => void, emprestadas = false): Alimentacao {
  const capturas = new Capturas();
  const direta = new LeitorLinhaDireta(emprestadas);
  // A row in a row, a cell in a cell, a value in a value or a text in a text is not in the
  // format: the reading stops there. So at most one of each is open at a time.
  let linha: LinhaAberta | null = null;
  let celula: CelulaAberta | null = null;
  // Depth of the value and of the text open inside the cell; 0 when none is.
  let valorAberto = 0;
  let textoAberto = 0;
  const entregar = (aberta: LinhaAberta) => {
    const celulas: CelulaXml[] = new Array(aberta.celulas.length);
    for (let i = 0; i < celulas.length; i++) {
      const c = aberta.celulas[i];
      const textos = c.textos === null ? "" : c.textos.map((p) => p.texto).join("");
      celulas[i] = { r: c.r, t: c.t, v: c.v === null ? "" : c.v.texto, textos };
    }
    aoLer({ r: aberta.r, celulas });
  };
  const varredor = new Varredor({
    abrir(nome, e, profundidade) {
      if (nome === "c") {
        if (linha === null) return;
        if (celula !== null) return true;
        if (linha.celulas.length >= limites.celulasLinha)
          throw new ErroLimite("celulasLinha", limites.celulasLinha);
        celula = { r: e.atributo("r"), t: e.atributo("t"), v: null, textos: null, profundidade };
        linha.celulas.push(celula);
      } else if (nome === "v") {
        if (celula === null) return;
        if (valorAberto > 0) return true;
        valorAberto = profundidade;
        // Only the first value of a cell counts; a later one is read past.
        const captura = capturas.nova(profundidade);
        if (celula.v === null) celula.v = captura;
      } else if (nome === "row") {
        if (linha !== null) return true;
        linha = { r: e.atributo("r"), celulas: [], profundidade };
      } else if (nome === "t") {
        if (celula === null) return;
        if (textoAberto > 0) return true;
        textoAberto = profundidade;
        (celula.textos ??= []).push(capturas.nova(profundidade));
      }
    },
    fechar(profundidade) {
      if (capturas.abertas.length > 0) capturas.fechar(profundidade);
      if (valorAberto >= profundidade) valorAberto = 0;
      if (textoAberto >= profundidade) textoAberto = 0;
      if (celula !== null && celula.profundidade >= profundidade) celula = null;
      if (linha !== null && linha.profundidade >= profundidade) {
        const fechada: LinhaAberta = linha;
        linha = null;
        entregar(fechada);
      }
    },
    querTexto: () => capturas.abertas.length > 0,
    texto: (texto) => capturas.texto(texto),
    direto: (xml, i, profundidade) =>
      linha === null ? direta.ler(xml, i, profundidade, aoLer) : -1,
  });
  // Fed bytes, the rows of the plain form are read from them directly whenever the scan stands
  // between rows; everything else is decoded and scanned as text, up to the end of its row
  // or of the bytes held, after which the direct reading takes over again if it can.
  const diretaBytes = new LeitorLinhaBytes(emprestadas);
  let descodificador: TextDecoder | null = null;
  // The decoder holds no unfinished sequence: the last byte it was given was ASCII.
  let descodificadorLimpo = true;
  // The start of a plain row the last bytes ended inside, held with what followed until it is
  // read again: only once the bytes held have doubled, so that a row over many small pieces
  // is not read again piece after piece.
  let guardados: Uint8Array | null = null;
  let tamanhoGuardado = 0;
  let lerCom = 0;
  const comoTexto = (bytes: Uint8Array, final: boolean) => {
    descodificador ??= new TextDecoder("utf-8");
    varredor.alimentar(descodificador.decode(bytes, { stream: !final }));
    descodificadorLimpo = final || bytes.length === 0 || bytes[bytes.length - 1] < 0x80;
  };
  const alimentarBytes = (pedaco: Uint8Array) => {
    if (varredor.terminado || pedaco.length === 0) return;
    let b = pedaco;
    if (guardados !== null) {
      const tamanho = tamanhoGuardado + pedaco.length;
      if (tamanho > guardados.length) {
        const maior = new Uint8Array(Math.max(tamanho, 2 * guardados.length));
        maior.set(guardados.subarray(0, tamanhoGuardado));
        guardados = maior;
      }
      guardados.set(pedaco, tamanhoGuardado);
      tamanhoGuardado = tamanho;
      if (tamanho < lerCom) return;
      b = guardados.subarray(0, tamanho);
      guardados = null;
    }
    const n = b.length;
    let i = 0;
    while (i < n && !varredor.terminado) {
      if (descodificadorLimpo && linha === null && varredor.livre) {
        const profundidade = varredor.profundidade;
        let fim: number;
        for (;;) {
          // Text between rows is passed over, as the scan passes it over there.
          while (i < n && b[i] !== 60) i++;
          if (i >= n) return;
          fim = diretaBytes.ler(b, i, n, profundidade, aoLer);
          if (fim < 0) break;
          i = fim;
        }
        // A row too long to be held is left to the scan.
        if (fim === FALTA && n - i <= MAXIMO_GUARDADO) {
          tamanhoGuardado = n - i;
          lerCom = 2 * tamanhoGuardado;
          guardados = new Uint8Array(tamanhoGuardado + Math.max(tamanhoGuardado, pedaco.length));
          guardados.set(b.subarray(i));
          return;
        }
      }
      const fim = fimDaLinha(b, i, n);
      comoTexto(b.subarray(i, fim), false);
      i = fim;
    }
  };
  return {
    alimentar: (pedaco) => varredor.alimentar(pedaco),
    alimentarBytes,
    acabar: () => {
      if (guardados !== null) comoTexto(guardados.subarray(0, tamanhoGuardado), false);
      guardados = null;
      if (descodificador !== null) comoTexto(new Uint8Array(0), true);
      varredor.acabar();
    },
    get terminado() {
      return varredor.terminado;
    },
  };
}

/** The most bytes of an unfinished row held over to the next piece. */
const MAXIMO_GUARDADO = 256 * 1024;

/** Just past the next "</row>" from `i` in b[0, n), or n when there is none. */
function fimDaLinha(b: Uint8Array, i: number, n: number): number {
  for (let k = i; k + 6 <= n; k++) {
    if (
      b[k] === 60 &&
      b[k + 1] === 47 &&
      b[k + 2] === 114 &&
      b[k + 3] === 111 &&
      b[k + 4] === 119 &&
      b[k + 5] === 62
    )
      return k + 6;
  }
  return n;
}

/** The streaming reader of workbook parts. */
export const leitorXmlVarrimento: LeitorXml = {
  partilhadas,
  idPrimeiraFolha: (xml) => primeiroAtributo(xml, "sheet", "r:id"),
  alvoRelacao: (xml, id) =>
    primeiroAtributo(xml, "Relationship", "Target", (e) => e.atributo("Id") === id),
  linhas,
  linhasPorPartes,
  partilhadasPorPartes,
};
