import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  aplicarCaixa,
  escaparHtml,
  formatarCopia,
  linhasExportacao,
  opcoesPadrao,
  semQuebras,
  separadores,
  transpor,
  type Caixa,
  type Copia,
  type Opcoes,
} from "./copia";
import { extrairBloco } from "./grelha";
import type { Bloco, Grelha } from "./tipos";

const op = (mudancas: Partial<Opcoes> = {}): Opcoes => ({ ...opcoesPadrao, ...mudancas });
const bloco = (linhas: Bloco["linhas"], titulos: string[] = []): Bloco => ({ titulos, linhas });

describe("opcoesPadrao", () => {
  it("copies the block as it is: a table, original case, no titles", () => {
    const copia = formatarCopia(bloco([["Ab", "c"]], ["T", "U"]), opcoesPadrao);
    expect(copia.texto).toBe("Ab\tc");
    expect(copia.html).toBe("<table><tr><td>Ab</td><td>c</td></tr></table>");
  });

  it("joins the one-line shape with a comma and a space", () => {
    expect(formatarCopia(bloco([["a", "b"]]), op({ forma: "linha" })).texto).toBe("a, b");
  });

  it("cannot be changed by a caller", () => {
    expect(() => {
      (opcoesPadrao as Opcoes).caixa = "maiusculas";
    }).toThrow(TypeError);
    expect(() => {
      (separadores as Record<string, string>).virgula = ";";
    }).toThrow(TypeError);
  });
});

describe("text helpers", () => {
  it.each([
    ["straße", "maiusculas", "STRASSE"],
    ["ação Ñ", "maiusculas", "AÇÃO Ñ"],
    ["ÁRVORE É", "minusculas", "árvore é"],
    ["Misto", "original", "Misto"],
    ["Misto", "outra", "Misto"],
  ])("aplicarCaixa(%j, %s) = %j", (texto, caixa, esperado) => {
    // Stored options are checked on reading; a value that slips through leaves the text as is.
    expect(aplicarCaixa(texto, caixa as Caixa)).toBe(esperado);
  });

  it.each([
    ["a\tb", "a b"],
    ["a\r\n\t\nb", "a b"],
    ["\na\r", " a "],
    ["  a  b  ", "  a  b  "],
    ["a\u2028b\vc", "a\u2028b\vc"],
  ])("semQuebras(%j) = %j", (texto, esperado) => {
    expect(semQuebras(texto)).toBe(esperado);
  });

  it.each([
    ['<a href="x">&amp;\'</a>', "&lt;a href=&quot;x&quot;&gt;&amp;amp;'&lt;/a&gt;"],
    ["plain", "plain"],
  ])("escaparHtml(%j)", (texto, esperado) => {
    expect(escaparHtml(texto)).toBe(esperado);
  });

  it.each([
    { linhas: [], esperado: [] },
    { linhas: [[], []], esperado: [] },
    {
      linhas: [["a", "b", "c"], [], ["d"]],
      esperado: [
        ["a", "", "d"],
        ["b", "", ""],
        ["c", "", ""],
      ],
    },
  ])("transpor($linhas)", ({ linhas, esperado }) => {
    expect(transpor(linhas)).toEqual(esperado);
  });
});

describe("formatarCopia, single value", () => {
  const formas = ["tal", "transposta", "linha", "coluna"] as const;

  it.each(formas)("one cell in shape %s goes out verbatim, without html", (forma) => {
    const copia = formatarCopia(bloco([["a\tb\nc"]], ["T"]), op({ forma, separador: "aspas" }));
    expect(copia).toEqual({
      texto: "a\tb\nc",
      resumo: { linhas: 1, colunas: 1, valores: 1, unico: "a\tb\nc" },
    });
    expect("html" in copia).toBe(false);
  });

  it("an empty single cell is still a present unico", () => {
    const copia = formatarCopia(bloco([[""]], ["T"]), op({ forma: "linha" }));
    expect(copia.texto).toBe("");
    expect(copia.html).toBeUndefined();
    expect(copia.resumo).toEqual({ linhas: 1, colunas: 1, valores: 1, unico: "" });
    expect("unico" in copia.resumo).toBe(true);
  });

  it("applies the case to the single value", () => {
    const copia = formatarCopia(bloco([["rua"]], ["T"]), op({ caixa: "maiusculas" }));
    expect(copia.texto).toBe("RUA");
    expect(copia.resumo.unico).toBe("RUA");
  });

  it.each([
    ["tal", "Nome\nAna", "<table><tr><th>Nome</th></tr><tr><td>Ana</td></tr></table>"],
    ["transposta", "Nome\tAna", "<table><tr><td>Nome</td><td>Ana</td></tr></table>"],
    ["linha", "'d''Ana'", undefined],
    ["coluna", "d'Ana", undefined],
  ] as const)("one cell with titles on, shape %s", (forma, texto, html) => {
    const valor = forma === "tal" || forma === "transposta" ? "Ana" : "d'Ana";
    const copia = formatarCopia(
      bloco([[valor]], ["Nome"]),
      op({ forma, titulos: true, separador: "aspas" }),
    );
    expect(copia.texto).toBe(texto);
    expect(copia.html).toBe(html);
    expect(copia.resumo.unico).toBe(valor);
  });

  it("titles on over a block without titles keeps the single-value rule", () => {
    const copia = formatarCopia(bloco([["x"]]), op({ titulos: true, separador: "aspas" }));
    expect(copia).toEqual({
      texto: "x",
      resumo: { linhas: 1, colunas: 0, valores: 1, unico: "x" },
    });
  });

  it("a stacked block whose only value sits after a separator is still one value", () => {
    const copia = formatarCopia(bloco([[], undefined, ["só"]], ["A"]), op());
    expect(copia).toEqual({
      texto: "só",
      resumo: { linhas: 2, colunas: 1, valores: 1, unico: "só" },
    });
  });
});

describe("formatarCopia, one-line and one-column shapes", () => {
  const b = bloco([["a", "", "b"], ["", "O'Neil"], undefined, ["c\td", ""]], ["X", "Y", "Z"]);

  it.each([
    ["virgula", "a, b, O'Neil, c\td"],
    ["pontoVirgula", "a;b;O'Neil;c\td"],
    ["espaco", "a b O'Neil c\td"],
    ["tab", "a\tb\tO'Neil\tc\td"],
    ["aspas", "'a','b','O''Neil','c\td'"],
  ] as const)("linha with %s drops empty values", (separador, texto) => {
    for (const titulos of [false, true]) {
      const copia = formatarCopia(b, op({ forma: "linha", separador, titulos }));
      expect(copia.texto).toBe(texto);
      expect(copia.html).toBeUndefined();
    }
  });

  it("coluna joins by line feed, keeping inner breaks and no titles", () => {
    const copia = formatarCopia(b, op({ forma: "coluna", titulos: true }));
    expect(copia.texto).toBe("a\nb\nO'Neil\nc\td");
    expect(copia.html).toBeUndefined();
    expect(copia.resumo).toEqual({ linhas: 3, colunas: 3, valores: 7 });
  });

  it.each(["linha", "coluna"] as const)("%s over empty cells only gives empty text", (forma) => {
    const copia = formatarCopia(bloco([["", ""]]), op({ forma, separador: "aspas" }));
    expect(copia.texto).toBe("");
    expect(copia.html).toBeUndefined();
  });

  it("a separator this build does not know joins like the default", () => {
    for (const separador of ["ponto", "toString", "__proto__"]) {
      const copia = formatarCopia(
        bloco([["a", "b"]]),
        op({ forma: "linha", separador: separador as Opcoes["separador"] }),
      );
      expect(copia.texto).toBe("a, b");
    }
  });

  it("quotes apostrophes after the case change", () => {
    const copia = formatarCopia(
      bloco([["ß'x", "y"]]),
      op({ forma: "linha", separador: "aspas", caixa: "maiusculas" }),
    );
    expect(copia.texto).toBe("'SS''X','Y'");
  });
});

describe("formatarCopia, table shapes", () => {
  it("tal: tabs between cells, breaks flattened in text, kept and escaped in html", () => {
    const copia = formatarCopia(
      bloco(
        [
          ["a\r\n\tb", "x<y"],
          ["\"q\" & 'p'", ""],
        ],
        ["T1", "T&2"],
      ),
      op({ titulos: true }),
    );
    expect(copia.texto).toBe("T1\tT&2\na b\tx<y\n\"q\" & 'p'\t");
    expect(copia.html).toBe(
      "<table><tr><th>T1</th><th>T&amp;2</th></tr>" +
        "<tr><td>a\r\n\tb</td><td>x&lt;y</td></tr>" +
        "<tr><td>&quot;q&quot; &amp; 'p'</td><td></td></tr></table>",
    );
    expect(copia.resumo).toEqual({ linhas: 2, colunas: 2, valores: 4 });
  });

  it("titles off leaves out the header row", () => {
    const copia = formatarCopia(bloco([["1", "2"], ["3"]], ["A", "B"]), op());
    expect(copia.texto).toBe("1\t2\n3");
    expect(copia.html).toBe("<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>");
  });

  it("any other shape value takes the table path", () => {
    const copia = formatarCopia(bloco([["1", "2"]]), {
      ...op(),
      forma: "outra" as Opcoes["forma"],
    });
    expect(copia.texto).toBe("1\t2");
    expect(copia.html).toBe("<table><tr><td>1</td><td>2</td></tr></table>");
  });

  it("maiusculas converts titles too", () => {
    const copia = formatarCopia(
      bloco([["rua", "ß"]], ["nome", "straße"]),
      op({ caixa: "maiusculas", titulos: true }),
    );
    expect(copia.texto).toBe("NOME\tSTRASSE\nRUA\tSS");
  });

  it("an empty block gives an empty text and an empty table", () => {
    for (const forma of ["tal", "transposta"] as const) {
      const copia = formatarCopia(bloco([]), op({ forma, titulos: true }));
      expect(copia).toEqual({
        texto: "",
        html: "<table></table>",
        resumo: { linhas: 0, colunas: 0, valores: 0 },
      });
      expect("unico" in copia.resumo).toBe(false);
    }
  });

  it("titles only (no rows) with titles on is a header row", () => {
    const copia = formatarCopia(bloco([], ["A", "B"]), op({ titulos: true }));
    expect(copia.texto).toBe("A\tB");
    expect(copia.html).toBe("<table><tr><th>A</th><th>B</th></tr></table>");
  });
});

describe("formatarCopia over a stacked block", () => {
  // Rows 0–1 × column 0, then rows 3–4 × columns 1–2 of a 5 × 4 grid.
  const g: Grelha = {
    colunas: ["A", "B", "C", "D"].map((titulo, k) => ({ chave: String(k), titulo })),
    linhas: [0, 1, 2, 3, 4].map((r) => [0, 1, 2, 3].map((c) => `${r}${c}`)),
  };
  const empilhado = extrairBloco(g, [
    { r0: 0, r1: 1, c0: 0, c1: 0 },
    { r0: 3, r1: 4, c0: 1, c1: 2 },
  ]);

  it("tal: ragged rows and an empty line between sub-blocks", () => {
    const copia = formatarCopia(empilhado, op());
    expect(copia.texto).toBe("00\n10\n\n31\t32\n41\t42");
    expect(copia.html).toBe(
      "<table><tr><td>00</td></tr><tr><td>10</td></tr><tr></tr>" +
        "<tr><td>31</td><td>32</td></tr><tr><td>41</td><td>42</td></tr></table>",
    );
    expect(copia.resumo).toEqual({ linhas: 4, colunas: 1, valores: 6 });
  });

  it("tal with titles: only the first range's titles head the table", () => {
    const copia = formatarCopia(empilhado, op({ titulos: true }));
    expect(copia.texto).toBe("A\n00\n10\n\n31\t32\n41\t42");
    expect(copia.html?.startsWith("<table><tr><th>A</th></tr><tr><td>00</td></tr>")).toBe(true);
  });

  it("transposta: the separator becomes an empty column, short rows are padded", () => {
    const copia = formatarCopia(empilhado, op({ forma: "transposta" }));
    expect(copia.texto).toBe("00\t10\t\t31\t41\n\t\t\t32\t42");
    expect(copia.html).toBe(
      "<table><tr><td>00</td><td>10</td><td></td><td>31</td><td>41</td></tr>" +
        "<tr><td></td><td></td><td></td><td>32</td><td>42</td></tr></table>",
    );
  });

  it("transposta with titles: titles become the first column as ordinary cells", () => {
    const copia = formatarCopia(empilhado, op({ forma: "transposta", titulos: true }));
    expect(copia.texto).toBe("A\t00\t10\t\t31\t41\n\t\t\t\t32\t42");
    expect(copia.html).not.toContain("<th>");
    expect(copia.html?.startsWith("<table><tr><td>A</td><td>00</td>")).toBe(true);
  });

  it("reads a null separator row like an absent one", () => {
    const comNull = bloco([["a"], null, ["b", "c"]], ["T"]);
    const copia = formatarCopia(comNull, op());
    expect(copia.texto).toBe("a\n\nb\tc");
    expect(copia.resumo).toEqual({ linhas: 2, colunas: 1, valores: 3 });
  });

  it("does not change the block it formats", () => {
    const antes = structuredClone(empilhado);
    formatarCopia(empilhado, op({ forma: "transposta", titulos: true, caixa: "maiusculas" }));
    linhasExportacao(empilhado, "minusculas");
    expect(empilhado).toEqual(antes);
  });
});

describe("odd input", () => {
  it("reads cells that are not texts as texts and missing options as the defaults", () => {
    const estranho = { titulos: ["T", 7], linhas: [[1, null], "x", ["a"]] } as unknown as Bloco;
    const copia = formatarCopia(estranho, undefined as unknown as Opcoes);
    expect(copia.texto).toBe("1\t\n\na");
    expect(linhasExportacao(estranho, "maiusculas")).toEqual([["T", "7"], ["1", ""], [], ["A"]]);
  });
});

describe("linhasExportacao", () => {
  it("starts with the title row, applies the case, turns separators into empty rows", () => {
    expect(
      linhasExportacao(bloco([["Rua"], undefined, ["Straße", ""]], ["Nome"]), "maiusculas"),
    ).toEqual([["NOME"], ["RUA"], [], ["STRASSE", ""]]);
  });

  it("keeps an empty title row for a block without titles", () => {
    expect(linhasExportacao(bloco([["a"]]), "original")).toEqual([[], ["a"]]);
  });
});

// The copy rules written out as plainly as they read: the model the fast formatter is
// checked against.
function formatarCopiaModelo(b: Bloco, o: Opcoes): Copia {
  const caixa = (t: string) =>
    o.caixa === "maiusculas"
      ? t.toLocaleUpperCase("pt")
      : o.caixa === "minusculas"
        ? t.toLocaleLowerCase("pt")
        : t;
  const titulos = b.titulos.map(caixa);
  const cabecalho = o.titulos && titulos.length > 0;
  const linhas = b.linhas.map((l) => (l ? l.map(caixa) : []));
  const valores = linhas.flat();
  const resumo: Copia["resumo"] = {
    linhas: b.linhas.filter((l) => l).length,
    colunas: titulos.length,
    valores: valores.length,
  };
  if (valores.length === 1) resumo.unico = valores[0];
  if (valores.length === 1 && !cabecalho) return { texto: valores[0], resumo };
  if (o.forma === "linha" || o.forma === "coluna") {
    const cheios = valores.filter((v) => v !== "");
    let texto: string;
    if (o.forma === "coluna") texto = cheios.join("\n");
    else if (o.separador === "aspas")
      texto = cheios.map((v) => "'" + v.split("'").join("''") + "'").join(",");
    else texto = cheios.join(separadores[o.separador]);
    return { texto, resumo };
  }
  let tabela = cabecalho ? [titulos, ...linhas] : linhas;
  let th = cabecalho;
  if (o.forma === "transposta") {
    tabela = transpor(tabela);
    th = false;
  }
  const texto = tabela.map((l) => l.map((c) => c.replace(/[\t\r\n]+/g, " ")).join("\t")).join("\n");
  const escapar = (c: string) =>
    c.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
  const html =
    "<table>" +
    tabela
      .map((l, i) => {
        const e = th && i === 0 ? "th" : "td";
        return "<tr>" + l.map((c) => `<${e}>${escapar(c)}</${e}>`).join("") + "</tr>";
      })
      .join("") +
    "</table>";
  return { texto, html, resumo };
}

describe("formatarCopia against the plain model", () => {
  const texto = fc.string({
    unit: fc.constantFrom("a", "ß", "Ç", "'", "&", "<", ">", '"', "\t", "\r", "\n", " ", "😀"),
    maxLength: 5,
  });
  const bloco = fc.record({
    titulos: fc.array(texto, { maxLength: 4 }),
    linhas: fc.array(fc.option(fc.array(texto, { maxLength: 4 }), { nil: undefined, freq: 6 }), {
      maxLength: 6,
    }),
  });
  const opcoes = fc.record({
    caixa: fc.constantFrom("original", "maiusculas", "minusculas"),
    forma: fc.constantFrom("tal", "transposta", "linha", "coluna"),
    separador: fc.constantFrom("virgula", "pontoVirgula", "espaco", "tab", "aspas"),
    titulos: fc.boolean(),
  }) as fc.Arbitrary<Opcoes>;

  it("agrees on any block and options", () => {
    fc.assert(
      fc.property(bloco, opcoes, (b, o) => {
        expect(formatarCopia(b, o)).toEqual(formatarCopiaModelo(b, o));
      }),
      { numRuns: 3000 },
    );
  });

  it("agrees on a copy of a whole grid cut out by extrairBloco", () => {
    const grelha = fc.array(fc.array(texto, { minLength: 3, maxLength: 3 }), { maxLength: 8 });
    fc.assert(
      fc.property(grelha, opcoes, (linhas, o) => {
        const g: Grelha = {
          colunas: ["A", "B&", "c"].map((titulo, k) => ({ chave: String(k), titulo })),
          linhas,
        };
        const b = extrairBloco(g, [{ r0: 0, r1: Math.max(0, linhas.length - 1), c0: 0, c1: 2 }]);
        expect(formatarCopia(b, o)).toEqual(formatarCopiaModelo(b, o));
      }),
      { numRuns: 1000 },
    );
  });
});
