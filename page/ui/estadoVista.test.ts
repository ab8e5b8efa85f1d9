import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  criarGrelha,
  ErroLimite,
  extrairBloco,
  formatarCopia,
  intervaloTudo,
  opcoesPadrao,
} from "../core";
import { avisoDaFalha, estadoDeEntrada } from "./estadoVista";
import { textos } from "./textos";

describe("a refusal by size in the warning box", () => {
  const semHost = () => Promise.reject(new Error("no host"));

  it("a pasted table too large to lay out gives the sentence of its language", () => {
    const texto = "\t".repeat(9_999) + "\n" + "x\n".repeat(2_000);
    let falha: unknown;
    try {
      estadoDeEntrada({ tipo: "clipboard", texto }, semHost);
    } catch (e) {
      falha = e;
    }
    expect(avisoDaFalha(falha, textos.pt)).toBe(textos.pt.limites.celulas);
    expect(avisoDaFalha(falha, textos.en)).toBe(textos.en.limites.celulas);
    expect(textos.pt.limites.celulas).toBe(
      "Esta tabela é grande demais para mostrar: passa de 10 000 000 células (linhas × colunas).",
    );
    expect(textos.en.limites.celulas).toBe(
      "This table is too large to show: over 10,000,000 cells (rows × columns).",
    );
  });

  it("other failures keep their kind and message", () => {
    expect(avisoDaFalha(new Error("zip"), textos.pt)).toBe("Error: zip");
    expect(avisoDaFalha("sem acesso", textos.pt)).toBe("sem acesso");
    expect(avisoDaFalha(new ErroLimite("texto", 1), textos.en)).toBe(textos.en.limites.texto);
  });
});

describe("the clipboard fixture of the browser and desktop tests", () => {
  // Those tests compare the system clipboard with these bytes; here they are held to what the
  // page makes of the same capture, so the two cannot drift apart.
  const fixture = JSON.parse(
    readFileSync(new URL("../core/amostras/copia-tres.json", import.meta.url), "utf8"),
  ) as { entrada: string; texto: string; html: string };

  it("is what Ctrl+A, Ctrl+C makes of the captured text with the default options", () => {
    const estado = estadoDeEntrada({ tipo: "clipboard", texto: fixture.entrada }, () =>
      Promise.reject(new Error("no host")),
    );
    if (estado instanceof Promise || estado.k !== "bruta") throw new Error("not a table");
    const grelha = criarGrelha(estado.b, textos.pt, false);
    const copia = formatarCopia(extrairBloco(grelha, [intervaloTudo(grelha)]), opcoesPadrao);
    expect({ texto: copia.texto, html: copia.html }).toEqual({
      texto: fixture.texto,
      html: fixture.html,
    });
    // The row that lost its empty cells in an engine's re-serialising keeps them here.
    expect(fixture.html).toContain("<tr><td>Pão de ló</td><td></td><td></td></tr>");
  });
});
