import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import fc from "fast-check";
import { afterAll, describe, expect, it, vi } from "vitest";
import { pastaTemporaria, python } from "./amostras/externos";
import { escaparXml, escreverXlsx, letrasColuna, nomeExportacao, tipoXlsx } from "./exportacao";
import { lerZip } from "./zip";

const pasta = pastaTemporaria();
afterAll(() => pasta.apagar());

async function membros(bytes: Uint8Array): Promise<[string, string][]> {
  const lista: [string, string][] = [];
  for (const [nome, extrair] of lerZip(bytes))
    lista.push([nome, new TextDecoder().decode(await extrair())]);
  return lista;
}

const folha = async (bytes: Uint8Array) => (await membros(bytes))[5][1];
const nomeDaFolha = async (bytes: Uint8Array) =>
  /<sheet name="([^"]*)" sheetId/.exec((await membros(bytes))[2][1])![1];

describe("escaparXml", () => {
  it.each([
    ["a & b < c > d", "a &amp; b &lt; c &gt; d"],
    ["&lt;", "&amp;lt;"],
    ["\"aspas\" e 'plicas'", "\"aspas\" e 'plicas'"],
    ["a\u0001b\u0008c\u000Bd\u000Ce\u000Ef\u001Fg\u0000", "abcdefg"],
    ["tab\tlf\ncr\r", "tab\tlf\ncr\r"],
    ["nãocaracteres\uFFFE\uFFFF fim", "nãocaracteres fim"],
  ])("%j", (entrada, saida) => {
    expect(escaparXml(entrada)).toBe(saida);
  });
});

describe("letrasColuna", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [51, "AZ"],
    [52, "BA"],
    [701, "ZZ"],
    [702, "AAA"],
    [16383, "XFD"],
  ])("%i → %s", (indice, letras) => {
    expect(letrasColuna(indice)).toBe(letras);
  });
});

describe("nomeExportacao", () => {
  const dia = new Date("2025-01-31T12:00:00Z");
  it.each([
    [undefined, "ravoqt-2025-01-31.xlsx"],
    ["", "-2025-01-31.xlsx"],
    ["Relatório final.csv", "relatório-final-csv-2025-01-31.xlsx"],
    ["C:\\Users\\Ana\\Área de Trabalho", "c-users-ana-área-de-trabalho-2025-01-31.xlsx"],
    ["  -já- (2)  ", "--já--2--2025-01-31.xlsx"],
    ["ÇÃO_١٢٣", "ção-١٢٣-2025-01-31.xlsx"],
  ])("%j", (nome, ficheiro) => {
    expect(nomeExportacao(nome, dia)).toBe(ficheiro);
  });

  it("takes the date in UTC: just after midnight in summer Lisbon it is still yesterday", () => {
    const agora = new Date(2025, 6, 1, 0, 30);
    expect(agora.getDate()).toBe(1);
    expect(nomeExportacao(undefined, agora)).toBe("ravoqt-2025-06-30.xlsx");
  });

  it("uses the clock's day when no date is given", () => {
    // The clock is set a moment before midnight UTC, the last instant still of that day.
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(new Date("2025-03-04T23:59:59.999Z"));
      expect(nomeExportacao("x")).toBe("x-2025-03-04.xlsx");
      expect(nomeExportacao("x", null)).toBe("x-2025-03-04.xlsx");
      vi.setSystemTime(new Date("2025-03-05T00:00:00Z"));
      expect(nomeExportacao("x")).toBe("x-2025-03-05.xlsx");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["a time value", Date.UTC(2025, 0, 31, 23, 59)],
    ["a date text", "2025-01-31"],
  ])("takes the date also as %s", (_como, hoje) => {
    expect(nomeExportacao("x", hoje)).toBe("x-2025-01-31.xlsx");
  });
});

describe("escreverXlsx", () => {
  it("writes the six members in order, and the MIME type is the workbook's", async () => {
    expect((await membros(escreverXlsx([["a"]]))).map(([nome]) => nome)).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "xl/workbook.xml",
      "xl/_rels/workbook.xml.rels",
      "xl/styles.xml",
      "xl/worksheets/sheet1.xml",
    ]);
    expect(tipoXlsx).toBe("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  });

  it("writes the sheet: frozen bold first row, widths, gaps, empty rows, escaped text", async () => {
    const xml = await folha(
      escreverXlsx([["Nome", "", "Valor"], [], ["a\tb\nc", undefined, "1 < 2 & \u0001"]]),
    );
    expect(xml).toBe(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
        '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>' +
        '<cols><col min="1" max="1" width="8" customWidth="1"/><col min="2" max="2" width="8" customWidth="1"/>' +
        '<col min="3" max="3" width="11" customWidth="1"/></cols><sheetData>' +
        '<row r="1"><c r="A1" t="inlineStr" s="1"><is><t xml:space="preserve">Nome</t></is></c>' +
        '<c r="C1" t="inlineStr" s="1"><is><t xml:space="preserve">Valor</t></is></c></row>' +
        '<row r="2"></row>' +
        '<row r="3"><c r="A3" t="inlineStr"><is><t xml:space="preserve">a\tb\nc</t></is></c>' +
        '<c r="C3" t="inlineStr"><is><t xml:space="preserve">1 &lt; 2 &amp; </t></is></c></row>' +
        "</sheetData></worksheet>",
    );
  });

  it("writes any text as its escaped UTF-8, surrogates and controls included", async () => {
    const texto = fc.string({
      unit: fc.oneof(
        fc.constantFrom("&", "<", ">", "\u0001", "\t", "\uFFFE", "\uD800", "\uDC00"),
        fc.integer({ min: 0, max: 0xffff }).map((c) => String.fromCharCode(c)),
        fc.integer({ min: 0x10000, max: 0x10ffff }).map((c) => String.fromCodePoint(c)),
      ),
    });
    await fc.assert(
      fc.asyncProperty(
        fc.array(fc.array(texto, { maxLength: 4 }), { minLength: 1, maxLength: 4 }),
        async (linhas) => {
          const celulas = linhas.map((linha, i) =>
            linha
              .map((valor, c) =>
                valor
                  ? `<c r="${letrasColuna(c)}${i + 1}" t="inlineStr"${i === 0 ? ' s="1"' : ""}><is><t xml:space="preserve">${escaparXml(valor)}</t></is></c>`
                  : "",
              )
              .join(""),
          );
          const esperado = celulas.map((c, i) => `<row r="${i + 1}">${c}</row>`).join("");
          const xml = await folha(escreverXlsx(linhas));
          const bytes = new TextEncoder().encode(esperado);
          const dados = new TextEncoder().encode(
            xml.slice(xml.indexOf("<sheetData>") + 11, xml.indexOf("</sheetData>")),
          );
          expect(dados).toEqual(bytes);
        },
      ),
      { numRuns: 300 },
    );
    // 300 workbooks written and read back: seconds on a busy machine.
  }, 30_000);

  it.each([
    ["short texts", ["abc"], 8],
    ["ten characters", ["0123456789"], 12],
    ["a hundred characters", ["x".repeat(100)], 60],
    ["a title of 20 over short data", ["t".repeat(20), "a"], 22],
    ["an astral character (two code units)", ["😀".repeat(4)], 10],
  ])("fits the column width to %s", async (_caso, coluna, largura) => {
    const xml = await folha(escreverXlsx(coluna.map((texto) => [texto])));
    expect(xml).toContain(`<col min="1" max="1" width="${largura}" customWidth="1"/>`);
  });

  it("writes one col element per column, 1 000 of them for a wide selection", async () => {
    const largo = [Array.from({ length: 1000 }, (_, i) => `c${i}`)];
    const xml = await folha(escreverXlsx(largo));
    expect(xml.match(/<col /g)).toHaveLength(1000);
    expect(xml).toContain('<c r="AAA1" t="inlineStr" s="1"><is><t xml:space="preserve">c702</t>');
    expect(await folha(escreverXlsx([]))).toContain(
      '<cols><col min="1" max="1" width="8" customWidth="1"/></cols>',
    );
  });

  it.each([
    [undefined, "ravoQT"],
    ["", "ravoQT"],
    ["Relatório final.csv", "Relatório final.csv"],
    ["C:\\Users\\Ana\\Documentos\\Projetos\\2025", "C  Users Ana Documentos Projeto"],
    ['a/b?c*d[e]f:g"h<i&', "a b c d e f g&quot;h&lt;i&amp;"],
    ["[]", "  "],
  ])("names the sheet from %j", async (nome, folhaNome) => {
    expect(await nomeDaFolha(escreverXlsx([["a"]], nome))).toBe(folhaNome);
  });
});

describe("exports read by other programs", () => {
  const linhas = [
    ["Nome", "Cidade", "Nota", "Comentário longo"],
    ["Ana", "Lisboa", "0.10", "x".repeat(80)],
    [],
    ['João "Jó"', "", "=1+2", "a & b <c>\tcom tab"],
    ["", "Só B"],
  ];

  it("opens in openpyxl with the values, a frozen bold title row and the widths", () => {
    pasta.escrever("exportado.xlsx", escreverXlsx(linhas, "Relatório: 2025/01"));
    const lido = JSON.parse(
      python(
        `import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print(json.dumps({
  "folhas": wb.sheetnames,
  "congelado": ws.freeze_panes,
  "valores": [[c.value for c in linha] for linha in ws.iter_rows()],
  "tipos": sorted({c.data_type for linha in ws.iter_rows() for c in linha if c.value is not None}),
  "negrito": [[c.font.b for c in linha if c.value is not None] for linha in ws.iter_rows()],
  "larguras": [ws.column_dimensions[l].width for l in "ABCD"],
}))`,
        pasta.em("exportado.xlsx"),
      ),
    );
    expect(lido.folhas).toEqual(["Relatório  2025 01"]);
    expect(lido.congelado).toBe("A2");
    const vazia = (t: string | undefined) => (t ? t : null);
    expect(lido.valores).toEqual(linhas.map((l) => [0, 1, 2, 3].map((c) => vazia(l[c]))));
    expect(lido.tipos).toEqual(["s"]);
    expect(lido.negrito[0]).toEqual([true, true, true, true]);
    expect(
      lido.negrito
        .slice(1)
        .flat()
        .every((b: boolean) => !b),
    ).toBe(true);
    expect(lido.larguras).toEqual([11, 8, 8, 60]);
  });

  it.skipIf(!existsSync("/usr/bin/soffice"))(
    "converts to CSV with LibreOffice, every value kept as text",
    () => {
      pasta.escrever("lo.xlsx", escreverXlsx(linhas));
      execFileSync(
        "soffice",
        [
          `-env:UserInstallation=file://${pasta.em("perfil")}`,
          "--headless",
          "--convert-to",
          "csv:Text - txt - csv (StarCalc):44,34,76",
          "--outdir",
          pasta.caminho,
          pasta.em("lo.xlsx"),
        ],
        { timeout: 120_000, stdio: "ignore" },
      );
      const csv = new TextDecoder().decode(pasta.ler("lo.csv"));
      expect(csv.split("\n")).toEqual([
        "Nome,Cidade,Nota,Comentário longo",
        `Ana,Lisboa,0.10,${"x".repeat(80)}`,
        ",,,",
        '"João ""Jó""",,=1+2,a & b <c>\tcom tab',
        ",Só B,,",
        "",
      ]);
    },
    150_000,
  );
});
