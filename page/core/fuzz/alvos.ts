// Fuzz targets of the page's readers: for each, inputs grown from a seed corpus by mutation,
// and the checks every input must pass. No failure but the defined ones (a refusal by a
// bound, the archive reader's own errors), output within the bounds, and the invariants of
// a raw table or grid. The runner (`correr`) works the same in Node and in Chromium.
import fc from "fast-check";
import {
  criarGrelha,
  grelhaDeFicheiros,
  type ItemFicheiro,
  type TextosGrelha,
} from "../construcao";
import { lerTabelaHtml } from "../html";
import { lerXlsx } from "../importacao";
import { eErroLimite, limites } from "../limites";
import { decodificarTexto, lerFicheiroTexto, lerTexto } from "../texto";
import type { Grelha, TabelaBruta } from "../tipos";
import { leitorXmlVarrimento, type LinhaXml } from "../xml";
import { escreverZip, lerZip } from "../zip";

/** One target: how inputs are made, how one is checked, and how it is kept on disk. */
export interface Alvo<T> {
  nome: string;
  entrada: fc.Arbitrary<T>;
  verificar(entrada: T): void | Promise<void>;
  /** The input as the bytes of its reproducer file, and back. */
  guardar(entrada: T): Uint8Array;
  ler(bytes: Uint8Array): T;
}

const utf8 = new TextEncoder();
const deUtf8 = new TextDecoder();

/** A failure that breaks the checks of a target. */
export class Achado extends Error {
  override readonly name = "Achado";
}

function exigir(condicao: boolean, mensagem: string): asserts condicao {
  if (!condicao) throw new Achado(mensagem);
}

/** Runs a reading; a refusal by a bound is a fine outcome and answers undefined. */
async function tolerarLimites<T>(f: () => T | Promise<T>): Promise<T | undefined> {
  try {
    return await f();
  } catch (e) {
    if (eErroLimite(e)) return undefined;
    throw e;
  }
}

/**
 * The failures an archive may fail with: no end record ("zip"), a record past the end of
 * the input, the decompressor's own errors, a refusal by a bound.
 */
function falhaDeArquivo(e: unknown): boolean {
  if (eErroLimite(e)) return true;
  if (!(e instanceof Error)) return false;
  if (e.message === "zip") return true;
  if (e instanceof RangeError) return e.message.includes("outside the bounds");
  // Chromium's decompressor fails with a TypeError, Node's with zlib's coded errors.
  const codigo = (e as { code?: unknown }).code;
  return e instanceof TypeError || (typeof codigo === "string" && codigo.startsWith("Z_"));
}

async function tolerarArquivo<T>(f: () => T | Promise<T>): Promise<T | undefined> {
  try {
    return await f();
  } catch (e) {
    if (falhaDeArquivo(e)) return undefined;
    throw e;
  }
}

/** The invariants of a raw table: rows of one width, no trailing empty row, within bounds. */
export function verificarTabela(t: TabelaBruta): number {
  exigir(Array.isArray(t.linhas), "linhas is not a list");
  // With a header row recognised and every other row gone, the titles alone give the width.
  const largura = t.linhas[0]?.length ?? t.titulos?.length ?? 0;
  for (const linha of t.linhas) {
    exigir(linha.length === largura, "rows of different widths");
    for (const c of linha) exigir(typeof c === "string", "a cell that is not a text");
  }
  const ultima = t.linhas[t.linhas.length - 1];
  exigir(ultima === undefined || ultima.some((c) => c !== ""), "a trailing empty row");
  exigir(t.linhas.length * largura <= limites.celulas, "a table past the cell bound");
  if (t.titulos !== undefined) {
    exigir(t.titulos.length === largura, "titles of another width than the rows");
    for (const c of t.titulos) exigir(typeof c === "string", "a title that is not a text");
  }
  return largura;
}

function verificarGrelha(g: Grelha, linhas: number): void {
  const largura = g.colunas.length;
  exigir(g.linhas.length === linhas, "rows lost or added");
  g.colunas.forEach((c, n) => {
    exigir(c.chave === String(n) || g.colunas.length === 9, "column keys out of order");
    exigir(typeof c.titulo === "string" && c.titulo !== "", "an empty column title");
  });
  for (const l of g.linhas) {
    exigir(l.length === largura, "a grid row of another width than the columns");
    for (const c of l) exigir(typeof c === "string", "a grid cell that is not a text");
  }
}

// ---- Mutation ----

/** One change to a text: insert a token, cut a range, repeat a range, splice in a seed. */
type Mudanca =
  | { k: "inserir"; onde: number; token: string }
  | { k: "cortar"; onde: number; quanto: number }
  | { k: "repetir"; onde: number; quanto: number; vezes: number }
  | { k: "enxertar"; onde: number; semente: number; de: number; quanto: number };

function mudanca(tokens: fc.Arbitrary<string>): fc.Arbitrary<Mudanca> {
  const onde = fc.nat();
  return fc.oneof(
    {
      weight: 4,
      arbitrary: fc.record({ k: fc.constant("inserir" as const), onde, token: tokens }),
    },
    {
      weight: 2,
      arbitrary: fc.record({ k: fc.constant("cortar" as const), onde, quanto: fc.nat(64) }),
    },
    {
      weight: 1,
      arbitrary: fc.record({
        k: fc.constant("repetir" as const),
        onde,
        quanto: fc.integer({ min: 1, max: 40 }),
        vezes: fc.integer({ min: 2, max: 300 }),
      }),
    },
    {
      weight: 1,
      arbitrary: fc.record({
        k: fc.constant("enxertar" as const),
        onde,
        semente: fc.nat(),
        de: fc.nat(),
        quanto: fc.nat(200),
      }),
    },
  );
}

function aplicar(texto: string, mudancas: readonly Mudanca[], sementes: readonly string[]): string {
  let t = texto;
  for (const m of mudancas) {
    const p = t.length === 0 ? 0 : m.onde % (t.length + 1);
    if (m.k === "inserir") t = t.slice(0, p) + m.token + t.slice(p);
    else if (m.k === "cortar") t = t.slice(0, p) + t.slice(p + m.quanto);
    else if (m.k === "repetir")
      t = t.slice(0, p) + t.slice(p, p + m.quanto).repeat(m.vezes) + t.slice(p);
    else {
      const s = sementes[m.semente % sementes.length] ?? "";
      const de = s.length === 0 ? 0 : m.de % s.length;
      t = t.slice(0, p) + s.slice(de, de + m.quanto) + t.slice(p);
    }
  }
  return t;
}

/** Texts grown from the seeds by a few changes, with now and then a text made from scratch. */
export function textoMutado(
  sementes: readonly string[],
  tokens: fc.Arbitrary<string>,
): fc.Arbitrary<string> {
  const lista = sementes.length > 0 ? sementes : [""];
  const mutado = fc
    .record({
      semente: fc.nat({ max: lista.length - 1 }),
      mudancas: fc.array(mudanca(tokens), { maxLength: 8 }),
    })
    .map(({ semente, mudancas }) => aplicar(lista[semente], mudancas, lista));
  const livre = fc
    .array(fc.oneof(tokens, fc.string({ unit: "binary", maxLength: 8 })), {
      maxLength: 60,
    })
    .map((partes) => partes.join(""));
  return fc.oneof({ weight: 5, arbitrary: mutado }, { weight: 1, arbitrary: livre });
}

// ---- Targets ----

const TOKENS_TEXTO = fc.constantFrom(
  '"',
  '""',
  ",",
  ";",
  "\t",
  "|",
  "\r",
  "\n",
  "\r\n",
  " ",
  "\ufeff",
  "\u00e9",
  "\ud83d",
  "😀",
  "\u0000",
  '"a,b"',
  "\t\t\t",
  ";;;;",
  ",,,,,,,,",
);

/** CSV, TSV and plain text: as file bytes and as clipboard text. */
export function alvoTexto(sementes: readonly Uint8Array[]): Alvo<Uint8Array> {
  const textos = sementes.map((s) => decodificarTexto(s));
  const bruto = fc.uint8Array({ maxLength: 200 });
  return {
    nome: "texto",
    entrada: fc.oneof(
      { weight: 6, arbitrary: textoMutado(textos, TOKENS_TEXTO).map((t) => utf8.encode(t)) },
      // Bytes that are not UTF-8 take the windows-1252 path.
      { weight: 1, arbitrary: bruto },
    ),
    async verificar(bytes) {
      const texto = decodificarTexto(bytes);
      const ficheiro = await tolerarLimites(() => lerFicheiroTexto(bytes, "f.csv"));
      if (ficheiro) {
        verificarTabela(ficheiro);
        exigir(ficheiro.nome === "f.csv", "the file name is lost");
        let caracteres = 0;
        for (const l of ficheiro.linhas) for (const c of l) caracteres += c.length;
        exigir(caracteres <= texto.length, "cells hold more text than the file");
      }
      const colado = await tolerarLimites(() => lerTexto(texto));
      if (colado) verificarTabela(colado);
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

const TOKENS_HTML = fc.constantFrom(
  "<table>",
  "</table>",
  "<tr>",
  "</tr>",
  "<td>",
  "</td>",
  "<th>",
  "</th>",
  "<tbody>",
  "<thead>",
  '<td colspan="50">',
  "<td colspan=3>",
  '<th colspan="2.5">',
  "<br>",
  "&nbsp;",
  "&#160;",
  "&amp;",
  "<!--",
  "-->",
  "<p>",
  "</p>",
  "<svg><table><tr><td>",
  "</svg>",
  "<template><tr><td>",
  "</template>",
  "<caption>",
  "<script>",
  "</script>",
  "<style>",
  "<select><option>",
  " ",
  "\u3000",
  "\n",
  "x",
  "<TABLE><TR><TD>",
  "<col span=3>",
);

/** The first table of clipboard HTML, parsed by the engine. */
export function alvoHtml(sementes: readonly string[]): Alvo<string> {
  return {
    nome: "html",
    entrada: textoMutado(sementes, TOKENS_HTML),
    async verificar(html) {
      for (const texto of [undefined, ""]) {
        const t = await tolerarLimites(() => lerTabelaHtml(html, texto));
        if (!t) continue;
        verificarTabela(t);
        exigir(t.nome === undefined, "a name from HTML");
        // Cells of a real table have their white space collapsed; text read instead of a
        // missing table keeps its own.
        const espaco = /^\s|\s$|\s\s|[\t\n\r\u00a0]/;
        const doc = new DOMParser().parseFromString(html, "text/html");
        const temTabela = Array.from(doc.getElementsByTagName("table")).some(
          (e) => e.namespaceURI === "http://www.w3.org/1999/xhtml",
        );
        if (temTabela) {
          for (const l of [...t.linhas, ...(t.titulos ? [t.titulos] : [])])
            for (const c of l)
              exigir(!espaco.test(c), `white space left in a cell: ${JSON.stringify(c)}`);
        }
      }
    },
    guardar: (h) => utf8.encode(h),
    ler: (b) => deUtf8.decode(b),
  };
}

/** Byte-level changes to an archive: in the records, the names, the data. */
function bytesMutados(sementes: readonly Uint8Array[]): fc.Arbitrary<Uint8Array> {
  const lista = sementes.length > 0 ? sementes : [new Uint8Array(22)];
  const mudanca = fc.oneof(
    fc.record({
      k: fc.constant("byte" as const),
      onde: fc.nat(),
      valor: fc.integer({ min: 0, max: 255 }),
    }),
    fc.record({
      k: fc.constant("palavra" as const),
      onde: fc.nat(),
      valor: fc.constantFrom(0, 0xffff, 0xffffffff, 0x7fffffff, 1, 46, 22, 30),
    }),
    fc.record({ k: fc.constant("cortar" as const), onde: fc.nat(), quanto: fc.nat(4096) }),
    // The records near the end (end record, central directory) matter most.
    fc.record({
      k: fc.constant("fim" as const),
      atras: fc.nat(400),
      valor: fc.integer({ min: 0, max: 255 }),
    }),
  );
  return fc
    .record({
      semente: fc.nat({ max: lista.length - 1 }),
      mudancas: fc.array(mudanca, { maxLength: 6 }),
    })
    .map(({ semente, mudancas }) => {
      let b = lista[semente].slice();
      for (const m of mudancas) {
        if (b.length === 0) break;
        if (m.k === "byte") b[m.onde % b.length] = m.valor;
        else if (m.k === "fim") b[Math.max(0, b.length - 1 - (m.atras % b.length))] = m.valor;
        else if (m.k === "palavra") {
          if (b.length < 4) continue;
          const p = Math.min(m.onde % b.length, b.length - 4);
          new DataView(b.buffer, b.byteOffset, b.byteLength).setUint32(p, m.valor >>> 0, true);
        } else {
          const p = m.onde % b.length;
          b = new Uint8Array([...b.subarray(0, p), ...b.subarray(p + m.quanto)]);
        }
      }
      return b;
    });
}

/** The ZIP reader: listing and extracting every member. */
export function alvoZip(sementes: readonly Uint8Array[]): Alvo<Uint8Array> {
  return {
    nome: "zip",
    entrada: fc.oneof(
      { weight: 5, arbitrary: bytesMutados(sementes) },
      { weight: 1, arbitrary: fc.uint8Array({ maxLength: 300 }) },
    ),
    async verificar(bytes) {
      const membros = await tolerarArquivo(() => lerZip(bytes));
      if (!membros) return;
      exigir(membros.size <= limites.membros, "more members than the bound");
      for (const [, extrair] of membros) {
        const dados = await tolerarArquivo(() => extrair());
        if (dados) exigir(dados.length <= limites.bytesMembro, "a member past the bound");
      }
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

const TOKENS_XML = fc.constantFrom(
  "<row>",
  "</row>",
  '<row r="1048576">',
  '<row r="2">',
  "<c>",
  "</c>",
  '<c r="XFD1">',
  '<c r="A1" t="s">',
  '<c t="inlineStr">',
  '<c t="b">',
  "<v>",
  "</v>",
  "<v>0</v>",
  "<is><t>",
  "</t></is>",
  "<si>",
  "</si>",
  "<t>",
  "</t>",
  "<![CDATA[",
  "]]>",
  "<!--",
  "-->",
  "<?x?>",
  "&amp;",
  "&#x1F600;",
  "&bogus;",
  "&",
  "<",
  ">",
  '"',
  "\r",
  "\r\n",
  "<sheetData>",
  "</sheetData>",
  '<sheet r:id="rId1"/>',
  '<Relationship Id="rId1" Target="/xl/worksheets/sheet1.xml"/>',
  '<Relationship Id="rId1" Target="worksheets/sheet2.xml"/>',
  "<x:row>",
  "<!DOCTYPE a [<!ENTITY x 'y'>]>",
);

/** A workbook as its XML parts by name; built into an archive, stored or deflated. */
export interface PartesLivro {
  partes: [string, string][];
  deflacionar: boolean[];
}

/** Workbook parts grown from seed parts; the archive built from them is the input. */
export function alvoXlsx(
  sementes: readonly PartesLivro[],
  deflacionar: (dados: Uint8Array) => Uint8Array,
): Alvo<Uint8Array> {
  const textos = sementes.flatMap((s) => s.partes.map(([, t]) => t));
  const livro = fc
    .record({
      semente: fc.nat({ max: Math.max(0, sementes.length - 1) }),
      partes: fc.array(textoMutado(textos, TOKENS_XML), { minLength: 4, maxLength: 4 }),
      quais: fc.array(fc.boolean(), { minLength: 4, maxLength: 4 }),
      comprimir: fc.array(fc.boolean(), { minLength: 8, maxLength: 8 }),
    })
    .map(({ semente, partes, quais, comprimir }) => {
      const base = sementes[semente] ?? { partes: [], deflacionar: [] };
      // Each of the parts the reader opens is either the seed's own or a mutated one.
      const nomes = [
        "xl/sharedStrings.xml",
        "xl/workbook.xml",
        "xl/_rels/workbook.xml.rels",
        "xl/worksheets/sheet1.xml",
      ];
      const mapa = new Map(base.partes);
      nomes.forEach((n, i) => {
        if (quais[i]) mapa.set(n, partes[i]);
      });
      const bytes = escreverZip([...mapa].map(([nome, t]) => ({ nome, dados: utf8.encode(t) })));
      return reconstruir(bytes, comprimir, deflacionar);
    });
  const bytes = sementes.map((s) =>
    escreverZip(s.partes.map(([nome, t]) => ({ nome, dados: utf8.encode(t) }))),
  );
  return {
    nome: "xlsx",
    entrada: fc.oneof(
      { weight: 6, arbitrary: livro },
      { weight: 1, arbitrary: bytesMutados(bytes) },
    ),
    async verificar(b) {
      const t = await tolerarArquivo(() => lerXlsx(b, "f.xlsx"));
      if (!t) return;
      const largura = verificarTabela(t);
      exigir(largura <= limites.celulasLinha, "wider than a sheet");
      exigir(t.linhas.length <= 1048576, "taller than a sheet");
      exigir(t.titulos === undefined && t.nome === "f.xlsx", "titles or a lost name");
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

/** Rewrites the stored members chosen by `quais` as deflated ones. */
function reconstruir(
  bytes: Uint8Array,
  quais: readonly boolean[],
  deflacionar: (dados: Uint8Array) => Uint8Array,
): Uint8Array {
  const vista = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const fim = bytes.length - 22;
  const total = vista.getUint16(fim + 10, true);
  let central = vista.getUint32(fim + 16, true);
  const membros: { nome: Uint8Array; dados: Uint8Array; metodo: number }[] = [];
  for (let k = 0; k < total; k++) {
    const tamanhoNome = vista.getUint16(central + 28, true);
    const local = vista.getUint32(central + 42, true);
    const tamanho = vista.getUint32(central + 20, true);
    const nome = bytes.subarray(central + 46, central + 46 + tamanhoNome);
    const inicio = local + 30 + vista.getUint16(local + 26, true);
    const dados = bytes.subarray(inicio, inicio + tamanho);
    const comprimir = quais[k % quais.length];
    membros.push({
      nome,
      dados: comprimir ? deflacionar(dados) : dados,
      metodo: comprimir ? 8 : 0,
    });
    central += 46 + tamanhoNome;
  }
  const saida = escreverZip(membros.map((m) => ({ nome: deUtf8.decode(m.nome), dados: m.dados })));
  // Mark the deflated members in both headers.
  const v = new DataView(saida.buffer);
  let p = v.getUint32(saida.length - 6, true);
  for (const m of membros) {
    if (m.metodo === 8) {
      v.setUint16(p + 10, 8, true);
      v.setUint16(v.getUint32(p + 42, true) + 8, 8, true);
    }
    p += 46 + v.getUint16(p + 28, true);
  }
  return saida;
}

/** A sheet fed to the scanner whole and in pieces cut at the given places. */
export interface FolhaCortada {
  xml: string;
  cortes: number[];
}

/** The XML scanner: the same reading wherever the input is cut, and no failure but a bound. */
export function alvoXml(sementes: readonly string[]): Alvo<FolhaCortada> {
  return {
    nome: "xml",
    entrada: fc.record({
      xml: textoMutado(sementes, TOKENS_XML),
      cortes: fc.array(fc.nat(), { maxLength: 6 }),
    }),
    async verificar({ xml, cortes }) {
      const ler = (pedacos: string[]) => {
        const linhas: LinhaXml[] = [];
        const a = leitorXmlVarrimento.linhasPorPartes!((l) => linhas.push(l));
        for (const p of pedacos) a.alimentar(p);
        a.acabar();
        return linhas;
      };
      const inteira = await tolerarLimites(() => ler([xml]));
      const pontos = [...new Set(cortes.map((c) => (xml.length === 0 ? 0 : c % xml.length)))].sort(
        (a, b) => a - b,
      );
      const pedacos: string[] = [];
      let de = 0;
      for (const p of pontos) {
        pedacos.push(xml.slice(de, p));
        de = p;
      }
      pedacos.push(xml.slice(de));
      const cortada = await tolerarLimites(() => ler(pedacos));
      if (inteira && cortada)
        exigir(
          JSON.stringify(inteira) === JSON.stringify(cortada),
          "reading depends on where the input is cut",
        );
      for (const l of inteira ?? [])
        exigir(l.celulas.length <= limites.celulasLinha, "a row past the cell bound");
      const partilhadas = await tolerarLimites(() => leitorXmlVarrimento.partilhadas(xml));
      if (partilhadas)
        exigir(partilhadas.length <= limites.partilhadas, "shared strings past the bound");
      await tolerarLimites(() => leitorXmlVarrimento.idPrimeiraFolha(xml));
      await tolerarLimites(() => leitorXmlVarrimento.alvoRelacao(xml, "rId1"));
    },
    guardar: (e) => utf8.encode(JSON.stringify(e)),
    ler: (b) => JSON.parse(deUtf8.decode(b)) as FolhaCortada,
  };
}

const textosGrelha: TextosGrelha = {
  coluna: (n) => `Coluna ${n}`,
  texto: "Texto",
  ficheiros: {
    nome: "Nome",
    extensao: "Extensão",
    pasta: "Pasta",
    caminho: "Caminho",
    tamanho: "Tamanho",
    bytes: "Bytes",
    modificado: "Modificado",
    criado: "Criado",
    tipo: "Tipo",
    ePasta: "Pasta",
    eFicheiro: "Ficheiro",
  },
};

/** What grid building is handed: a raw table and the first-row option, or file items. */
export interface EntradaGrelha {
  tabela: TabelaBruta;
  primeira: boolean;
  itens: ItemFicheiro[];
}

/** Grid building, from raw tables of any shape and file items of any values. */
export function alvoGrelha(sementes: readonly TabelaBruta[]): Alvo<EntradaGrelha> {
  const celula = fc.oneof(fc.constantFrom("", "a", " ", "Coluna"), fc.string({ maxLength: 6 }));
  // Mostly small tables; now and then one wide or tall enough to reach the cell bound.
  const linha = fc.oneof(
    { weight: 30, arbitrary: fc.array(celula, { maxLength: 12 }) },
    {
      weight: 1,
      arbitrary: fc.integer({ min: 0, max: 3000 }).map((n) => new Array<string>(n).fill("x")),
    },
  );
  const livre: fc.Arbitrary<TabelaBruta> = fc.record(
    {
      linhas: fc.oneof(
        fc.array(linha, { maxLength: 30 }),
        fc
          .tuple(linha, fc.integer({ min: 0, max: 5000 }))
          .map(([l, n]) => [l, ...new Array(n).fill(["y"])]),
      ),
      titulos: fc.array(celula, { maxLength: 12 }),
      nome: fc.string({ maxLength: 5 }),
    },
    { requiredKeys: ["linhas"] },
  );
  const tabela = sementes.length > 0 ? fc.oneof(fc.constantFrom(...sementes), livre) : livre;
  const numero = fc.oneof(
    fc.double(),
    fc.integer(),
    fc.constantFrom(
      0,
      -1,
      1023,
      1024,
      1048575,
      2 ** 53,
      Number.NaN,
      Infinity,
      8.64e15,
      8.64e15 + 1,
    ),
  );
  const item: fc.Arbitrary<ItemFicheiro> = fc.record({
    caminho: fc.string({ maxLength: 8 }),
    nome: fc.string({ maxLength: 4 }),
    pasta: fc.constantFrom("", "C:\\a", "/b"),
    extensao: fc.string({ maxLength: 3 }),
    ePasta: fc.boolean(),
    bytes: fc.option(numero),
    modificado: fc.option(numero),
    criado: fc.option(numero),
  });
  return {
    nome: "grelha",
    entrada: fc.record({
      tabela,
      primeira: fc.boolean(),
      itens: fc.array(item, { maxLength: 20 }),
    }),
    async verificar({ tabela, primeira, itens }) {
      const g = await tolerarLimites(() => criarGrelha(tabela, textosGrelha, primeira));
      if (g) {
        const dados =
          tabela.linhas.length - (primeira && !tabela.titulos && tabela.linhas.length > 0 ? 1 : 0);
        verificarGrelha(g, dados);
        exigir(
          g.colunas.length * Math.max(1, g.linhas.length) <= limites.celulas,
          "a grid past the bound",
        );
      }
      const f = grelhaDeFicheiros(itens, textosGrelha);
      verificarGrelha(f, itens.length);
      exigir(f.colunas.length === 9, "a listing without its nine columns");
    },
    guardar: (e) => utf8.encode(JSON.stringify(e)),
    ler: (b) => JSON.parse(deUtf8.decode(b)) as EntradaGrelha,
  };
}

// ---- Runner ----

/** What a run did, for the report. */
export interface Relatorio {
  alvo: string;
  corridas: number;
  segundos: number;
  achado?: { ficheiro: string; mensagem: string };
}

/** A short stable name for a reproducer's content (FNV-1a). */
export function resumo(bytes: Uint8Array): string {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h.toString(16).padStart(8, "0");
}

/**
 * Fuzzes one target for `segundos`: the seeds first, then mutated inputs. A failing input is
 * shrunk and handed to `guardarAchado` as its reproducer's name and bytes.
 */
export async function correr<T>(
  alvo: Alvo<T>,
  segundos: number,
  guardarAchado: (ficheiro: string, bytes: Uint8Array) => Promise<void> | void,
  semente?: number,
): Promise<Relatorio> {
  const inicio = performance.now();
  const detalhes = await fc.check(
    fc.asyncProperty(alvo.entrada, async (e) => {
      await alvo.verificar(e);
    }),
    {
      numRuns: Number.MAX_SAFE_INTEGER,
      interruptAfterTimeLimit: segundos * 1000,
      markInterruptAsFailure: false,
      seed: semente,
      endOnFailure: false,
    },
  );
  const relatorio: Relatorio = {
    alvo: alvo.nome,
    corridas: detalhes.numRuns,
    segundos: (performance.now() - inicio) / 1000,
  };
  if (detalhes.failed && detalhes.counterexample) {
    const bytes = alvo.guardar(detalhes.counterexample[0]);
    const ficheiro = `${alvo.nome}-${resumo(bytes)}.bin`;
    await guardarAchado(ficheiro, bytes);
    relatorio.achado = { ficheiro, mensagem: fc.defaultReportMessage(detalhes) ?? "failed" };
  }
  return relatorio;
}

/** The report line that the fuzz script gathers. */
export function linhaRelatorio(r: Relatorio): string {
  return (
    `fuzz ${r.alvo}: ${r.corridas} runs in ${r.segundos.toFixed(1)} s, ` +
    (r.achado ? `finding kept in reproducers/${r.achado.ficheiro}` : "no finding")
  );
}
