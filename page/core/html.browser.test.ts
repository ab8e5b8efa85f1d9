import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { lerColspan, lerTabelaHtml } from "./html";
import { decodificarWindows1252, lerFicheiroTexto } from "./texto";

describe("lerTabelaHtml", () => {
  it("only the first table; a table inside a cell joins the cell's text", () => {
    const html =
      "<table><tr><td>a<table><tr><td>in1</td><td>in2</td></tr></table>b</td><td>c</td></tr>" +
      "<tr><td>d</td><td>e</td></tr></table><table><tr><td>outra</td></tr></table>";
    expect(lerTabelaHtml(html)).toEqual({
      linhas: [
        ["ain1in2b", "c"],
        ["d", "e"],
      ],
    });
  });

  it("spaces, breaks and hard spaces collapsed; br adds no space", () => {
    const html =
      "<table><tr><td>\n &nbsp; um\u2003\t dois&nbsp;&nbsp;<br>três\u3000 </td></tr></table>";
    expect(lerTabelaHtml(html).linhas).toEqual([["um dois três"]]);
  });

  it.each([
    ["3", 3],
    [" 3 ", 3],
    ["0", 1],
    ["-2", 1],
    ["", 1],
    ["2px", 1],
    ["2.5", 2],
    ["200", 50],
    ["abc", 1],
  ])("colspan=%j gives %d cells", (valor, n) => {
    expect(lerColspan(valor)).toBe(n);
    const html = `<table><tr><td colspan="${valor}">x</td><td>y</td></tr></table>`;
    expect(lerTabelaHtml(html).linhas).toEqual([["x", ...Array(n - 1).fill(""), "y"]]);
  });

  it("rowspan does not count: the rows below are shorter", () => {
    const html = "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>";
    expect(lerTabelaHtml(html).linhas).toEqual([
      ["a", "b"],
      ["c", ""],
    ]);
  });

  it.each([
    [
      "th header",
      "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>",
      { titulos: ["A", "B"], linhas: [["1", "2"]] },
    ],
    [
      "th and td mixed: no titles",
      "<table><tr><th>A</th><td>B</td></tr><tr><td>1</td><td>2</td></tr></table>",
      {
        linhas: [
          ["A", "B"],
          ["1", "2"],
        ],
      },
    ],
    [
      "empty th give empty titles",
      "<table><tr><th></th><th> </th></tr><tr><td>1</td><td>2</td></tr></table>",
      { titulos: ["", ""], linhas: [["1", "2"]] },
    ],
    [
      "all empty: neither titles nor rows",
      "<table><tr><th></th></tr><tr><td> </td></tr></table>",
      { linhas: [] },
    ],
    [
      "empty rows at the end go, in the middle stay",
      "<table><tr><td>a</td><td>b</td></tr><tr></tr><tr><td>c</td></tr><tr><td></td></tr><tr></tr></table>",
      {
        linhas: [
          ["a", "b"],
          ["", ""],
          ["c", ""],
        ],
      },
    ],
  ])("%s", (_, html, esperado) => {
    expect(lerTabelaHtml(html)).toEqual(esperado);
  });

  it("rows a hand-built tree hides below cells and rows count, in document order", () => {
    // No HTML parser puts rows there, but the rule is the nearest enclosing table.
    const doc = document.implementation.createHTMLDocument("");
    const el = (nome: string, ...filhos: (Node | string)[]) => {
      const e = doc.createElement(nome);
      e.append(...filhos);
      return e;
    };
    const tabela = el(
      "table",
      el("tr", el("td", "a", el("tr", el("td", "b"))), el("td", "c")),
      el("tr", el("td", "d"), el("tr")),
      el("tr", el("td", "e")),
    );
    doc.body.append(tabela);
    expect(lerTabelaHtml("", null, () => doc).linhas).toEqual([
      ["ab", "c"],
      ["b", ""],
      ["d", ""],
      ["", ""],
      ["e", ""],
    ]);
  });

  it("stray text leaves the table, and upper-case tags do not matter", () => {
    const html = "<TABLE>perdido<TR><TD>a</TD><Td>b</tD></TR>solto</TABLE>";
    expect(lerTabelaHtml(html).linhas).toEqual([["a", "b"]]);
  });

  it.each([
    [
      "with plain text",
      "a\tb\nc\td",
      {
        linhas: [
          ["a", "b"],
          ["c", "d"],
        ],
      },
    ],
    ["with empty plain text", "", { linhas: [] }],
    [
      "without plain text: the body's text, no breaks between blocks",
      undefined,
      { linhas: [["umdois"]] },
    ],
    ["with null: as if there were none", null, { linhas: [["umdois"]] }],
  ])("no table, %s", (_, texto, esperado) => {
    expect(lerTabelaHtml("<div>um</div><p>dois</p>", texto)).toEqual(esperado);
  });
});

describe("HTML copied from real programs", () => {
  it("desktop spreadsheet (colgroup, styles, &nbsp;, fragment)", () => {
    const html = `<html xmlns:o="urn:schemas-microsoft-com:office:office"
xmlns:x="urn:schemas-microsoft-com:office:excel"><head><meta charset=utf-8><style>
.xl65 {mso-number-format:"\\@";}</style></head><body link="#0563C1">
<table border=0 cellpadding=0 cellspacing=0 width=256 style='border-collapse: collapse;width:192pt'>
<!--StartFragment-->
 <col width=64 span=4 style='width:48pt'>
 <tr height=20 style='height:15.0pt'>
  <td height=20 width=64 style='height:15.0pt;width:48pt'>Nome</td>
  <td width=64 style='width:48pt'>Preço</td>
  <td colspan=2 width=128 style='width:96pt'>Nota longa</td>
 </tr>
 <tr height=20 style='height:15.0pt'>
  <td height=20 style='height:15.0pt'>Ana&nbsp;Sá</td>
  <td class=xl65 align=right>1 234,50 €</td>
  <td></td>
  <td>ok</td>
 </tr>
<!--EndFragment-->
</table></body></html>`;
    expect(lerTabelaHtml(html, "Nome\tPreço\tNota longa\nAna Sá\t1 234,50 €\t\tok")).toEqual({
      linhas: [
        ["Nome", "Preço", "Nota longa", ""],
        ["Ana Sá", "1 234,50 €", "", "ok"],
      ],
    });
  });

  it("web spreadsheet (colgroup, tbody, styles on cells)", () => {
    const html =
      '<meta charset="utf-8"><google-sheets-html-origin><style type="text/css"><!--td {border: 1px solid #cccccc;}--></style>' +
      '<table xmlns="http://www.w3.org/1999/xhtml" cellspacing="0" cellpadding="0" dir="ltr" border="1">' +
      '<colgroup><col width="100"/><col width="100"/></colgroup><tbody>' +
      '<tr style="height:21px;"><td style="overflow:hidden;">Cidade</td><td style="text-align:right;">População</td></tr>' +
      '<tr style="height:21px;"><td>Lisboa</td><td style="text-align:right;">545&#160;796</td></tr>' +
      "</tbody></table>";
    expect(lerTabelaHtml(html, "")).toEqual({
      linhas: [
        ["Cidade", "População"],
        ["Lisboa", "545 796"],
      ],
    });
  });

  it("word processor (paragraphs and marks inside cells)", () => {
    const html = `<html><body><!--StartFragment-->
<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0>
 <tr style='mso-yfti-irow:0'>
  <td width=301 valign=top><p class=MsoNormal><b>Tarefa<o:p></o:p></b></p></td>
  <td width=301 valign=top><p class=MsoNormal><b>Estado</b><o:p></o:p></p></td>
 </tr>
 <tr>
  <td width=301 valign=top><p class=MsoNormal>Rever<span style='mso-spacerun:yes'>  </span>contrato<o:p></o:p></p>
  <p class=MsoNormal>até sexta<o:p></o:p></p></td>
  <td width=301 valign=top><p class=MsoNormal>Feito&nbsp;✓<o:p></o:p></p></td>
 </tr>
</table>
<!--EndFragment--></body></html>`;
    expect(lerTabelaHtml(html, "x").linhas).toEqual([
      ["Tarefa", "Estado"],
      ["Rever contrato até sexta", "Feito ✓"],
    ]);
  });

  it("web page with thead, tbody, tfoot and a table inside another", () => {
    const html = `<div class="wrap"><table><caption>Vendas</caption>
<thead><tr><th scope="col">Mês</th><th scope="col">Total</th></tr></thead>
<tbody><tr><td>Janeiro</td><td><table><tr><td>10</td><td>20</td></tr></table></td></tr></tbody>
<tfoot><tr><td>Soma</td><td>30</td></tr></tfoot></table></div>`;
    expect(lerTabelaHtml(html)).toEqual({
      titulos: ["Mês", "Total"],
      linhas: [
        ["Janeiro", "1020"],
        ["Soma", "30"],
      ],
    });
  });
});

describe("reading that never fails", () => {
  it("random HTML", () => {
    const pedaco = fc.constantFrom(
      "<table>",
      "</table>",
      "<tr>",
      "</tr>",
      "<td>",
      "</td>",
      "<th>",
      "</th>",
      "<td colspan=",
      "x",
      " ",
      "&nbsp;",
      "<tbody>",
      "<svg>",
      "<template>",
      "<br>",
      '"',
      ">",
      "\n",
      "\t",
    );
    fc.assert(
      fc.property(
        fc.array(pedaco, { maxLength: 40 }).map((p) => p.join("")),
        fc.option(fc.string(), { nil: undefined }),
        (html, texto) => {
          const t = lerTabelaHtml(html, texto);
          const largura = t.linhas[0]?.length ?? t.titulos?.length ?? 0;
          expect(t.linhas.every((l) => l.length === largura)).toBe(true);
          expect("nome" in t).toBe(false);
        },
      ),
      { numRuns: 300 },
    );
    fc.assert(fc.property(fc.string({ unit: "binary" }), (s) => void lerTabelaHtml(s)));
  });
});

describe("UTF-16 with a byte-order mark", () => {
  // A table saved as "Unicode text" by a spreadsheet: tab-separated UTF-16 LE behind its mark.
  const salvo =
    "fffe500072006f006400750074006f000900500072006500e7006f000a005000" +
    "6f0072007400e100740069006c000900310020003200300030002000ac200a00";
  const le = Uint8Array.from(salvo.match(/../g)!, (h) => parseInt(h, 16));
  const be = le.map((_, i) => le[i ^ 1]);

  it.each([
    ["LE", le],
    ["BE", be],
  ])("reads in the engine (%s)", (_, bytes) => {
    expect(lerFicheiroTexto(bytes, "u.txt").linhas).toEqual([
      ["Produto", "Preço"],
      ["Portátil", "1 200 €"],
    ]);
  });
});

describe("windows-1252", () => {
  it("matches the engine's own decoder on every byte", () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, b) => b);
    expect(decodificarWindows1252(bytes)).toBe(new TextDecoder("windows-1252").decode(bytes));
  });

  it("a windows-1252 file reads the same in the engine", () => {
    const bytes = new Uint8Array([0x80, 0x3b, 0x92, 0x0d, 0x0a, 0x31, 0x3b, 0x32]);
    expect(lerFicheiroTexto(bytes, "w.csv")).toEqual({
      linhas: [
        ["€", "’"],
        ["1", "2"],
      ],
      nome: "w.csv",
    });
  });
});
