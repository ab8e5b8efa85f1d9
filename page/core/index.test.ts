import { describe, expect, it } from "vitest";
import * as nucleo from "./index";
import type { TextosGrelha } from "./index";

// The page and other programs' tests reach the core only through its entry, by these names.
const operacoes = [
  "criarIntervalo",
  "intervaloTudo",
  "intervaloLinha",
  "intervaloColuna",
  "celulaSelecionada",
  "contarCelulas",
  "sequencia",
  "indicesUnidos",
  "mesmaSequencia",
  "extrairBloco",
  "aplicarCaixa",
  "semQuebras",
  "escaparHtml",
  "transpor",
  "formatarCopia",
  "linhasExportacao",
  "acertarLinhas",
  "lerDelimitado",
  "detetarSeparador",
  "lerTexto",
  "lerFicheiroTexto",
  "lerTabelaHtml",
  "criarGrelha",
  "grelhaDeFicheiros",
  "pastaComum",
  "formatarTamanho",
  "formatarData",
  "calcularCrc32",
  "escreverZip",
  "lerZip",
  "escaparXml",
  "letrasColuna",
  "escreverXlsx",
  "nomeExportacao",
  "abrirFicheiro",
  "lerXlsx",
  "indiceColuna",
] as const;

const textos: TextosGrelha = {
  coluna: (n) => `Col ${n}`,
  texto: "Txt",
  ficheiros: {
    nome: "N",
    extensao: "E",
    pasta: "P",
    caminho: "C",
    tamanho: "T",
    bytes: "B",
    modificado: "M",
    criado: "Cr",
    tipo: "Ti",
    ePasta: "dir",
    eFicheiro: "file",
  },
};

describe("core entry", () => {
  it.each(operacoes)("exports %s", (nome) => {
    expect(typeof nucleo[nome]).toBe("function");
  });

  it("exports the default copy options and the joining texts", () => {
    expect(nucleo.opcoesPadrao).toBeDefined();
    expect(nucleo.separadores).toBeDefined();
  });

  it("takes pasted text through to a copy of the whole grid", () => {
    const tabela = nucleo.lerTexto("Nome;Cidade\r\nAna;Évora\r\nRui;\r\n");
    const g = nucleo.criarGrelha(tabela, textos, true);
    const bloco = nucleo.extrairBloco(g, [nucleo.intervaloTudo(g)]);
    const copia = nucleo.formatarCopia(bloco, {
      ...nucleo.opcoesPadrao,
      caixa: "maiusculas",
      titulos: true,
    });
    expect(copia.texto).toBe("NOME\tCIDADE\nANA\tÉVORA\nRUI\t");
    expect(copia.html).toBe(
      "<table><tr><th>NOME</th><th>CIDADE</th></tr><tr><td>ANA</td><td>ÉVORA</td></tr>" +
        "<tr><td>RUI</td><td></td></tr></table>",
    );
    expect(copia.resumo).toEqual({ linhas: 2, colunas: 2, valores: 4 });
  });
});
