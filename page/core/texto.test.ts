import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  acertarLinhas,
  decodificarTexto,
  decodificarWindows1252,
  detetarSeparador,
  lerDelimitado,
  lerFicheiroTexto,
  lerTexto,
} from "./texto";
import { analisarDelimitadoUtf8 } from "./textoUtf8";

const utf8 = (s: string) => new TextEncoder().encode(s);

describe("acertarLinhas", () => {
  it.each([
    ["empty rows at the end go", [["a"], [], [""], ["", ""]], [["a"]]],
    ["only empty rows gives none", [[], [""], ["", ""]], []],
    [
      "an empty row in the middle stays and is widened",
      [["a", "b"], [], ["c"]],
      [
        ["a", "b"],
        ["", ""],
        ["c", ""],
      ],
    ],
    [
      "width of the longest",
      [["a"], ["b", "c", "d"]],
      [
        ["a", "", ""],
        ["b", "c", "d"],
      ],
    ],
    ["no rows", [], []],
  ])("%s", (_, entrada, esperado) => {
    const copia = JSON.parse(JSON.stringify(entrada));
    expect(acertarLinhas(entrada)).toEqual(esperado);
    expect(entrada).toEqual(copia);
  });
});

describe("lerDelimitado", () => {
  it.each([
    [
      "a trailing comma gives an empty field",
      "a,b,\n1,2,3",
      [
        ["a", "b", ""],
        ["1", "2", "3"],
      ],
    ],
    ["doubled quotes", '"diz ""olá""",x', [['diz "olá"', "x"]]],
    ["empty quoted field", '"",b\n', [["", "b"]]],
    ["a quote in the middle is a character", 'a"b,c', [['a"b', "c"]]],
    [
      "a quote after text does not open",
      'a,x"y,z"\n1,2,3',
      [
        ["a", 'x"y', 'z"'],
        ["1", "2", "3"],
      ],
    ],
    [
      "line break inside quotes",
      '"l1\r\nl2",b\nc,d',
      [
        ["l1\r\nl2", "b"],
        ["c", "d"],
      ],
    ],
    ["delimiter inside quotes", '"a,b",c', [["a,b", "c"]]],
    ["an unclosed quote swallows the rest", 'a,"b\nc,d\n', [["a", "b\nc,d\n"]]],
    ["text after the quotes ends in the same field", '"ab"cd,e', [["abcd", "e"]]],
    ["a trailing CRLF makes no row", "a,b\r\n", [["a", "b"]]],
    ["only line breaks gives nothing", "\r\n\n\r", []],
    [
      "a lone CR separates rows",
      "a,b\rc,d",
      [
        ["a", "b"],
        ["c", "d"],
      ],
    ],
    [
      "empty rows in the middle stay",
      "a,b\n\nc,d",
      [
        ["a", "b"],
        ["", ""],
        ["c", "d"],
      ],
    ],
    [
      "last row ends in a delimiter",
      "a,b\nc,",
      [
        ["a", "b"],
        ["c", ""],
      ],
    ],
    ["empty text", "", []],
    ["a last row of empty fields only goes", "a\n,", [["a"]]],
    [
      "rows of different widths",
      "a\nb,c,d",
      [
        ["a", "", ""],
        ["b", "c", "d"],
      ],
    ],
  ])("%s", (_, texto, esperado) => {
    expect(lerDelimitado(texto, ",")).toEqual(esperado);
  });

  it("with tab and semicolon", () => {
    expect(lerDelimitado("a\tb;c\n1\t2", "\t")).toEqual([
      ["a", "b;c"],
      ["1", "2"],
    ]);
    expect(lerDelimitado("a\tb;c", ";")).toEqual([["a\tb", "c"]]);
  });
});

describe("detetarSeparador", () => {
  it.each([
    ["equal tabs", "a\tb\tc\n1\t2\t3\nx\ty\tz", "\t"],
    ["equal semicolons", "a;b\n1;2", ";"],
    ["equal commas", "a,b\r\n1,2\r\n", ","],
    ["equal bars", "a|b\n1|2", "|"],
    ["unequal commas, nothing else", "a,b,c\n1,2\n3,4", undefined],
    ["unequal commas, a tab somewhere", "a,b,c\n1,2\n3\t4", "\t"],
    ["unequal commas, a semicolon somewhere", "a,b,c\n1,2;\n3,4", ";"],
    ["first line without a comma", "abc\n1,2\n3,4", undefined],
    ["blank lines do not count", "a,b\n\n\r\n1,2\n\n3,4\n", ","],
    ["a line of spaces counts", "a,b\n   \n1,2", undefined],
    ["empty", "", undefined],
    ["only line breaks", "\n\r\n\n", undefined],
    ["a comma inside quotes counts", 'a,b\n"1,5",2', undefined],
  ])("%s", (_, texto, esperado) => {
    expect(detetarSeparador(texto)).toBe(esperado);
  });

  it("only the first 20 non-empty lines", () => {
    const vinte = Array.from({ length: 20 }, (_, k) => `a${k},b\n\n`).join("");
    expect(detetarSeparador(`${vinte}sem virgula\nx,y,z`)).toBe(",");
    const dezanove = Array.from({ length: 19 }, (_, k) => `a${k},b\n`).join("");
    expect(detetarSeparador(`${dezanove}sem virgula`)).toBe(undefined);
  });
});

describe("lerTexto", () => {
  it("no delimiter: one column, one row per line, as it is", () => {
    expect(lerTexto('  um "dois"\r\n\ntrês\rquatro\n\n\n').linhas).toEqual([
      ['  um "dois"'],
      [""],
      ["três\rquatro"],
    ]);
  });

  it("clipboard TSV with quoted fields", () => {
    const tsv = 'Nome\tNotas\r\nAna\t"linha 1\nlinha 2"\r\nRui\t\r\n';
    expect(lerTexto(tsv)).toEqual({
      linhas: [
        ["Nome", "Notas"],
        ["Ana", "linha 1\nlinha 2"],
        ["Rui", ""],
      ],
    });
  });
});

describe("lerFicheiroTexto", () => {
  it("UTF-8 with a byte order mark: the mark goes", () => {
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, ...utf8("pão;açúcar\n1;2")]);
    expect(lerFicheiroTexto(bytes, "a.csv")).toEqual({
      linhas: [
        ["pão", "açúcar"],
        ["1", "2"],
      ],
      nome: "a.csv",
    });
  });

  it.each([
    ["one mark", 1, [["a", "b"]]],
    ["two marks: the decoder takes one, the one left over is dropped too", 2, [["a", "b"]]],
    ["three marks: only the first one left over is dropped", 3, [["\ufeffa", "b"]]],
  ])("UTF-8 with %s", (_, marcas, linhas) => {
    const bytes = new Uint8Array([
      ...Array.from({ length: marcas }, () => [0xef, 0xbb, 0xbf]).flat(),
      ...utf8("a;b\n"),
    ]);
    expect(lerFicheiroTexto(bytes, "m.csv").linhas).toEqual(linhas);
  });

  it("windows-1252 with € and ’, also behind a UTF-8 mark", () => {
    // "Preço;Nota\n10 €;it’s" in windows-1252.
    const corpo = [
      ...utf8("Pre"),
      0xe7,
      ...utf8("o;Nota\n10 "),
      0x80,
      ...utf8(";it"),
      0x92,
      ...utf8("s"),
    ];
    expect(lerFicheiroTexto(new Uint8Array(corpo), "v.csv").linhas).toEqual([
      ["Preço", "Nota"],
      ["10 €", "it’s"],
    ]);
    const comMarca = new Uint8Array([0xef, 0xbb, 0xbf, ...corpo]);
    expect(lerFicheiroTexto(comMarca, "v.csv").linhas[0][0]).toBe("ï»¿Preço");
  });

  it("a U+FFFD written on purpose in valid UTF-8 does not fall back to windows-1252", () => {
    expect(lerFicheiroTexto(utf8("a;\ufffd;ç"), "r.csv").linhas).toEqual([["a", "\ufffd", "ç"]]);
    // The same replacement character next to an invalid byte: the whole file is windows-1252.
    const mistura = new Uint8Array([...utf8("\ufffd;"), 0xe9]);
    expect(lerFicheiroTexto(mistura, "r.csv").linhas).toEqual([["ï¿½", "é"]]);
  });

  it("takes an ArrayBuffer and other views", () => {
    const b = utf8("a,b");
    expect(lerFicheiroTexto(b.buffer, "x").linhas).toEqual([["a", "b"]]);
    expect(lerFicheiroTexto(new DataView(b.buffer), "x").linhas).toEqual([["a", "b"]]);
  });

  it("without a detected delimiter it reads with a comma, and quotes hold in a single column", () => {
    expect(lerFicheiroTexto(utf8('a,b,c\n1,2\n"x\ny"'), "f.txt").linhas).toEqual([
      ["a", "b", "c"],
      ["1", "2", ""],
      ["x\ny", "", ""],
    ]);
  });

  it("windows-1252 as WHATWG defines it, unassigned bytes included", () => {
    const todos = decodificarWindows1252(Uint8Array.from({ length: 256 }, (_, b) => b));
    expect(todos.length).toBe(256);
    expect([...todos].map((c) => c.charCodeAt(0).toString(16)).slice(0x80, 0xa0)).toEqual(
      (
        "20ac 81 201a 192 201e 2026 2020 2021 2c6 2030 160 2039 152 8d 17d 8f " +
        "90 2018 2019 201c 201d 2022 2013 2014 2dc 2122 161 203a 153 9d 17e 178"
      ).split(" "),
    );
    for (let b = 0; b < 256; b++) if (b < 0x80 || b >= 0xa0) expect(todos.charCodeAt(b)).toBe(b);
  });
});

// Code units of a text as UTF-16 bytes in either order, raw code units given as numbers.
function utf16(ordem: "le" | "be", ...partes: (string | number)[]): Uint8Array {
  const unidades = partes.flatMap((p) =>
    typeof p === "number" ? [p] : Array.from(p, (_, i) => p.charCodeAt(i)),
  );
  return new Uint8Array(
    unidades.flatMap((u) => (ordem === "le" ? [u & 0xff, u >> 8] : [u >> 8, u & 0xff])),
  );
}

describe("lerFicheiroTexto on UTF-16 with a byte-order mark", () => {
  const tabela = 'Produto\tPreço\r\nPortátil\t1 200 €\r\n"a\tb"\t😀\r\n';
  const linhas = [
    ["Produto", "Preço"],
    ["Portátil", "1 200 €"],
    ["a\tb", "😀"],
  ];

  it.each(["le", "be"] as const)("UTF-16 %s is decoded, then read as any file", (ordem) => {
    expect(lerFicheiroTexto(utf16(ordem, 0xfeff, tabela), "u.txt")).toEqual({
      linhas,
      nome: "u.txt",
    });
  });

  it.each([
    ["a lone high surrogate", ["a;", 0xd83d, ";b"], [["a", "\ufffd", "b"]]],
    ["a lone low surrogate", ["a;", 0xde00], [["a", "\ufffd"]]],
    [
      "a U+FEFF behind the mark is dropped, a third one stays",
      [0xfeff, 0xfeff, "x;y"],
      [["\ufeffx", "y"]],
    ],
    ["only the mark", [], []],
  ])("%s", (_, partes, esperadas) => {
    for (const ordem of ["le", "be"] as const)
      expect(lerFicheiroTexto(utf16(ordem, 0xfeff, ...partes), "r.csv").linhas).toEqual(esperadas);
  });

  it("an odd byte at the end is replaced, not dropped", () => {
    const b = new Uint8Array([...utf16("le", 0xfeff, "a;b"), 0x41]);
    expect(lerFicheiroTexto(b, "r.csv").linhas).toEqual([["a", "b\ufffd"]]);
  });

  it("UTF-16 without a mark is still windows-1252, NULs and all", () => {
    expect(lerFicheiroTexto(utf16("le", "a;b"), "r.csv").linhas).toEqual([["a\0", "\0b\0"]]);
  });
});

// What a file reads as when it is decoded whole and the text is read: the reader of UTF-8
// bytes must give exactly this.
function lerDecodificando(bytes: Uint8Array): string[][] {
  const texto = decodificarTexto(bytes);
  return lerDelimitado(texto, detetarSeparador(texto) ?? ",");
}

const bytes = (...partes: (string | number[])[]) =>
  new Uint8Array(partes.flatMap((p) => (typeof p === "string" ? [...utf8(p)] : p)));

describe("lerFicheiroTexto on UTF-8 bytes agrees with decoding first", () => {
  // Not UTF-8: overlong forms, surrogates, past U+10FFFF, bytes that never occur, a lone
  // continuation byte and sequences cut short (at the end, or by a delimiter).
  const invalidas: [string, number[]][] = [
    ["overlong 2 bytes", [0xc0, 0xaf]],
    ["overlong 3 bytes", [0xe0, 0x80, 0xaf]],
    ["overlong 4 bytes", [0xf0, 0x8f, 0xbf, 0xbf]],
    ["surrogate", [0xed, 0xa0, 0x80]],
    ["past U+10FFFF", [0xf4, 0x90, 0x80, 0x80]],
    ["0xF5", [0xf5, 0x80, 0x80, 0x80]],
    ["0xFF", [0xff]],
    ["lone continuation", [0x80]],
    ["cut 2-byte", [0xc3]],
    ["cut 3-byte", [0xe2, 0x82]],
    ["cut 4-byte", [0xf0, 0x9f, 0x98]],
  ];

  it.each([
    // Each also behind 20 good lines: the lines that delimiter detection decodes first.
    ...invalidas.flatMap(([nome, seq]) =>
      ["", "h;h\n".repeat(20)].flatMap((antes): [string, Uint8Array][] => {
        const onde = antes ? ", after 20 good lines" : "";
        return [
          [`${nome} in a short field${onde}`, bytes(antes, "é;a", seq, "b;c\n")],
          [`${nome} before a delimiter${onde}`, bytes(antes, "é;a", seq, ";c")],
          [`${nome} at the very end${onde}`, bytes(antes, "é;a\nb;", seq)],
          [
            `${nome} in a long field${onde}`,
            bytes(antes, "é;", "x".repeat(30), seq, "y".repeat(40), ";c"),
          ],
          [`${nome} inside quotes${onde}`, bytes(antes, 'é;"a', seq, '""b"\n')],
        ];
      }),
    ),
    ["text after a closing quote", bytes('"a"é€;"😀"b\n"é"', "ç".repeat(20), ';"a"b')],
    ["a mark, then U+FEFF twice", bytes([0xef, 0xbb, 0xbf], "\ufeff\ufeffa;b")],
    ["U+FEFF opening a later field and a quoted one", bytes('a;\ufeffb\n\ufeff;"\ufeffc"')],
    ["U+FEFF opening a long field", bytes("a;\ufeff", "é".repeat(40))],
    [
      "every width of non-ASCII value",
      bytes(["é", "€", "😀", "aé😀€"].map((v) => v.repeat(9)).join(";")),
    ],
    [
      "values of 1 to 70 bytes, each twice",
      bytes(
        Array.from({ length: 70 }, (_, m) => `${"ç".repeat(m >> 1)}${"a".repeat(m & 1)}`)
          .map((v) => `${v},"${v}",${v}""x,"${v}""${v}"`)
          .join("\r\n"),
      ),
    ],
    [
      // The first column's values are new long enough for the reader to stop keeping them,
      // then start to repeat.
      "a column of new values that later repeat",
      bytes(Array.from({ length: 1500 }, (_, i) => `${i < 700 ? i : i % 7};é${i % 3}`).join("\n")),
    ],
    [
      "U+FFFD and the largest code points",
      bytes("\ufffd\uffff\u{10ffff};\u{10000}\u0080\u07ff\u0800"),
    ],
    ["NUL and controls", bytes([0, 1, 0x1f, 0x7f], ";", [0])],
    ["only a mark", bytes([0xef, 0xbb, 0xbf])],
    ["a cut mark", bytes([0xef, 0xbb])],
    ["empty", bytes()],
  ])("%s", (_, b) => {
    expect(lerFicheiroTexto(b, "f.csv").linhas).toEqual(lerDecodificando(b));
  });

  it("a file of mostly new long values is read by decoding first, with the same result", () => {
    const novos = bytes(
      Array.from({ length: 12000 }, (_, i) => `nome.${i}@exemplo.pt;Conceição ${i};"${i}"`).join(
        "\n",
      ),
    );
    const repetidos = bytes(
      Array.from({ length: 12000 }, (_, i) => `${i};Conceição da Silva;"Évora, Portugal"`).join(
        "\n",
      ),
    );
    expect(novos.length).toBeGreaterThan(300_000);
    expect(analisarDelimitadoUtf8(novos, 0, 59)).toBeUndefined();
    expect(analisarDelimitadoUtf8(repetidos, 0, 59)).toBeDefined();
    for (const b of [novos, repetidos]) {
      expect(lerFicheiroTexto(b, "f.csv").linhas).toEqual(lerDecodificando(b));
    }
  });

  it("a file with one bad byte far on is windows-1252 from its first cell", () => {
    const b = bytes("Preço;Nota\n", "1;ok\n".repeat(5000), [0xe9], ";fim");
    const linhas = lerFicheiroTexto(b, "f.csv").linhas;
    expect(linhas[0][0]).toBe("PreÃ§o");
    expect(linhas[linhas.length - 1]).toEqual(["é", "fim"]);
  });

  it("agrees on any bytes made of the pieces that matter", () => {
    const pedaco = fc.oneof(
      fc.constantFrom(
        ...[
          '"',
          '""',
          ",",
          ";",
          "\t",
          "|",
          "\r",
          "\n",
          "\r\n",
          "a",
          "ab",
          "1234",
          "é",
          "€",
          "😀",
        ].map((t) => [...utf8(t)]),
        [0xef, 0xbb, 0xbf],
        ...invalidas.map(([, seq]) => seq),
      ),
      fc
        .string({ unit: fc.constantFrom("a", "é", "😀"), minLength: 10, maxLength: 40 })
        .map((t) => [...utf8(t)]),
      fc.integer({ min: 0, max: 255 }).map((b) => [b]),
    );
    fc.assert(
      fc.property(fc.boolean(), fc.array(pedaco, { maxLength: 60 }), (longe, pedacos) => {
        // Far enough on, a piece is past the lines that delimiter detection decodes first.
        const b = bytes(longe ? "h;h\n".repeat(20) : "", pedacos.flat());
        expect(lerFicheiroTexto(b, "f.csv").linhas).toEqual(lerDecodificando(b));
      }),
      { numRuns: 3000 },
    );
  });
});

// Writes a table as CSV, quoting every field, so any content survives.
function escreverCsv(linhas: string[][], sep: string, quebra: string): string {
  return linhas.map((l) => l.map((c) => `"${c.replaceAll('"', '""')}"`).join(sep)).join(quebra);
}

// The delimited-text rules applied one character at a time, as plainly as they read: the
// model the fast reader is checked against.
function lerDelimitadoModelo(texto: string, sep: string): string[][] {
  const linhas: string[][] = [];
  let linha: string[] = [];
  let campo = "";
  let aspas = false;
  for (let i = 0; i < texto.length; i++) {
    const c = texto[i];
    if (aspas) {
      if (c === '"' && texto[i + 1] === '"') {
        campo += '"';
        i++;
      } else if (c === '"') aspas = false;
      else campo += c;
    } else if (c === '"' && campo === "") aspas = true;
    else if (sep !== "" && c === sep[0]) {
      linha.push(campo);
      campo = "";
    } else if (c === "\n" || c === "\r") {
      linha.push(campo);
      linhas.push(linha);
      linha = [];
      campo = "";
      if (c === "\r" && texto[i + 1] === "\n") i++;
    } else campo += c;
  }
  if (campo !== "" || linha.length > 0) {
    linha.push(campo);
    linhas.push(linha);
  }
  return acertarLinhas(linhas);
}

describe("lerDelimitado against the plain model", () => {
  it.each([
    // Values of the same length that share their first, middle and last characters.
    ["values alike but for one character", "abcdef,abXdef\nabXdef,abcdef\nabcdef,abcdef"],
    ["one-character values", "a,b\nb,a\na,a\n,a\nb,"],
    ["quoted and bare forms of one value", 'x,"x"\n"x",x\n"x""y",x"y'],
    ["doubled quotes repeated", '"a""b","a""b"\n"a""c","a""b"'],
    ["quoted values alike but for one character", '"ab""cdef","aX""cdef"\n"aX""cdef","ab""cdef"'],
    ["a long value repeated", `${"z".repeat(70)},${"z".repeat(70)}\n${"z".repeat(69)}y`],
    ["CR LF, lone CR, LF mixed", "a,b\r\nc,d\re,f\ng,h\r\n"],
    ["quote closing at the very end", 'a,"b"'],
    ["quote closing right before CR LF at the end", 'a,"b"\r\n'],
    ["quote closing right before a lone CR at the end", 'a,"b"\r'],
    ["text after the closing quote, then the end", 'a,"b"c'],
    ["trailing empty fields", "a,,\n,,\n,"],
    ["a byte-order mark is an ordinary character here", "\ufeffa,b\n\ufeffa,b"],
    ["quote right after a line break inside quotes", '"a\n""",b\n"",""'],
  ])("%s", (_, texto) => {
    expect(lerDelimitado(texto, ",")).toEqual(lerDelimitadoModelo(texto, ","));
  });

  it("agrees on any text made of the characters that matter", () => {
    const pedaco = fc.constantFrom(
      '"',
      '""',
      ",",
      ";",
      "\r",
      "\n",
      "\r\n",
      "a",
      "b",
      "ab",
      "abcdef",
      "abXdef",
      "\ufeff",
      "😀",
    );
    fc.assert(
      fc.property(
        fc.array(pedaco, { maxLength: 40 }).map((p) => p.join("")),
        fc.constantFrom(",", ";", ""),
        (texto, sep) => {
          expect(lerDelimitado(texto, sep)).toEqual(lerDelimitadoModelo(texto, sep));
        },
      ),
      { numRuns: 2000 },
    );
  });
});

describe("properties", () => {
  const celula = fc.string({
    unit: fc.constantFrom("a", "é", "€", '"', ",", ";", "\t", "|", "\r", "\n", " ", "😀"),
    maxLength: 6,
  });
  const tabela = fc.array(fc.array(celula, { maxLength: 5 }), { maxLength: 8 });

  it("writing CSV and reading it back gives the same table", () => {
    fc.assert(
      fc.property(
        tabela,
        fc.constantFrom(...["\t", ";", ",", "|"]),
        fc.constantFrom("\n", "\r\n", "\r"),
        (linhas, sep, quebra) => {
          expect(lerDelimitado(escreverCsv(linhas, sep, quebra), sep)).toEqual(
            acertarLinhas(linhas),
          );
        },
      ),
    );
  });

  it("a UTF-8 CSV file comes back the same", () => {
    // Without tabs or semicolons in the cells, detection settles on the comma.
    const celulaCsv = fc.string({
      unit: fc.constantFrom("a", "é", "€", '"', ",", "\r", "\n", " ", "😀"),
      maxLength: 6,
    });
    const tabelaCsv = fc.array(fc.array(celulaCsv, { maxLength: 5 }), { maxLength: 8 });
    fc.assert(
      fc.property(tabelaCsv, (linhas) => {
        const csv = `"a","b"\n${escreverCsv(linhas, ",", "\n")}`;
        expect(lerFicheiroTexto(utf8(csv), "t.csv").linhas.slice(1)).toEqual(
          acertarLinhas([["", ""], ...linhas]).slice(1),
        );
      }),
    );
  });

  it("no reader fails, and rows always come out rectangular", () => {
    const retangular = (linhas: string[][]) => {
      const largura = linhas[0]?.length ?? 0;
      expect(
        linhas.every((l) => l.length === largura && l.every((c) => typeof c === "string")),
      ).toBe(true);
      if (linhas.length > 0) expect(linhas[linhas.length - 1].some((c) => c !== "")).toBe(true);
    };
    const texto = fc.oneof(
      fc.string({ unit: fc.constantFrom('"', ",", ";", "\t", "|", "\r", "\n", "a", " ") }),
      fc.string({ unit: "binary" }),
    );
    fc.assert(
      fc.property(texto, fc.string({ maxLength: 2 }), (t, sep) => {
        retangular(lerDelimitado(t, sep));
        retangular(lerTexto(t).linhas);
        detetarSeparador(t);
      }),
      { numRuns: 500 },
    );
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), (bytes) => {
        retangular(lerFicheiroTexto(bytes, "b.csv").linhas);
      }),
      { numRuns: 500 },
    );
  });
});
