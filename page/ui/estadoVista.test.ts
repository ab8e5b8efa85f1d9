import { describe, expect, it } from "vitest";
import { ErroLimite } from "../core";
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
