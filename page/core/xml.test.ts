import { describe, expect, it } from "vitest";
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

describe("scanning a sheet fed in pieces", () => {
  const inteira = porPartes([folha]);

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
