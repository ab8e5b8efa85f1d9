// The text shapes for other programs, checked by those programs' own readers (markdown-it,
// Python's csv module, JSON.parse, SQLite, pdflatex), and byte for byte where a rule fixes
// the layout.
import { csvParseRows } from "d3-dsv";
import fc from "fast-check";
import MarkdownIt from "markdown-it";
import { describe, expect, it } from "vitest";
import { executar, pastaTemporaria, python } from "./amostras/externos";
import {
  aplicarCaixa,
  formatarCopia,
  opcoesPadrao,
  semQuebras,
  type Caixa,
  type Forma,
} from "./copia";
import type { Bloco } from "./tipos";

type FormaTexto = Extract<Forma, "markdown" | "csv" | "json" | "sql" | "latex">;
const formasTexto: FormaTexto[] = ["markdown", "csv", "json", "sql", "latex"];

const copiar = (bloco: Bloco, forma: Forma, titulos: boolean, caixa: Caixa = "original") =>
  formatarCopia(bloco, { ...opcoesPadrao, forma, titulos, caixa });

// ---- What every reader gets back ----

const especiais: Bloco = {
  titulos: ["Nome", "Valor", "Notas"],
  linhas: [
    ["a|b", "x, y", 'diz "olá"'],
    ["it's", "  espaços  ", "\tantes e depois "],
    ["linha\nnova", "crlf\r\nfim", ""],
    ["\\ & % $ # _ { } ~ ^", "ação ÉÇ ü", "😀 emoji"],
    ["[1] nota", "a\\|b", "<b>x</b> tab\tmeio"],
  ],
};

interface Caso {
  nome: string;
  bloco: Bloco;
  caixa: Caixa;
  /** Column names of the widest sub-block under titles. */
  nomes: string[];
  /** Without titles a single cell goes out as it is, in no shape at all. */
  soComTitulos?: boolean;
}

interface Variante extends Omit<Caso, "soComTitulos"> {
  titulos: boolean;
}

const casos: Caso[] = [
  ...(["original", "maiusculas", "minusculas"] as const).map((caixa) => ({
    nome: `special characters, ${caixa}`,
    bloco: especiais,
    caixa,
    nomes: especiais.titulos.map((t) => aplicarCaixa(t, caixa)),
  })),
  {
    nome: "a ragged and stacked block",
    bloco: {
      titulos: ["A", "B"],
      linhas: [["1", "2", "3"], ["4"], undefined, ["5"], ["6", "7", "8"]],
    },
    caixa: "original",
    nomes: ["A", "B", "coluna 3"],
  },
  {
    nome: "duplicate and empty titles, values that look like other types",
    bloco: { titulos: ["x", "", "x", "coluna 2"], linhas: [["007", "true", "null", "1.5"]] },
    caixa: "original",
    nomes: ["x", "coluna 2", "x (2)", "coluna 2 (2)"],
  },
  {
    nome: "a single cell",
    bloco: { titulos: ["Só"], linhas: [["um"]] },
    caixa: "original",
    nomes: ["Só"],
    soComTitulos: true,
  },
];

const variantes: Variante[] = casos.flatMap(({ soComTitulos, ...caso }) =>
  (soComTitulos ? [true] : [true, false]).map((titulos) => ({
    ...caso,
    titulos,
    nome: `${caso.nome}, titles ${titulos ? "on" : "off"}`,
  })),
);

/** The variant's titles row (when copied) and its sub-blocks, in the chosen case. */
function esperado(v: Variante) {
  const caixa = (t: string) => aplicarCaixa(t, v.caixa);
  const titulos = v.titulos ? v.bloco.titulos.map(caixa) : undefined;
  const partes: string[][][] = [[]];
  for (const l of v.bloco.linhas) {
    if (l) partes[partes.length - 1].push(l.map(caixa));
    else partes.push([]);
  }
  const largura = (p: string[][]) => Math.max(titulos?.length ?? 0, ...p.map((l) => l.length));
  const preencher = (l: string[], w: number) => [...l, ...Array<string>(w - l.length).fill("")];
  return { titulos, partes, largura, preencher };
}

const texto = (v: Variante, forma: FormaTexto) => copiar(v.bloco, forma, v.titulos, v.caixa).texto;

function lerMarkdown(fonte: string): string[][][] {
  const html = new MarkdownIt().render(fonte);
  const decodificar = (t: string) =>
    t
      .replace(/&lt;/g, "<")
      .replace(/&gt;/g, ">")
      .replace(/&quot;/g, '"')
      .replace(/&amp;/g, "&");
  return Array.from(html.matchAll(/<table>([\s\S]*?)<\/table>/g), ([, tabela]) =>
    Array.from(tabela.matchAll(/<tr>([\s\S]*?)<\/tr>/g), ([, linha]) =>
      Array.from(linha.matchAll(/<t[hd]>([\s\S]*?)<\/t[hd]>/g), ([, c]) => decodificar(c)),
    ),
  );
}

const lerCsv = (textos: string[]): string[][][] =>
  JSON.parse(
    python(
      "import csv, io, json, sys\n" +
        "print(json.dumps([list(csv.reader(io.StringIO(t, newline=''))) for t in json.loads(sys.argv[1])]))",
      JSON.stringify(textos),
    ),
  );

/** Runs the statements in SQLite against a table of these columns; answers its rows. */
function lerSql(fonte: string, colunas: string[]): (string | null)[][] {
  const ids = colunas.map((c) => '"' + c.replace(/"/g, '""') + '"').join(", ");
  // Python's binding, not the sqlite3 shell, which drops a carriage return at a line's end.
  return JSON.parse(
    python(
      "import json, sqlite3, sys\n" +
        "db = sqlite3.connect(':memory:')\n" +
        "db.executescript(sys.argv[1])\n" +
        "print(json.dumps(db.execute(sys.argv[2]).fetchall()))",
      `CREATE TABLE tabela (${ids});\n${fonte}`,
      `SELECT ${ids} FROM tabela ORDER BY rowid`,
    ),
  );
}

/**
 * Typesets each tabular on a page of its own; answers the characters pdftotext finds on each
 * page, without white space (it does not see TeX's spaces between narrow glyphs).
 */
function lerLatex(tabulares: string[]): string[] {
  const pasta = pastaTemporaria();
  try {
    pasta.escrever(
      "t.tex",
      [
        "\\documentclass{article}",
        "\\usepackage[T1]{fontenc}",
        "\\usepackage{lmodern}",
        "\\DeclareUnicodeCharacter{1F600}{(smile)}",
        "\\pagestyle{empty}",
        "\\begin{document}",
        tabulares.join("\n\\newpage\n"),
        "\\end{document}",
      ].join("\n"),
    );
    executar("pdflatex", ["-interaction=nonstopmode", "-halt-on-error", "t.tex"], pasta.caminho);
    const paginas = executar(
      "pdftotext",
      ["-layout", "-enc", "UTF-8", "t.pdf", "-"],
      pasta.caminho,
    );
    return paginas
      .split("\f")
      .slice(0, tabulares.length)
      .map((p) => semEspacos(p.normalize("NFKC").replace(/’/g, "'")));
  } finally {
    pasta.apagar();
  }
}

const semEspacos = (t: string) => t.replace(/\s+/g, "");

describe("each text shape read back by a real reader", () => {
  it("markdown-it reads the pipe tables back to the cells, trimmed at the edges", () => {
    for (const v of variantes) {
      const { titulos, partes, largura, preencher } = esperado(v);
      const tabelas = partes
        .filter((p) => titulos || p.length > 0)
        .map((p) => {
          const linhas = titulos ? [titulos, ...p] : p;
          const w = largura(linhas);
          return linhas.map((l) => preencher(l, w).map((c) => semQuebras(c).trim()));
        });
      expect(lerMarkdown(texto(v, "markdown")), v.nome).toEqual(tabelas);
    }
  });

  it("Python's csv module reads back every row exactly, a separator row as an empty record", () => {
    const lidos = lerCsv(variantes.map((v) => texto(v, "csv")));
    variantes.forEach((v, i) => {
      const { titulos, partes } = esperado(v);
      const registos = partes.flatMap((p, k) => (k > 0 ? [[], ...p] : p));
      expect(lidos[i], v.nome).toEqual(titulos ? [titulos, ...registos] : registos);
    });
  });

  it("JSON.parse gives back the cells as strings, objects keyed by column in column order", () => {
    for (const v of variantes) {
      const { titulos, partes, largura, preencher } = esperado(v);
      const fonte = texto(v, "json");
      const lido: unknown = JSON.parse(fonte);
      expect(JSON.stringify(lido, null, 2), v.nome).toBe(fonte);
      if (!titulos) {
        expect(lido, v.nome).toEqual(partes.flat());
        continue;
      }
      const objetos = partes.flatMap((p) => {
        const w = largura(p);
        return p.map((l) => preencher(l, w).map((c, k) => [v.nomes[k], c]));
      });
      expect(
        (lido as object[]).map((o) => Object.entries(o)),
        v.nome,
      ).toEqual(objetos);
    }
  });

  it("SQLite runs the statements and a SELECT gives back every cell", () => {
    for (const v of variantes) {
      const { titulos, partes, largura, preencher } = esperado(v);
      const w = Math.max(...partes.map(largura));
      const colunas = titulos ? v.nomes : Array.from({ length: w }, (_, k) => `c${k + 1}`);
      const linhas = partes.flatMap((p) => p.map((l) => preencher(l, largura(p))));
      expect(lerSql(texto(v, "sql"), colunas), v.nome).toEqual(linhas);
    }
  });

  it("pdflatex compiles every tabular and typesets its cells in reading order", () => {
    const paginas = lerLatex(variantes.map((v) => texto(v, "latex")));
    variantes.forEach((v, i) => {
      const { titulos, partes } = esperado(v);
      // Each tabular heads its rows with the titles again.
      const celulas = partes.flatMap((p) => [...(titulos ?? []), ...p.flat()]);
      const esperadas = semEspacos(celulas.join("").replace(/😀/g, "(smile)"));
      expect(paginas[i], v.nome).toEqual(esperadas);
    });
  });
});

describe("any cells, read back exactly", () => {
  // Cells of any characters, lone surrogates and line breaks of every kind included.
  const celula = fc.oneof(
    fc.string({ unit: "binary" }),
    fc.constantFrom("", " ", "\t", '"', ",", "\r", "\n", "\r\n", '" a ,'),
  );
  const linha = fc.array(celula, { minLength: 1, maxLength: 4 });
  const bloco = fc.record({
    titulos: fc.array(celula, { maxLength: 4 }),
    partes: fc.array(fc.array(linha, { minLength: 1, maxLength: 4 }), {
      minLength: 1,
      maxLength: 3,
    }),
  });
  const empilhar = (partes: string[][][]): Bloco["linhas"] =>
    partes.flatMap((p, i) => (i > 0 ? [undefined, ...p] : p));

  it("d3-dsv reads the CSV back to the rows", () => {
    fc.assert(
      fc.property(bloco, fc.boolean(), ({ titulos, partes }, comTitulos) => {
        // A record of one empty field reads as an empty line, which readers drop at the end.
        const cheias = partes.map((p) => p.map((l) => (l.length === 1 && l[0] === "" ? ["x"] : l)));
        const b: Bloco = { titulos, linhas: empilhar(cheias) };
        const copia = copiar(b, "csv", comTitulos);
        fc.pre(copia.resumo.valores !== 1 || (comTitulos && b.titulos.length > 0));
        const registos = cheias.flatMap((p, i) => (i > 0 ? [[""], ...p] : p));
        const cabecalho = comTitulos && b.titulos.length > 0 ? [b.titulos] : [];
        expect(csvParseRows(copia.texto)).toEqual([...cabecalho, ...registos]);
      }),
    );
  });

  it("JSON.parse reads the JSON back to the rows, or to objects of every column", () => {
    fc.assert(
      fc.property(bloco, fc.boolean(), ({ titulos, partes }, comTitulos) => {
        const copia = copiar({ titulos, linhas: empilhar(partes) }, "json", comTitulos);
        fc.pre(copia.resumo.valores !== 1 || (comTitulos && titulos.length > 0));
        const lido: unknown = JSON.parse(copia.texto);
        if (!comTitulos || titulos.length === 0) {
          expect(lido).toEqual(partes.flat());
          return;
        }
        const esperados = partes.flatMap((p) => {
          const w = Math.max(titulos.length, ...p.map((l) => l.length));
          return p.map((l) => Array.from({ length: w }, (_, k) => l[k] ?? ""));
        });
        // Names are unique, so each object has one key per column; values keep column order
        // wherever the names do not look like array indexes.
        expect((lido as object[]).map((o) => Object.keys(o).length)).toEqual(
          esperados.map((l) => l.length),
        );
        expect((lido as object[]).map((o) => Object.values(o).sort())).toEqual(
          esperados.map((l) => [...l].sort()),
        );
      }),
    );
  });
});

// ---- Layouts fixed to the byte ----

const linhas = (...l: string[]) => l.join("\n");

describe("each text shape laid out byte for byte", () => {
  const empilhado: Bloco = {
    titulos: ["Nº", "Cidade"],
    linhas: [["1", "Évora 😀"], ["22|3"], undefined, ["4", "x", "extra"]],
  };
  it.each<[string, Bloco, FormaTexto, boolean, string]>([
    [
      "markdown: columns as wide as their widest cell in code points, each sub-block its own table",
      empilhado,
      "markdown",
      true,
      linhas(
        "| Nº    | Cidade  |",
        "| ----- | ------- |",
        "| 1     | Évora 😀 |",
        "| 22\\|3 |         |",
        "",
        "| Nº  | Cidade |       |",
        "| --- | ------ | ----- |",
        "| 4   | x      | extra |",
      ),
    ],
    [
      "markdown without titles: the first row heads the table, padded to the width",
      { titulos: ["A", "B"], linhas: [["a"], ["b", "c"]] },
      "markdown",
      false,
      linhas("| a   |     |", "| --- | --- |", "| b   | c   |"),
    ],
    [
      "markdown with titles and no rows: the header and its delimiter line",
      { titulos: ["A", "B"], linhas: [] },
      "markdown",
      true,
      linhas("| A   | B   |", "| --- | --- |"),
    ],
    ["markdown of an empty block", { titulos: [], linhas: [] }, "markdown", true, ""],
    [
      "csv: quoted only where a field needs it; a separator row is an empty record",
      {
        titulos: ["T1", "T 2"],
        linhas: [
          ["plain", "a,b", 'say "hi"', " lead", "trail\t", "in\tside", "two\nlines", "cr\r", ""],
          undefined,
          ["x"],
        ],
      },
      "csv",
      true,
      'T1,T 2\nplain,"a,b","say ""hi"""," lead","trail\t",in\tside,"two\nlines","cr\r",\n\nx',
    ],
    [
      "json: keys in column order even where they look like numbers; names made unique",
      { titulos: ["2", "1", "", "2"], linhas: [["a", "b"], undefined, ["c", "d", "e", "f", "g"]] },
      "json",
      true,
      linhas(
        "[",
        "  {",
        '    "2": "a",',
        '    "1": "b",',
        '    "coluna 3": "",',
        '    "2 (2)": ""',
        "  },",
        "  {",
        '    "2": "c",',
        '    "1": "d",',
        '    "coluna 3": "e",',
        '    "2 (2)": "f",',
        '    "coluna 5": "g"',
        "  }",
        "]",
      ),
    ],
    ["json with titles and no rows", { titulos: ["A"], linhas: [] }, "json", true, "[]"],
    [
      "json: a column named __proto__ is a key like any other",
      { titulos: ["__proto__", "b"], linhas: [["x", 'say "hi"\n']] },
      "json",
      true,
      linhas("[", "  {", '    "__proto__": "x",', '    "b": "say \\"hi\\"\\n"', "  }", "]"),
    ],
    [
      "sql: quoted names and values, one statement per sub-block",
      { titulos: ["Nome", 'diz "x"'], linhas: [["O'Neil", ""], ["a"], undefined, ["b", "c", "d"]] },
      "sql",
      true,
      linhas(
        'INSERT INTO tabela ("Nome", "diz ""x""") VALUES',
        "  ('O''Neil', ''),",
        "  ('a', '');",
        "",
        'INSERT INTO tabela ("Nome", "diz ""x""", "coluna 3") VALUES',
        "  ('b', 'c', 'd');",
      ),
    ],
    [
      "sql without titles",
      { titulos: ["A", "B"], linhas: [["1", "2"], ["3"]] },
      "sql",
      false,
      linhas("INSERT INTO tabela VALUES", "  ('1', '2'),", "  ('3', '');"),
    ],
    ["sql with titles and no rows: no statement", { titulos: ["A"], linhas: [] }, "sql", true, ""],
    [
      "latex: escapes in one pass; a row after a line break never starts with [ or *",
      {
        titulos: ["a_b", "[50%]"],
        linhas: [
          ["\\{x}", "~^"],
          ["[1]", "&$#"],
          ["*", "a\nb"],
        ],
      },
      "latex",
      true,
      linhas(
        "\\begin{tabular}{ll}",
        "a\\_b & [50\\%] \\\\",
        "\\hline",
        "\\textbackslash{}\\{x\\} & \\textasciitilde{}\\textasciicircum{} \\\\",
        "{}[1] & \\&\\$\\# \\\\",
        "{}* & a b \\\\",
        "\\end{tabular}",
      ),
    ],
    [
      "latex without titles, stacked",
      { titulos: ["A"], linhas: [["1"], undefined, ["2", "3"]] },
      "latex",
      false,
      linhas(
        "\\begin{tabular}{l}",
        "1 \\\\",
        "\\end{tabular}",
        "",
        "\\begin{tabular}{ll}",
        "2 & 3 \\\\",
        "\\end{tabular}",
      ),
    ],
  ])("%s", (_, bloco, forma, titulos, esperado) => {
    expect(copiar(bloco, forma, titulos).texto).toBe(esperado);
  });

  it.each([
    [
      ["x", "x", "x (2)"],
      ["x", "x (2)", "x (2) (2)"],
    ],
    [
      ["x (2)", "x", "x"],
      ["x (2)", "x", "x (3)"],
    ],
    [
      ["", "coluna 1"],
      ["coluna 1", "coluna 1 (2)"],
    ],
  ])("column names of titles %j are %j", (titulos, nomes) => {
    const texto = copiar({ titulos, linhas: [titulos.map(() => "v")] }, "json", true).texto;
    expect(Object.keys(JSON.parse(texto)[0])).toEqual(nomes);
    expect(copiar({ titulos, linhas: [["v", "w"]] }, "sql", true).texto).toContain(
      "(" + nomes.map((n) => `"${n}"`).join(", ") + ")",
    );
  });
});

describe("what the text shapes share with the others", () => {
  it.each(formasTexto)(
    "%s: one value goes out as it is, and no shape makes an HTML table",
    (forma) => {
      const um = copiar({ titulos: ["T"], linhas: [["a\tb\nc"]] }, forma, false);
      expect(um).toEqual({
        texto: "a\tb\nc",
        resumo: { linhas: 1, colunas: 1, valores: 1, unico: "a\tb\nc" },
      });
      const bloco: Bloco = { titulos: ["T", "U"], linhas: [["1", "2"], undefined, ["3"]] };
      const copia = copiar(bloco, forma, true);
      expect(copia.html).toBeUndefined();
      expect(copia.resumo).toEqual(copiar(bloco, "tal", true).resumo);
    },
  );
});
