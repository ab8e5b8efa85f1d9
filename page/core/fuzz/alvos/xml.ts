import { leitorXmlVarrimento, type LinhaXml } from "../../xml";
import { limites } from "../../limites";
import { colunaCelula } from "../../referenciaCelula";
import { exigir, tolerarLimites, type Alvo } from "../alvo";
import { numerosCaso, porTamanho, sorte, textoDeNumeros, type Tokens } from "../mutacao";

const utf8 = new TextEncoder();
const deUtf8 = new TextDecoder();

export const TOKENS_XML: Tokens = {
  comuns: [
    "<row>",
    "</row>",
    '<row r="2">',
    "<c>",
    "</c>",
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
  ],
  // A row a million down, a column at the far right: a sheet of a million rows or 16 384
  // columns takes seconds to read.
  raros: ['<row r="1048576">', '<c r="XFD1">'],
};

/** A sheet fed to the scanner whole and in pieces cut at the given places. */
export interface FolhaCortada {
  xml: string;
  cortes: number[];
}

const CORTES_XML = ["\r", "<", "!", "&", "]", "/", '"', "-", "?"];

/** The XML scanner: the same reading wherever the input is cut, and no failure but a bound. */
export function alvoXml(sementes: readonly string[]): Alvo<FolhaCortada> {
  const textos = porTamanho(sementes);
  return {
    nome: "xml",
    entrada: numerosCaso(8).map((n) => {
      const xml = textoDeNumeros(n, textos, TOKENS_XML);
      const r = sorte(~n[0]);
      const cortes: number[] = [];
      for (let k = r(7); k > 0; k--) {
        // Half the cuts fall anywhere, half just after a character that starts or ends a
        // construct (a line end, a tag, an entity, a section end), where a split is hardest.
        const p = r(2) === 0 ? xml.indexOf(CORTES_XML[r(CORTES_XML.length)], r(xml.length)) : -1;
        cortes.push(p >= 0 ? p + 1 : r(xml.length + 1));
      }
      return { xml, cortes };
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
      // Fed as UTF-8 bytes cut at the same places, lent records as the workbook reader takes
      // them: the same as reading the text those bytes decode to.
      const bytes = utf8.encode(xml);
      const lerBytes = (pedacos: Uint8Array[]) => {
        const linhas: unknown[] = [];
        const a = leitorXmlVarrimento.linhasPorPartes!((l) => {
          linhas.push([
            l.r,
            l.celulas.map((c) => [c.coluna ?? colunaCelula(c.r), c.t, c.v, c.textos]),
          ]);
        }, true);
        for (const p of pedacos) a.alimentarBytes!(p);
        a.acabar();
        return linhas;
      };
      const emBytes = await tolerarLimites(() =>
        lerBytes(
          [0, ...pontos.map((p) => Math.min(p, bytes.length)), bytes.length].flatMap((p, k, l) =>
            k === 0 ? [] : [bytes.subarray(l[k - 1], Math.max(l[k - 1], p))],
          ),
        ),
      );
      const doTexto = await tolerarLimites(() => ler([deUtf8.decode(bytes)]));
      if (emBytes && doTexto) {
        const esperadas = doTexto.map((l) => [
          l.r,
          l.celulas.map((c) => [colunaCelula(c.r), c.t, c.v, c.textos]),
        ]);
        exigir(
          JSON.stringify(esperadas) === JSON.stringify(emBytes),
          "reading the bytes differs from reading their text",
        );
      }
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
