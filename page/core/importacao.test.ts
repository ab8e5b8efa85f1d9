import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { executar, pastaTemporaria, PYTHON } from "./amostras/externos";
import { escreverXlsx } from "./exportacao";
import { abrirFicheiro, indiceColuna, lerXlsx } from "./importacao";
import { escreverZip } from "./zip";

const utf8 = (texto: string) => new TextEncoder().encode(texto);
const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const NS_R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';

/** A workbook of hand-written parts; parts left out are absent from the archive. */
function livro(partes: Record<string, string>): Uint8Array {
  return escreverZip(Object.entries(partes).map(([nome, texto]) => ({ nome, dados: utf8(texto) })));
}

const comFolha = (sheetData: string, partilhadas?: string) =>
  livro({
    "xl/workbook.xml": `<workbook ${NS} ${NS_R}><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>`,
    "xl/_rels/workbook.xml.rels": `<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>`,
    "xl/worksheets/sheet1.xml": `<worksheet ${NS}><sheetData>${sheetData}</sheetData></worksheet>`,
    ...(partilhadas === undefined
      ? {}
      : { "xl/sharedStrings.xml": `<sst ${NS}>${partilhadas}</sst>` }),
  });

const ler = async (bytes: Uint8Array) => (await lerXlsx(bytes, "t.xlsx")).linhas;

describe("indiceColuna", () => {
  it.each([
    ["A1", 0],
    ["Z9", 25],
    ["AA10", 26],
    ["AZ3", 51],
    ["XFD1048576", 16383],
    ["B", 1],
  ])("%s → %i", (referencia, indice) => {
    expect(indiceColuna(referencia)).toBe(indice);
  });
});

describe("lerXlsx on workbooks written by spreadsheet programs", () => {
  const pasta = pastaTemporaria();
  const amostra = (nome: string) => pasta.ler(nome);
  beforeAll(() => {
    executar(PYTHON, [join(__dirname, "amostras", "gerar_livros.py"), pasta.caminho]);
  }, 180_000);
  afterAll(() => pasta.apagar());

  it("reads openpyxl's inline strings, numbers, booleans, dates and a formula without a cached value", async () => {
    const tabela = await lerXlsx(amostra("openpyxl.xlsx"), "openpyxl.xlsx");
    expect(tabela).toEqual({
      nome: "openpyxl.xlsx",
      linhas: [
        ["nome", "0.1", "TRUE", "45352", "FALSE"],
        ["", "", "", "", ""],
        ["", "", "x<y&z", "", ""],
        ["çãé € 😀", "12345678901", "", "-0.5", ""],
      ],
    });
  });

  it("reads the first listed sheet from sheet2.xml, with shared and rich strings and cached values", async () => {
    expect(await ler(amostra("retocado.xlsx"))).toEqual([
      ["nome", "0.1", "TRUE", "45352", "FALSE"],
      ["", "", "", "", ""],
      ["3", "meio negrito fim", "x<y&z", "東京トウキョウ", "#DIV/0!"],
      ["çãé € 😀", "12345678901", "", "0.10000000000000001", ""],
    ]);
  });

  it.skipIf(!existsSync("/usr/bin/soffice"))(
    "reads a workbook written by LibreOffice",
    async () => {
      expect(await ler(amostra("libreoffice.xlsx"))).toEqual([
        ["Nome", "meio negrito fim", "0.1", "1", "45352"],
        ["", "", "", "", ""],
        ["3", "ab", "", 'x <y> & "z"', "-12.5"],
      ]);
    },
  );
});

describe("lerXlsx", () => {
  it("keeps a missing middle row and cell gaps as empty texts", async () => {
    const bytes = comFolha(
      '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="C1"><v>3</v></c></row>' +
        '<row r="3"><c r="B3"><v>b</v></c></row>',
    );
    expect(await ler(bytes)).toEqual([
      ["a", "", "3"],
      ["", "", ""],
      ["", "b", ""],
    ]);
  });

  it("places rows without r after the highest so far, and a repeated index replaces", async () => {
    const bytes = comFolha(
      '<row r="2"><c r="A2"><v>dois</v></c></row><row><c r="A3"><v>três</v></c></row>' +
        '<row r="1"><c r="A1"><v>um</v></c></row><row><c r="A4"><v>quatro</v></c></row>' +
        '<row r="2"><c r="B2"><v>novo</v></c></row>',
    );
    expect(await ler(bytes)).toEqual([
      ["um", ""],
      ["", "novo"],
      ["três", ""],
      ["quatro", ""],
    ]);
  });

  it("drops trailing rows of empty strings, but keeps a far formatted cell's width", async () => {
    const bytes = comFolha(
      '<row r="1"><c r="A1"><v>x</v></c><c r="E1" s="3"/></row>' +
        '<row r="2"><c r="A2" t="s"><v>0</v></c></row><row r="5"><c r="C5" s="1"/></row>',
      "<si><t></t></si>",
    );
    expect(await ler(bytes)).toEqual([["x", "", "", "", ""]]);
  });

  it.each([
    [
      "booleans",
      '<c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><v>0</v></c><c r="C1" t="b"><v>true</v></c>',
      ["TRUE", "FALSE", "FALSE"],
    ],
    [
      "shared indexes out of range or odd",
      '<c r="A1" t="s"><v>5</v></c><c r="B1" t="s"/><c r="C1" t="s"><v>x</v></c><c r="D1" t="s"><v>1</v></c>',
      ["", "", "", "um"],
    ],
    [
      "a formula's cached string and an error",
      '<c r="A1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="B1" t="e"><v>#N/A</v></c>',
      ["ab", "#N/A"],
    ],
    ["the first v only", '<c r="A1"><v>1</v><v>2</v></c>', ["1"]],
    [
      "inline rich runs",
      '<c r="A1" t="inlineStr"><is><r><t>a</t></r><r><t xml:space="preserve"> b</t></r></is></c>',
      ["a b"],
    ],
    [
      "entities, CDATA and line ends",
      '<c r="A1"><v>&lt;&#65;&#x42;&amp;&quot;&apos;</v></c><c r="B1"><v><![CDATA[<x>&amp;]]></v></c><c r="C1"><v>a\r\nb\rc</v></c>',
      ["<AB&\"'", "<x>&amp;", "a\nb\nc"],
    ],
    [
      "cells without r after the previous one",
      '<c r="B1"><v>b</v></c><c><v>c</v></c><c r="a1"><v>a</v></c>',
      ["a", "b", "c"],
    ],
    ["a later cell at the same column", '<c r="A1"><v>1</v></c><c r="A1"><v>2</v></c>', ["2"]],
    [
      "a reference beyond the last column",
      '<c r="A1"><v>a</v></c><c r="XFE1"><v>b</v></c>',
      ["a", "b"],
    ],
  ])("reads %s", async (_caso, celulas, linha) => {
    expect(
      await ler(
        comFolha(
          `<row r="1">${celulas}</row>`,
          "<si><t>zero</t></si><si><r><t>u</t></r><r><t>m</t></r></si>",
        ),
      ),
    ).toEqual([linha]);
  });

  it("ignores a row number beyond the last row instead of filling a million rows", async () => {
    expect(
      await ler(
        comFolha(
          '<row r="1"><c r="A1"><v>1</v></c></row><row r="99999999"><c r="A9"><v>2</v></c></row>',
        ),
      ),
    ).toEqual([["1"], ["2"]]);
  });

  it("finds nothing in elements with a namespace prefix", async () => {
    const bytes = livro({
      "xl/worksheets/sheet1.xml": `<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>`,
    });
    expect(await ler(bytes)).toEqual([]);
  });

  it.each([
    ["an absolute target", "/xl/worksheets/sheet2.xml"],
    ["a relative target", "worksheets/sheet2.xml"],
  ])("follows the first listed sheet through %s", async (_caso, alvo) => {
    const bytes = livro({
      "xl/workbook.xml": `<workbook ${NS} ${NS_R}><sheets><sheet name="B" r:id="rId7"/><sheet name="A" r:id="rId1"/></sheets></workbook>`,
      "xl/_rels/workbook.xml.rels": `<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/><Relationship Id="rId7" Target="${alvo}"/><Relationship Id="rId7" Target="worksheets/sheet1.xml"/></Relationships>`,
      "xl/worksheets/sheet1.xml": `<worksheet><sheetData><row><c r="A1"><v>primeira</v></c></row></sheetData></worksheet>`,
      "xl/worksheets/sheet2.xml": `<worksheet><sheetData><row><c r="A1"><v>segunda</v></c></row></sheetData></worksheet>`,
    });
    expect(await ler(bytes)).toEqual([["segunda"]]);
  });

  it("falls back to sheet1.xml and reads no rows from an archive without workbook parts", async () => {
    expect(
      await ler(
        livro({
          "xl/worksheets/sheet1.xml":
            '<worksheet><sheetData><row><c r="A1"><v>1</v></c></row></sheetData></worksheet>',
        }),
      ),
    ).toEqual([["1"]]);
    expect(await ler(livro({ "outro.txt": "nada" }))).toEqual([]);
    expect(await ler(escreverZip([]))).toEqual([]);
  });

  it("reads up to the fault in malformed XML and never stops on it", async () => {
    const truncada = livro({
      "xl/worksheets/sheet1.xml":
        '<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c><c r="B2"',
    });
    expect(await ler(truncada)).toEqual([["1"], ["2"]]);
    const trocada = livro({
      "xl/worksheets/sheet1.xml":
        '<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetTada><row r="2"><c r="A2"><v>2</v></c></row>',
    });
    expect(await ler(trocada)).toEqual([["1"]]);
    for (const lixo of [
      "",
      "não é xml",
      "<<<>>>",
      "<a b='>",
      "\u0000\uFFFF",
      "<?xml?><!DOCTYPE x [<!ENTITY e 'v'>]><x>&e;</x>",
    ]) {
      expect(
        await ler(
          livro({
            "xl/worksheets/sheet1.xml": lixo,
            "xl/workbook.xml": lixo,
            "xl/sharedStrings.xml": lixo,
          }),
        ),
      ).toEqual([]);
    }
  });

  it("extracts only the parts it needs", async () => {
    // Every other member is marked as deflated but holds no valid DEFLATE data.
    const bytes = comFolha('<row r="1"><c r="A1"><v>1</v></c></row>');
    const comLixo = escreverZip([
      { nome: "xl/styles.xml", dados: new Uint8Array([0xff, 0xff, 0xff]) },
      { nome: "xl/worksheets/sheet2.xml", dados: new Uint8Array([0xff, 0xff, 0xff]) },
    ]);
    const vista = new DataView(comLixo.buffer);
    let p = vista.getUint32(comLixo.length - 6, true);
    for (let i = 0; i < 2; i++, p += 46 + vista.getUint16(p + 28, true))
      vista.setUint16(p + 10, 8, true);
    // Join the two archives' members: the reader only needs the central directory.
    const juntos = new Uint8Array(bytes.length + comLixo.length);
    juntos.set(comLixo);
    juntos.set(bytes, comLixo.length);
    const fim = new DataView(juntos.buffer);
    const cd = fim.getUint32(juntos.length - 6, true) + comLixo.length;
    fim.setUint32(juntos.length - 6, cd, true);
    for (let q = cd, i = 0; i < 3; i++, q += 46 + fim.getUint16(q + 28, true)) {
      fim.setUint32(q + 42, fim.getUint32(q + 42, true) + comLixo.length, true);
    }
    expect(await ler(juntos)).toEqual([["1"]]);
  });

  it("fails with zip on bytes that are not an archive", async () => {
    await expect(lerXlsx(utf8("a,b\n1,2\n"), "x.xlsx")).rejects.toThrow(new Error("zip"));
  });

  it("reads back what the export wrote", async () => {
    const linhas = [["Título", "b", ""], [], ["1 < 2 & 3", "", "tab\tlf\ncr"], ["", "", "😀"]];
    expect(await ler(escreverXlsx(linhas, "Folha"))).toEqual([
      ["Título", "b", ""],
      ["", "", ""],
      ["1 < 2 & 3", "", "tab\tlf\ncr"],
      ["", "", "😀"],
    ]);
  });
});

describe("abrirFicheiro", () => {
  const xlsx = escreverXlsx([["a", "b"]]);

  it.each([
    ["DADOS.XLSX", xlsx, [["a", "b"]]],
    ["dados.xlsx", xlsx.buffer as ArrayBuffer, [["a", "b"]]],
    [
      "dados.csv",
      utf8("x;y\n1;2\n"),
      [
        ["x", "y"],
        ["1", "2"],
      ],
    ],
    ["dados.xls", utf8("x,y\n"), [["x", "y"]]],
  ])("reads %s by its name", async (nome, bytes, linhas) => {
    expect(await abrirFicheiro(nome, bytes)).toEqual({ nome, linhas });
  });

  it("reports a file named .xlsx that is not an archive with zip", async () => {
    await expect(abrirFicheiro("falso.xlsx", utf8("texto"))).rejects.toThrow(new Error("zip"));
  });
});
