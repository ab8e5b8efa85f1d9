import { describe, expect, it } from "vitest";
import {
  escolherTextos,
  escolherTextosAtualizacao,
  plural,
  textos,
  textosAtualizacao,
  type Textos,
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

describe("texts inside the Linux app", () => {
  // Every text a record can show: values filled in, the waiting screen's with the host's labels.
  const todos = (t: Partial<Textos>): string[] =>
    Object.entries(t).flatMap(([k, v]): string[] => {
      if (typeof v === "function") {
        const f = v as (...a: unknown[]) => string;
        return k === "esperaApp" ? ["Win+Z", "Ctrl+Shift+Alt+C"].map((a) => f(a)) : [f(2, 3, "x")];
      }
      return typeof v === "object" ? Object.values(v as Record<string, string>) : [String(v)];
    });

  it.each(["pt", "en"] as const)("name no Windows thing (%s)", (lingua) => {
    const linux = escolherTextos(lingua, "linux");
    expect(todos(linux).filter((x) => /Win\+Z|Windows|Explor/.test(x))).toEqual([]);
    expect(linux.esperaApp("Win+Z")).toContain(" Super+Z.");
    expect(linux.esperaApp("Ctrl+Shift+Alt+C")).toContain(" Ctrl+Shift+Alt+C.");
    // Only the waiting screen's two texts differ.
    const diferentes = Object.keys(linux).filter(
      (k) =>
        todos({ [k]: linux[k as keyof Textos] } as never).join() !==
        todos({ [k]: textos[lingua][k as keyof Textos] } as never).join(),
    );
    expect(diferentes.sort()).toEqual(["atalhoReserva", "esperaApp"]);
  });

  it.each([
    ["windows", "pt-PT"],
    [undefined, "pt-PT"],
    ["windows", "en-GB"],
    [null, "en-GB"],
  ] as const)("platform %s keeps the texts as they are (%s)", (plataforma, tag) => {
    expect(escolherTextos(tag, plataforma)).toBe(escolherTextos(tag));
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
