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
import { ErroLimite, limites } from "./limites";

/** One `c` element as the workbook reader needs it. */
export interface CelulaXml {
  /** The `r` attribute, or null. */
  r: string | null;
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
  /** The same reading fed piece by piece, so a large sheet never sits whole in memory. */
  linhasPorPartes?(aoLer: (linha: LinhaXml) => void): Alimentacao;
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

const PREDEFINIDAS: Record<string, string> = { lt: "<", gt: ">", amp: "&", quot: '"', apos: "'" };

function caracterValido(c: number): boolean {
  return (
    c === 9 ||
    c === 10 ||
    c === 13 ||
    (c >= 0x20 && c <= 0xd7ff) ||
    (c >= 0xe000 && c <= 0xfffd) ||
    (c >= 0x10000 && c <= 0x10ffff)
  );
}

/** Resolves the predefined entities and character references; null on any other. */
function resolverEntidades(texto: string): string | null {
  let falhou = false;
  const resultado = texto.replace(/&([^;&]*);?/g, (todo, nome: string) => {
    if (!todo.endsWith(";")) {
      falhou = true;
      return "";
    }
    if (nome.startsWith("#")) {
      const hexa = nome[1] === "x";
      const digitos = nome.slice(hexa ? 2 : 1);
      if (!(hexa ? /^[0-9A-Fa-f]+$/ : /^[0-9]+$/).test(digitos)) {
        falhou = true;
        return "";
      }
      const codigo = parseInt(digitos, hexa ? 16 : 10);
      if (!caracterValido(codigo)) {
        falhou = true;
        return "";
      }
      return String.fromCodePoint(codigo);
    }
    const valor = PREDEFINIDAS[nome];
    if (valor === undefined) falhou = true;
    return valor ?? "";
  });
  return falhou ? null : resultado;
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
    const xml = this.pendentes.length === 0 ? this.resto : this.resto + this.pendentes.join("");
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
      const nome = xml.slice(i + 2, maior).trimEnd();
      if (pilha.length === 0 || pilha[pilha.length - 1] !== nome) return -1;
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
      let j = i + 1;
      for (; j < n; j++) {
        const c = xml.charCodeAt(j);
        if (c === 62 || c === 47 || eEspaco(c)) break;
      }
      if (j >= n) return incompleto(i);
      if (j === i + 1) return -1;
      const nome = xml.slice(i + 1, j);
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

function linhasPorPartes(aoLer: (linha: LinhaXml) => void): Alimentacao {
  const capturas = new Capturas();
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
  });
  return {
    alimentar: (pedaco) => varredor.alimentar(pedaco),
    acabar: () => varredor.acabar(),
    get terminado() {
      return varredor.terminado;
    },
  };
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
