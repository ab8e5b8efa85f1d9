// Inputs built to blow up the readers: each must be refused quickly with the bound it passed,
// and inputs at the bound must still be read.
import { constants as zlibConstants, deflateRawSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { textosGrelhaPt as textosGrelha } from "./amostras/textosGrelha";
import { criarGrelha } from "./construcao";
import { lerXlsx } from "./importacao";
import { ErroLimite, eErroLimite, limites, verificarCelulas, type TipoLimite } from "./limites";
import { acertarLinhas, lerFicheiroTexto, lerTexto } from "./texto";
import { leitorXmlVarrimento, type LinhaXml } from "./xml";
import { escreverZip, lerZip } from "./zip";

const utf8 = (texto: string) => new TextEncoder().encode(texto);

/** A workbook of one sheet holding the given `sheetData`, and optionally shared strings. */
export function livroCom(sheetData: string, partilhadas?: string): Uint8Array {
  const partes: Record<string, string> = {
    "xl/workbook.xml":
      '<workbook xmlns:r="r"><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
      '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml": `<worksheet><sheetData>${sheetData}</sheetData></worksheet>`,
  };
  if (partilhadas !== undefined) partes["xl/sharedStrings.xml"] = `<sst>${partilhadas}</sst>`;
  return escreverZip(Object.entries(partes).map(([nome, t]) => ({ nome, dados: utf8(t) })));
}

/** The bound a call was refused for; fails the test when it was not refused by a bound. */
export async function recusa(f: () => unknown): Promise<TipoLimite> {
  try {
    await f();
  } catch (e) {
    if (eErroLimite(e)) return e.tipo;
    throw e;
  }
  throw new Error("not refused");
}

describe("rows padded to the widest", () => {
  it.each([
    [limites.celulas, 1, false],
    [1, limites.celulas, false],
    [limites.celulas / 10, 10, false],
    [limites.celulas + 1, 1, true],
    [limites.celulas / 2 + 1, 2, true],
    [0, 1e12, false],
  ])("%d rows × %d columns refused: %s", (linhas, largura, recusada) => {
    const f = () => verificarCelulas(linhas, largura);
    if (recusada) expect(f).toThrow(ErroLimite);
    else expect(f).not.toThrow();
  });

  // A first line of 9 999 delimiters over 100 000 one-value lines: 10^9 cells once padded.
  const larga = (sep: string) => sep.repeat(9_999) + "\n" + "x\n".repeat(100_000);

  it("a CSV file or clipboard text whose first line is very wide over many short lines is refused", async () => {
    expect(await recusa(() => lerFicheiroTexto(utf8(larga(",")), "largo.csv"))).toBe("celulas");
    expect(await recusa(() => lerTexto(larga("\t")))).toBe("celulas");
  });

  it("acertarLinhas refuses before padding, and keeps padding what fits", () => {
    const linhas = [
      new Array<string>(10_000).fill("a"),
      ...Array.from({ length: 10_000 }, () => ["b"]),
    ];
    expect(() => acertarLinhas(linhas)).toThrow(ErroLimite);
    expect(acertarLinhas([["a", "b"], ["c"]])).toEqual([
      ["a", "b"],
      ["c", ""],
    ]);
  });

  it("grid building from one 10 000-cell row over 10 000 one-cell rows is refused", async () => {
    const tabela = {
      linhas: [new Array<string>(10_000).fill("a"), ...Array.from({ length: 10_000 }, () => ["b"])],
    };
    expect(await recusa(() => criarGrelha(tabela, textosGrelha))).toBe("celulas");
    // Titles wider than the rows widen the grid just the same.
    const titulos = {
      titulos: new Array<string>(10_000).fill("t"),
      linhas: tabela.linhas.slice(1),
    };
    expect(await recusa(() => criarGrelha(titulos, textosGrelha))).toBe("celulas");
  });

  it("a workbook with one cell at XFD1048576 is refused; far cells on few rows still read", async () => {
    const longe = livroCom('<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>');
    expect(await recusa(() => lerXlsx(longe, "longe.xlsx"))).toBe("celulas");
    // Cells at XFD on many rows: refused while they are read, before the table is laid out.
    const muitas = Array.from(
      { length: 1_000 },
      (_, i) => `<row r="${i + 1}"><c r="XFD${i + 1}"><v>1</v></c></row>`,
    ).join("");
    expect(await recusa(() => lerXlsx(livroCom(muitas), "muitas.xlsx"))).toBe("celulas");
    const poucas = livroCom('<row r="3"><c r="XFD3"><v>1</v></c></row><row r="1048576"/>');
    const linhas = (await lerXlsx(poucas, "poucas.xlsx")).linhas;
    expect([linhas.length, linhas[0].length, linhas[2][16383]]).toEqual([3, 16384, "1"]);
  }, 30_000);

  it("clipboard text and text files over the size bound are refused before reading", async () => {
    const grande = new Uint8Array(limites.texto + 1);
    expect(await recusa(() => lerFicheiroTexto(grande, "grande.csv"))).toBe("texto");
    expect(await recusa(() => lerTexto(" ".repeat(limites.texto + 1)))).toBe("texto");
  });
});

/** The rows a sheet gives when fed in pieces of `tamanho` characters. */
function linhasPorPedacos(xml: string, tamanho = 65_536): LinhaXml[] {
  const linhas: LinhaXml[] = [];
  const alimentacao = leitorXmlVarrimento.linhasPorPartes!((linha) => linhas.push(linha));
  for (let p = 0; p < xml.length; p += tamanho) alimentacao.alimentar(xml.slice(p, p + tamanho));
  alimentacao.acabar();
  return linhas;
}

describe("the XML scanner on long runs and deep nesting", () => {
  // Cut in 64 KiB pieces as an inflated part arrives; scanning again from the start of the
  // long run for every piece took minutes at these sizes.
  it("a long text run between rows and a long value are each scanned once", () => {
    const espacos = " ".repeat(32 << 20);
    const xml = `<worksheet><sheetData><row r="1"><c r="A1"><v>${"7".repeat(8 << 20)}</v></c></row>${espacos}<row r="2"><c r="A2"><v>x</v></c></row></sheetData></worksheet>`;
    const linhas = linhasPorPedacos(xml);
    expect(linhas.map((l) => [l.r, l.celulas[0].v.length])).toEqual([
      ["1", 8 << 20],
      ["2", 1],
    ]);
  }, 60_000);

  it("a tag longer than any piece is read whole", () => {
    const longo = "a".repeat(4 << 20);
    const linhas = linhasPorPedacos(`<w><row r="1" x="${longo}"><c r="B1"><v>1</v></c></row></w>`);
    expect(linhas).toEqual([{ r: "1", celulas: [{ r: "B1", t: null, v: "1", textos: "" }] }]);
  }, 60_000);

  it("a shared string or text inside another stops the reading there", () => {
    const aninhadas = "<si><t>ab".repeat(5_000) + "</t></si>".repeat(5_000);
    expect(leitorXmlVarrimento.partilhadas(`<sst>${aninhadas}</sst>`)).toEqual(["ab"]);
    expect(leitorXmlVarrimento.partilhadas("<sst><si><t>a<t>b</t></t></si><si/></sst>")).toEqual([
      "a",
    ]);
  });

  it("a row in a row, a cell in a cell, a value in a value stop the reading there", () => {
    const linhas = linhasPorPedacos(
      `<w>${'<row r="1"><c r="A1"><v>1</v></c>'.repeat(5_000)}${"</row>".repeat(5_000)}</w>`,
    );
    expect(linhas).toEqual([{ r: "1", celulas: [{ r: "A1", t: null, v: "1", textos: "" }] }]);
    expect(linhasPorPedacos('<w><row><c r="A1"><c r="B1"/></c></row><row/></w>')).toEqual([
      { r: null, celulas: [{ r: "A1", t: null, v: "", textos: "" }] },
    ]);
    expect(linhasPorPedacos("<w><row><c><v>1<v>2</v></v></c></row><row/></w>")).toEqual([
      { r: null, celulas: [{ r: null, t: null, v: "1", textos: "" }] },
    ]);
  });

  it.each([
    ["elements nested past the bound", `${"<a>".repeat(limites.profundidade + 1)}`, "profundidade"],
    [
      "a row of more cells than a sheet has columns",
      `<w><row>${"<c/>".repeat(limites.celulasLinha + 1)}</row></w>`,
      "celulasLinha",
    ],
    [
      "an unfinished tag past the bound",
      `<w><row r="${"1".repeat(limites.elementoXml + 1)}`,
      "elementoXml",
    ],
  ] as const)(
    "%s is refused",
    async (_caso, xml, tipo) => {
      expect(await recusa(() => linhasPorPedacos(xml, 1 << 20))).toBe(tipo);
    },
    60_000,
  );

  it("a value split by comments past the bound is refused", async () => {
    const pedaco = "x".repeat(1 << 20) + "<!---->";
    const xml = `<w><row><c><v>${pedaco.repeat(65)}</v></c></row></w>`;
    expect(await recusa(() => linhasPorPedacos(xml, 1 << 20))).toBe("elementoXml");
  }, 60_000);

  it("more shared strings than the bound are refused, at the bound they are read", async () => {
    const sst = (n: number) => `<sst>${"<si/>".repeat(n)}</sst>`;
    expect(leitorXmlVarrimento.partilhadas(sst(limites.partilhadas))).toHaveLength(
      limites.partilhadas,
    );
    expect(await recusa(() => leitorXmlVarrimento.partilhadas(sst(limites.partilhadas + 1)))).toBe(
      "partilhadas",
    );
  }, 120_000);
});

/**
 * Raw DEFLATE data that inflates to `pedaco` repeated `vezes` times: one fully flushed
 * compressed copy, repeated, then an empty final block. Small to build, huge to inflate.
 */
function deflateRepetido(inicio: string, pedaco: Uint8Array, vezes: number): Uint8Array {
  const cheio = { level: 9, finishFlush: zlibConstants.Z_FULL_FLUSH };
  const primeiro = deflateRawSync(utf8(inicio), cheio);
  const um = deflateRawSync(pedaco, cheio);
  const fim = deflateRawSync(new Uint8Array(0));
  const saida = new Uint8Array(primeiro.length + um.length * vezes + fim.length);
  saida.set(primeiro);
  for (let i = 0; i < vezes; i++) saida.set(um, primeiro.length + i * um.length);
  saida.set(fim, saida.length - fim.length);
  return saida;
}

/** An archive of the given members, each deflated data or stored text. */
function arquivo(membros: Record<string, Uint8Array | string>): Uint8Array {
  // Written stored, then the deflated members' method and sizes patched in.
  const lista = Object.entries(membros);
  const bytes = escreverZip(
    lista.map(([nome, d]) => ({ nome, dados: typeof d === "string" ? utf8(d) : d })),
  );
  const vista = new DataView(bytes.buffer);
  let p = vista.getUint32(bytes.length - 6, true);
  for (const [, d] of lista) {
    if (typeof d !== "string") {
      vista.setUint16(p + 10, 8, true);
      vista.setUint16(vista.getUint32(p + 42, true) + 8, 8, true);
    }
    p += 46 + vista.getUint16(p + 28, true);
  }
  return bytes;
}

const partesLivro = {
  "xl/workbook.xml":
    '<workbook xmlns:r="r"><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>',
  "xl/_rels/workbook.xml.rels":
    '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>',
};

describe("archive members inflated under bounds", () => {
  it("shared strings that inflate a thousandfold are stopped early", async () => {
    const espacos = new Uint8Array(1 << 20).fill(0x20);
    const livro = arquivo({
      ...partesLivro,
      "xl/sharedStrings.xml": deflateRepetido("<sst>", espacos, 10_000),
      "xl/worksheets/sheet1.xml": "<worksheet><sheetData/></worksheet>",
    });
    expect(await recusa(() => lerXlsx(livro, "bomba.xlsx"))).toBe("descompactado");
  }, 60_000);

  it("a sheet whose one row inflates to gigabytes of cells is stopped at the row's bound", async () => {
    const celulas = utf8('<c r="A1" t="s"><v>0</v></c>'.repeat(40_000));
    const folha = deflateRepetido("<worksheet><sheetData><row>", celulas, 1_000);
    const livro = arquivo({ ...partesLivro, "xl/worksheets/sheet1.xml": folha });
    expect(await recusa(() => lerXlsx(livro, "linha.xlsx"))).toBe("celulasLinha");
  }, 60_000);

  it("an archive listing more members than the bound is refused; at the bound it is read", async () => {
    const membros = (n: number) =>
      escreverZip(
        Array.from({ length: n }, (_, i) => ({ nome: `m${i}`, dados: new Uint8Array(0) })),
      );
    expect(lerZip(membros(limites.membros)).size).toBe(limites.membros);
    expect(await recusa(() => lerZip(membros(limites.membros + 1)))).toBe("membros");
  });
});

describe("archives the writer cannot describe", () => {
  it("more members than the records count, or a name longer than they hold, are refused", () => {
    const membros = (n: number) =>
      Array.from({ length: n }, (_, i) => ({ nome: String(i), dados: new Uint8Array(0) }));
    const cheio = escreverZip(membros(65_535));
    expect(new DataView(cheio.buffer).getUint16(cheio.length - 12, true)).toBe(65_535);
    expect(() => escreverZip(membros(65_536))).toThrow(RangeError);
    expect(() => escreverZip([{ nome: "n".repeat(65_536), dados: new Uint8Array(0) }])).toThrow(
      RangeError,
    );
  }, 30_000);
});
