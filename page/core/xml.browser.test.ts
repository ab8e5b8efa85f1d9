// The streaming scanner must read workbook parts exactly as the browser's own XML
// parser does. The reading through a document tree below is the reference; both run on
// every fixture and must agree.
import { describe, expect, it } from "vitest";
import libreofficeUrl from "./amostras/libreoffice.xlsx?url";
import retocadoUrl from "./amostras/retocado.xlsx?url";
import { escreverXlsx } from "./exportacao";
import { lerXlsx } from "./importacao";
import { leitorXmlVarrimento, type LeitorXml, type LinhaXml } from "./xml";
import { lerZip } from "./zip";

const documento = (xml: string) => new DOMParser().parseFromString(xml, "application/xml");
const elementos = (raiz: Document | Element, nome: string) =>
  Array.from(raiz.getElementsByTagName(nome));
const juntar = (raiz: Element, nome: string) =>
  elementos(raiz, nome)
    .map((e) => e.textContent ?? "")
    .join("");

const leitorDom: LeitorXml = {
  partilhadas: (xml) => elementos(documento(xml), "si").map((si) => juntar(si, "t")),
  idPrimeiraFolha: (xml) => elementos(documento(xml), "sheet")[0]?.getAttribute("r:id") ?? null,
  alvoRelacao: (xml, id) =>
    elementos(documento(xml), "Relationship")
      .find((r) => r.getAttribute("Id") === id)
      ?.getAttribute("Target") ?? null,
  linhas(xml, aoLer) {
    for (const linha of elementos(documento(xml), "row")) {
      aoLer({
        r: linha.getAttribute("r"),
        celulas: elementos(linha, "c").map((c) => ({
          r: c.getAttribute("r"),
          t: c.getAttribute("t"),
          v: elementos(c, "v")[0]?.textContent ?? "",
          textos: juntar(c, "t"),
        })),
      });
    }
  },
};

function leitura(leitor: LeitorXml, xml: string) {
  const linhas: LinhaXml[] = [];
  leitor.linhas(xml, (linha) => linhas.push(linha));
  return {
    partilhadas: leitor.partilhadas(xml),
    folha: leitor.idPrimeiraFolha(xml),
    alvos: ["rId1", "rId2", "rId3", "rId7", "a b", ""].map((id) => leitor.alvoRelacao(xml, id)),
    linhas,
  };
}

async function membrosXml(bytes: Uint8Array): Promise<[string, string][]> {
  const lista: [string, string][] = [];
  for (const [nome, extrair] of lerZip(bytes)) {
    if (/\.(xml|rels)$/.test(nome)) lista.push([nome, new TextDecoder().decode(await extrair())]);
  }
  return lista;
}

const buscar = async (url: string) => new Uint8Array(await (await fetch(url)).arrayBuffer());

const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';

const feitosAMao: [string, string][] = [
  [
    "nested rich text and phonetic runs",
    `<sst ${NS}><si><r><t>a</t></r><r><rPr><b/></rPr><t xml:space="preserve"> b </t></r><rPh sb="0" eb="1"><t>ア</t></rPh></si><si><t/></si><si/><si><t>x<!-- c -->y<?pi z?></t></si></sst>`,
  ],
  [
    "entities, character references and CDATA",
    `<sst><si><t>&lt;&gt;&amp;&quot;&apos;&#65;&#x1F600;<![CDATA[<&amp;>]]></t></si></sst>`,
  ],
  [
    "line ends in text and attributes",
    `<worksheet>\r\n<sheetData>\r<row r="1"><c r="A1" t="str"><v>a\r\nb\rc\n</v></c><c r="B\r\n1"><v>x</v></c></row></sheetData></worksheet>`,
  ],
  [
    "white space and references in attributes",
    `<sheetData><row r=" 1\t"><c r='A1' t = "s"><v>0</v></c><c r="A&#10;2" t="&amp;&#x9;"><v/></c></row></sheetData>`,
  ],
  [
    "a > inside a quoted attribute",
    `<Relationships><Relationship Target="a>b" Id="rId1"/><Relationship Id='rId2' Target='c"d'/></Relationships>`,
  ],
  [
    "a value and texts inside a cell's value and inline string",
    `<d><row r="1"><c r="A1"><v>1<t>x</t></v><v>2</v><is><t>i</t><r><t>j</t></r></is></c><c r="B1"><is><t>k<v>3</v></t></is></c></row><row r="9"/></d>`,
  ],
  [
    "prefixed elements",
    `<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c></x:row><row xmlns="urn:y" r="2"><c r="A2"><v>2</v></c></row></x:sheetData></x:worksheet>`,
  ],
  [
    "a document type and a declaration",
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<!DOCTYPE workbook [<!ELEMENT workbook ANY>]>\n<!-- c --><workbook xmlns:r="urn:r"><sheets><sheet name="a" r:id="rId3"/><sheet r:id="rId1"/></sheets></workbook>`,
  ],
  [
    "a first sheet without r:id",
    `<workbook xmlns:r="urn:r"><sheets><sheet name="a"/><sheet r:id="rId1"/></sheets></workbook>`,
  ],
  [
    "rows in the plain form spreadsheet programs write, and forms just beside it",
    `<worksheet><sheetData><row r="1" spans="1:9"><c r="A1" t="s"><v>0</v></c><c r='B1' t='inlineStr'><is><t xml:space="preserve"> a&amp;b </t><t/><t>&#233;</t></is></c><c r="C1"/><c r="D1" s="1"><f>SUM(A1)</f><v>3</v></c><c r="E1"><f t="shared" si="0"/><v>4</v><v>5</v></c><c r="F1"><v/></c><c r="G1" ><is/></c> <c t="b"><v>1</v></c></row><row/><row r="3"><c r="A3"><v>x<!-- c -->y</v></c></row><row r="4" ><c r="A4"><v>1</v></c></row><row r="5"><c r="B5"><is><r><t>rico</t></r></is></c><c r="C&#53;"><v>&#x41;</v></c></row></sheetData></worksheet>`,
  ],
  [
    "cells outside rows and text outside cells",
    `<w><c r="A1"><v>fora</v></c><row r="1">solto<t>t</t><c r="A1"><is><t>a</t></is><v>v</v></c></row></w>`,
  ],
];

describe("the streaming scanner reads as the document tree does", () => {
  it.each(feitosAMao)("on %s", (_caso, xml) => {
    expect(elementos(documento(xml), "parsererror")).toHaveLength(0);
    expect(leitura(leitorXmlVarrimento, xml)).toEqual(leitura(leitorDom, xml));
  });

  it.each([
    ["LibreOffice", libreofficeUrl],
    ["openpyxl, touched up", retocadoUrl],
  ])("on every part of a workbook written by %s", async (_autor, url) => {
    const bytes = await buscar(url);
    const partes = await membrosXml(bytes);
    expect(partes.length).toBeGreaterThan(5);
    for (const [nome, xml] of partes) {
      expect({ nome, ...leitura(leitorXmlVarrimento, xml) }).toEqual({
        nome,
        ...leitura(leitorDom, xml),
      });
    }
    expect(await lerXlsx(bytes, "a.xlsx")).toEqual(await lerXlsx(bytes, "a.xlsx", leitorDom));
  });

  it("on every part of an exported workbook", async () => {
    const bytes = escreverXlsx([["a & b", "<c>"], [], ["\t\n", "x\u0001y"]], 'Nome "com" aspas');
    for (const [nome, xml] of await membrosXml(bytes)) {
      expect({ nome, ...leitura(leitorXmlVarrimento, xml) }).toEqual({
        nome,
        ...leitura(leitorDom, xml),
      });
    }
    expect(await lerXlsx(bytes, "a.xlsx")).toEqual(await lerXlsx(bytes, "a.xlsx", leitorDom));
  });

  it("never throws on malformed XML", () => {
    for (const [, xml] of feitosAMao) {
      for (let corte = 0; corte < xml.length; corte++) {
        expect(() =>
          leitura(leitorXmlVarrimento, xml.slice(0, corte) + "<&" + xml.slice(corte + 1)),
        ).not.toThrow();
      }
    }
  });
});

describe("workbooks in the browser engine", () => {
  it("inflates with the engine's decompressor and reads the first sheet", async () => {
    const tabela = await lerXlsx(await buscar(libreofficeUrl), "libreoffice.xlsx");
    expect(tabela.linhas[2]).toEqual(["3", "ab", "", 'x <y> & "z"', "-12.5"]);
  });
});
