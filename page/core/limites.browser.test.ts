// HTML built to blow up the table reader, parsed by the engine itself.
import { describe, expect, it } from "vitest";
import { lerTabelaHtml } from "./html";
import { eErroLimite, limites } from "./limites";

function recusa(f: () => unknown): string {
  try {
    f();
  } catch (e) {
    if (eErroLimite(e)) return e.tipo;
    throw e;
  }
  return "not refused";
}

describe("lerTabelaHtml on hostile tables", () => {
  it("2 000 cells of colspan 50 over 20 000 one-cell rows are refused", () => {
    const html =
      "<table><tr>" +
      '<td colspan="50">a</td>'.repeat(2_000) +
      "</tr>" +
      "<tr><td>b</td></tr>".repeat(20_000) +
      "</table>";
    expect(recusa(() => lerTabelaHtml(html))).toBe("celulas");
  });

  it("cells whose spans add up past the bound are refused even in short rows", () => {
    const linha = "<tr>" + '<td colspan="50">x</td>'.repeat(100) + "</tr>";
    expect(recusa(() => lerTabelaHtml("<table>" + linha.repeat(2_001) + "</table>"))).toBe(
      "celulas",
    );
  });

  const aninhadas = (n: number) => "<table><tr><td>a".repeat(n) + "</td></tr></table>".repeat(n);

  it.each([10_000, 100_000])("tables nested %i deep are refused before parsing", (n) => {
    expect(recusa(() => lerTabelaHtml(aninhadas(n)))).toBe("tabelasHtml");
  });

  it("tables nested up to the bound read as the outer table, siblings do not add up", () => {
    const tabela = lerTabelaHtml(aninhadas(limites.tabelasHtml));
    expect(tabela.linhas).toEqual([["a".repeat(limites.tabelasHtml)]]);
    const irmas = "<table><tr><td>x</td></tr></table>".repeat(limites.tabelasHtml + 1);
    expect(lerTabelaHtml(irmas).linhas).toEqual([["x"]]);
  });

  it("rows of the outer table after a nested one stay in order", () => {
    const html =
      "<table><tr><td>1<table><tr><td>x</td></tr><tr><td>y</td></tr></table></td></tr>" +
      "<tbody><tr><td>2</td></tr></tbody><tr><td>3</td></tr></table>";
    expect(lerTabelaHtml(html).linhas).toEqual([["1xy"], ["2"], ["3"]]);
  });
});
