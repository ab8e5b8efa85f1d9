import { describe, expect, it } from "vitest";
import {
  escolherTextos,
  escolherTextosAtualizacao,
  plural,
  textos,
  textosAtualizacao,
} from "./textos";

describe("choice of language", () => {
  it.each([
    ["EN-us", "en", "en"],
    ["en-GB", "en", "en"],
    ["en", "en", "en"],
    ["pt-BR", "pt", "pt"],
    ["pt-PT", "pt", "pt"],
    ["fr-FR", "pt", "en"],
    ["", "pt", "en"],
    [undefined, "pt", "en"],
    [null, "pt", "en"],
  ] as const)("%s → texts %s, update texts %s", (tag, principal, atualizacao) => {
    expect(escolherTextos(tag)).toBe(textos[principal]);
    expect(escolherTextosAtualizacao(tag)).toBe(textosAtualizacao[atualizacao]);
  });

  it("both languages have the same keys, nested tables included", () => {
    const chaves = (o: object): string[] =>
      Object.entries(o)
        .flatMap(([k, v]) => (v && typeof v === "object" ? chaves(v).map((s) => `${k}.${s}`) : [k]))
        .sort();
    expect(chaves(textos.en)).toEqual(chaves(textos.pt));
    expect(chaves(textosAtualizacao.en)).toEqual(chaves(textosAtualizacao.pt));
  });
});

describe("plural and texts with values", () => {
  it.each([
    [1, "1 linha"],
    [0, "0 linhas"],
    [2, "2 linhas"],
    [20000, "20000 linhas"],
    [1234567, "1234567 linhas"],
  ])("plural(%d)", (n, esperado) => {
    expect(plural(n, "linha", "linhas")).toBe(esperado);
  });

  it("size, block copy and export", () => {
    expect(textos.pt.dimensao(1, 1)).toBe("1 linha × 1 coluna");
    expect(textos.en.dimensao(1, 1)).toBe("1 row × 1 column");
    expect(textos.pt.dimensao(20000, 3)).toBe("20000 linhas × 3 colunas");
    expect(textos.pt.copiadoBloco(3, 2, "tal")).toBe("Copiado: 3 linhas × 2 (Como está)");
    expect(textos.en.copiadoBloco(3, 2, "tal")).toBe("Copied: 3 rows × 2 (As is)");
    expect(textos.pt.copiadoBloco(1, 1, textos.pt.forma.linha)).toBe(
      "Copiado: 1 linha × 1 (Numa linha)",
    );
    expect(textos.pt.exportado(1)).toBe("Exportado: 1 linha.");
    expect(textos.en.exportado(0)).toBe("Exported: 0 rows.");
    expect(textos.pt.coluna(12)).toBe("Coluna 12");
    expect(textos.en.copiarLinha(3)).toBe("Copy row 3");
    expect(textos.pt.copiarColuna("Preço")).toBe("Copiar a coluna Preço");
  });

  it("waiting with the shortcut, and the exact texts other programs show", () => {
    expect(textos.pt.esperaApp("Win+Z")).toBe(
      "Selecione o que quiser em qualquer programa (Excel, browser, Word, ficheiros no Explorador) e carregue em Win+Z. Ou botão direito numa pasta → «Abrir no ravoQT».",
    );
    expect(textos.en.esperaApp("Ctrl+Shift+Alt+C")).toContain(
      "press Ctrl+Shift+Alt+C. Or right-click a folder → “Open in ravoQT”.",
    );
    expect(textos.pt.cortado).toBe(
      "Mostrados só os primeiros 20 000 — escolha uma pasta mais pequena.",
    );
    expect(textos.en.atalhoReserva).toContain("“Ativar o Win+Z agora”");
    expect(textos.pt.separador.virgula).toBe("vírgula  a, b");
    expect(textos.en.separador.aspas).toBe("SQL  'a','b'");
    expect(textos.pt.separador.tab).toBe("tab");
  });

  it("update notice", () => {
    const pt = textosAtualizacao.pt;
    const en = textosAtualizacao.en;
    expect(pt.aDescarregar()).toBe("A descarregar…");
    expect(pt.aDescarregar(0)).toBe("A descarregar… 0%");
    expect(en.aDescarregar(null)).toBe("Downloading…");
    expect(en.aDescarregar(57)).toBe("Downloading… 57%");
    expect(pt.titulo("0.3.0")).toBe("ravoQT 0.3.0 disponível");
    expect(en.tens("0.2.1")).toBe("You have 0.2.1.");
    expect(pt.falhou).toMatch(
      /^Não consegui atualizar\. Tenta mais tarde, ou descarrega em [^/\s:]+\/ravoqt\.$/,
    );
    expect(en.falhou).toMatch(
      /^Could not update\. Try again later, or download from [^/\s:]+\/ravoqt\.$/,
    );
  });
});
