import { describe, expect, it } from "vitest";
import { colunaCelula } from "./referenciaCelula";
import { leitorXmlVarrimento, type LinhaXml } from "./xml";

const folha =
  '<?xml version="1.0"?>\r\n<!DOCTYPE w [<!ENTITY x "y">]><!-- início --><worksheet><sheetData>\r\n' +
  '<row r="1"><c r="A1" t="inlineStr"><is><t>a&amp;b&#x1F600;</t><t><![CDATA[<c>]]></t></is></c>' +
  '<c r=\'B1\' t="s"><v>12</v></c></row>\r<row r="2"><c r="A&#10;2"><v>linha\r\ncom\rquebras</v></c>' +
  '<?pi x?><c r="B2"><f>1+1</f><v>2</v></c></row><row/></sheetData></worksheet>';

function porPartes(pedacos: string[]): LinhaXml[] {
  const linhas: LinhaXml[] = [];
  const alimentacao = leitorXmlVarrimento.linhasPorPartes!((linha) => linhas.push(linha));
  for (const pedaco of pedacos) alimentacao.alimentar(pedaco);
  alimentacao.acabar();
  return linhas;
}

// Rows in the plain form spreadsheet programs write, and forms just beside it (a comment, a
// rich inline string, an entity in an attribute, a bad reference) that are read tag by tag.
const folhaSimples =
  '<worksheet><sheetData><row r="1" spans="1:9"><c r="A1" t="s"><v>0</v></c>' +
  "<c r='B1' t='inlineStr'><is><t xml:space=\"preserve\"> a&amp;b </t><t/><t>&#233;</t></is></c>" +
  '<c r="C1"/><c r="D1" s="1"><f>SUM(A1)</f><v>3</v></c><c r="E1"><f t="shared" si="0"/><v>4</v>' +
  '<v>5</v></c><c r="F1"><v/></c><c r="G1" ><is/></c> <c t="b"><v>1</v></c></row><row/>' +
  '<row r="3"><c r="A3"><v>x<!-- c -->y</v></c></row><row r="4" ><c r="A4"><v>1</v></c></row>' +
  '<row r="5"><c r="B5"><is><r><t>rico</t></r></is></c><c r="C&#53;"><v>&#x41;</v></c></row>' +
  '<row r="6"><c r="A6"><v>a&bad;</v></c></row><row r="7"><c r="A7"><v>nunca</v></c></row>' +
  "</sheetData></worksheet>";

describe("scanning a sheet fed in pieces", () => {
  const inteira = porPartes([folha]);

  it("reads rows of the plain form and those beside it alike, wherever the pieces are cut", () => {
    const celula = (r: string | null, t: string | null, v: string, textos = "") => ({
      r,
      t,
      v,
      textos,
    });
    const esperadas = [
      {
        r: "1",
        celulas: [
          celula("A1", "s", "0"),
          celula("B1", "inlineStr", "", " a&b é"),
          celula("C1", null, ""),
          celula("D1", null, "3"),
          celula("E1", null, "4"),
          celula("F1", null, ""),
          celula("G1", null, ""),
          celula(null, "b", "1"),
        ],
      },
      { r: null, celulas: [] },
      { r: "3", celulas: [celula("A3", null, "xy")] },
      { r: "4", celulas: [celula("A4", null, "1")] },
      { r: "5", celulas: [celula("B5", null, "", "rico"), celula("C5", null, "A")] },
      // A reference no document may hold ends the reading, as a parser stops at an error.
      { r: "6", celulas: [{ r: "A6", t: null, v: "", textos: "" }] },
    ];
    expect(porPartes([folhaSimples])).toEqual(esperadas);
    for (let corte = 0; corte <= folhaSimples.length; corte++) {
      expect(porPartes([folhaSimples.slice(0, corte), folhaSimples.slice(corte)])).toEqual(
        esperadas,
      );
    }
  });

  it("reads the whole sheet", () => {
    expect(inteira).toEqual([
      {
        r: "1",
        celulas: [
          { r: "A1", t: "inlineStr", v: "", textos: "a&b😀<c>" },
          { r: "B1", t: "s", v: "12", textos: "" },
        ],
      },
      {
        r: "2",
        celulas: [
          { r: "A\n2", t: null, v: "linha\ncom\nquebras", textos: "" },
          { r: "B2", t: null, v: "2", textos: "" },
        ],
      },
      { r: null, celulas: [] },
    ]);
  });

  it("reads the same wherever the pieces are cut", () => {
    for (let corte = 0; corte <= folha.length; corte++) {
      expect(porPartes([folha.slice(0, corte), folha.slice(corte)])).toEqual(inteira);
    }
    expect(porPartes(Array.from(folha))).toEqual(inteira);
  });

  it("closes what is open when the document ends early", () => {
    expect(porPartes(['<w><row r="1"><c r="A1"><v>1', "2"])).toEqual([
      { r: "1", celulas: [{ r: "A1", t: null, v: "12", textos: "" }] },
    ]);
  });
});

describe("scanning a sheet fed as bytes", () => {
  const utf8 = new TextEncoder();
  const bytes = (...partes: (string | number[])[]) => {
    const listas = partes.map((p) => (typeof p === "string" ? Array.from(utf8.encode(p)) : p));
    return new Uint8Array(listas.flat());
  };
  // Beside the sheets above: text that is not ASCII in values and attributes, a byte order
  // mark inside a value, broken UTF-8, line ends, and a part that starts with its own byte
  // order mark.
  const documentos: [string, Uint8Array][] = [
    ["the sheet of every form", utf8.encode(folha)],
    ["the plain form and beside it", utf8.encode(folhaSimples)],
    [
      "text that is not ASCII, broken UTF-8 and line ends",
      bytes(
        [0xef, 0xbb, 0xbf],
        // The first row is read before the scan stands between rows: the others are direct.
        '<w><sheetData><row r="1"><c r="A1"><v>1</v></c></row>',
        '<row r="2"><c r="A1" t="inlineStr"><is><t>S\u00e3o \u{1f600}</t></is></c>',
        '<c r="B1"><v>',
        [0xef, 0xbb, 0xbf],
        "x</v></c>",
        '<c r="C1"><v>a',
        [0xc3],
        "b",
        [0xe2, 0x82],
        "</v></c>",
        '<c r="D1"><v>',
        [0xff, 0x80],
        '</v></c></row>\n<row><c r="\u00c91"><v>1</v></c></row>',
        '<row r="3"><c r="A2"><v>l\r\nm</v></c></row><row r="4" x="\u00e9"><c r="a3"><v>3</v></c></row>',
        '<row r="5"><c r="A5"><v>&amp;&#233;&#x1F600;&lt;x&gt;&quot;&apos;</v></c>',
        '<c r="B5"><v>c&#243;digo-000001, a longer text</v></c><c r="C5"><v>&#0048;&#xe9;</v></c></row>',
        '<row r="6"><c r="A6"><v>fim</v></c></row><row r="7"><c r="A7"><v>&#X41;</v></c></row>',
        '<row r="8"><c r="A8"><v>never read</v></c></row></sheetData></w>',
      ),
    ],
  ];

  const porBytes = (pedacos: Uint8Array[], emprestadas = false) => {
    const linhas: LinhaXml[] = [];
    const alimentacao = leitorXmlVarrimento.linhasPorPartes!((linha) => {
      // Lent records are taken apart at once, as their column and values.
      linhas.push({
        r: linha.r,
        celulas: linha.celulas.map(({ r, coluna, t, v, textos }) =>
          emprestadas
            ? { r: null, coluna: coluna ?? colunaCelula(r), t, v, textos }
            : { r, t, v, textos },
        ),
      });
    }, emprestadas);
    for (const pedaco of pedacos) alimentacao.alimentarBytes!(pedaco);
    alimentacao.acabar();
    return linhas;
  };
  const emColunas = (linhas: LinhaXml[]) =>
    linhas.map((l) => ({
      r: l.r,
      celulas: l.celulas.map(({ r, t, v, textos }) => ({
        r: null,
        coluna: colunaCelula(r),
        t,
        v,
        textos,
      })),
    }));

  it.each(documentos)("%s: read as its decoded text is, wherever the bytes are cut", (_, b) => {
    const texto = porPartes([new TextDecoder().decode(b)]);
    expect(texto.length).toBeGreaterThan(2);
    expect(porBytes([b])).toEqual(texto);
    expect(porBytes([b], true)).toEqual(emColunas(texto));
    for (let corte = 0; corte <= b.length; corte += 1 + (corte % 7)) {
      const pedacos = [b.subarray(0, corte), b.subarray(corte)];
      expect(porBytes(pedacos)).toEqual(texto);
      expect(porBytes(pedacos, true)).toEqual(emColunas(texto));
    }
    expect(
      porBytes(
        Array.from(b, (x) => new Uint8Array([x])),
        true,
      ),
    ).toEqual(emColunas(texto));
  });
});
