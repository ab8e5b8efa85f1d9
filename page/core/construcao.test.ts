import { describe, expect, it } from "vitest";
import {
  criarGrelha,
  formatarData,
  formatarTamanho,
  grelhaDeFicheiros,
  pastaComum,
  type ItemFicheiro,
} from "./construcao";
import { textosGrelhaEn, textosGrelhaPt } from "./amostras/textosGrelha";

const titulos = (g: { colunas: { titulo: string }[] }) => g.colunas.map((c) => c.titulo);

describe("criarGrelha", () => {
  it.each([
    ["one column without titles", { linhas: [["a"], ["b"]] }, false, ["Texto"], 2],
    ["one column, first row as titles", { linhas: [["a"], ["b"]] }, true, ["a"], 1],
    ["one column, empty first row", { linhas: [[""], ["b"]] }, true, ["Coluna 1"], 1],
    [
      "empty and missing titles",
      { linhas: [["1", "2", "3"]], titulos: ["x", ""] },
      false,
      ["x", "Coluna 2", "Coluna 3"],
      1,
    ],
    ["own titles win over the option", { linhas: [["1"]], titulos: ["t"] }, true, ["t"], 1],
    ["titles wider than the rows", { linhas: [["1"]], titulos: ["a", "b"] }, false, ["a", "b"], 1],
    ["a single row as titles", { linhas: [["a", "b"]] }, true, ["a", "b"], 0],
    ["neither titles nor rows", { linhas: [] }, true, [], 0],
    [
      "one column with empty own titles",
      { linhas: [["1"]], titulos: [""] },
      false,
      ["Coluna 1"],
      1,
    ],
  ])("%s", (_, tabela, primeira, esperados, nLinhas) => {
    const g = criarGrelha(tabela, textosGrelhaPt, primeira);
    expect(titulos(g)).toEqual(esperados);
    expect(g.colunas.map((c) => c.chave)).toEqual(esperados.map((_, n) => String(n)));
    expect(g.linhas).toHaveLength(nLinhas);
    expect(g.linhas.every((l) => l.length === esperados.length)).toBe(true);
    expect("nome" in g).toBe(false);
  });

  it("widens short rows, keeps the name and leaves the table alone", () => {
    const tabela = { linhas: [["a"], ["b", "c"]], titulos: ["x", "y", "z"], nome: "f.csv" };
    const antes = JSON.stringify(tabela);
    const g = criarGrelha(tabela, textosGrelhaEn);
    expect(g).toEqual({
      nome: "f.csv",
      colunas: [
        { chave: "0", titulo: "x" },
        { chave: "1", titulo: "y" },
        { chave: "2", titulo: "z" },
      ],
      linhas: [
        ["a", "", ""],
        ["b", "c", ""],
      ],
    });
    expect(JSON.stringify(tabela)).toBe(antes);
    expect(criarGrelha({ linhas: [["1", "2"]] }, textosGrelhaEn).colunas[1].titulo).toBe(
      "Column 2",
    );
    expect(criarGrelha({ linhas: [], nome: "" }, textosGrelhaPt).nome).toBe("");
  });
});

function item(caminho: string, extra: Partial<ItemFicheiro> = {}): ItemFicheiro {
  const corte = caminho.lastIndexOf("\\");
  const nome = caminho.slice(corte + 1);
  const ponto = nome.lastIndexOf(".");
  return {
    caminho,
    nome,
    pasta: caminho.slice(0, Math.max(corte, 0)),
    extensao: ponto > 0 ? nome.slice(ponto + 1) : "",
    ePasta: false,
    bytes: 10,
    modificado: null,
    criado: null,
    ...extra,
  };
}

describe("grelhaDeFicheiros", () => {
  it("nine columns; folders first, numbers by value, ties in order of arrival", () => {
    const itens = [
      item("C:\\d\\a.txt"),
      item("C:\\d\\f10.txt"),
      item("C:\\d\\z", { ePasta: true, bytes: null }),
      item("C:\\d\\f2.txt"),
      item("C:\\d\\Ábaco.txt"),
      item("C:\\d\\b", { ePasta: true, bytes: 99, extensao: "x" }),
      item("C:\\d\\a.txt", { bytes: 20 }),
    ];
    const antes = itens.map((i) => i.caminho);
    const g = grelhaDeFicheiros(itens, textosGrelhaPt);
    expect(itens.map((i) => i.caminho)).toEqual(antes);
    expect(g.nome).toBe("C:\\d");
    expect(g.colunas).toEqual([
      { chave: "nome", titulo: "Nome" },
      { chave: "extensao", titulo: "Extensão" },
      { chave: "pasta", titulo: "Pasta" },
      { chave: "caminho", titulo: "Caminho" },
      { chave: "tamanho", titulo: "Tamanho" },
      { chave: "bytes", titulo: "Bytes" },
      { chave: "modificado", titulo: "Modificado" },
      { chave: "criado", titulo: "Criado" },
      { chave: "tipo", titulo: "Tipo" },
    ]);
    expect(g.linhas.map((l) => [l[0], l[5]])).toEqual([
      ["b", ""],
      ["z", ""],
      ["a.txt", "10"],
      ["a.txt", "20"],
      ["Ábaco.txt", "10"],
      ["f2.txt", "10"],
      ["f10.txt", "10"],
    ]);
    expect(g.linhas[0]).toEqual(["b", "", "C:\\d", "C:\\d\\b", "", "", "", "", "Pasta"]);
    expect(g.linhas[2]).toEqual([
      "a.txt",
      "txt",
      "C:\\d",
      "C:\\d\\a.txt",
      "10 B",
      "10",
      "",
      "",
      "Ficheiro",
    ]);
  });

  it("orders any names exactly as the Portuguese collator does, ties by arrival", () => {
    // Names made of pieces that a shortcut to the collator's order could get wrong: case,
    // accents (composed and not), other scripts, digit runs with leading zeros, symbols, control
    // characters; folders with a digit at the cut, a folder that is no prefix of the path, and
    // repeated paths.
    const pedacos = ["a", "A", "á", "Á", "e\u0301", "b", "ç", "ß", "ø", "ж", "日", "😀", "ﬁ"]
      .concat(["0", "00", "1", "01", "9", "10", "007", " ", "-", "_", ".", "\\", "/", "(", "#"])
      .concat(["~", "\t", "'", "Z"]);
    const pastas = ["C:\\d", "C:\\d1", "/x/y 2", "/x/ÿ", "", "/outra"];
    let semente = 7;
    const sorte = (n: number) => {
      semente = (Math.imul(semente, 1664525) + 1013904223) >>> 0;
      return (semente >>> 8) % n;
    };
    const itens: ItemFicheiro[] = [];
    for (let i = 0; i < 600; i++) {
      let nome = "";
      for (let k = 0, n = 1 + sorte(6); k < n; k++) nome += pedacos[sorte(pedacos.length)];
      const pasta = pastas[sorte(pastas.length)];
      const separador = ["\\", "/", ""][sorte(3)];
      const caminho =
        i % 40 === 39 ? itens[sorte(itens.length)].caminho : `${pasta}${separador}${nome}`;
      // Now and then the folder the host names is not where the path starts.
      const dita = sorte(10) === 0 ? "/x" : pasta;
      itens.push(item(caminho, { nome, pasta: dita, ePasta: sorte(5) === 0, bytes: i }));
    }
    const agrupador = new Intl.Collator("pt", { numeric: true });
    const esperado = itens
      .slice()
      .sort(
        (a, b) =>
          (a.ePasta ? 0 : 1) - (b.ePasta ? 0 : 1) || agrupador.compare(a.caminho, b.caminho),
      );
    const g = grelhaDeFicheiros(itens, textosGrelhaPt);
    // Folders show no size: the row is told apart by its path and, among files, its bytes.
    expect(g.linhas.map((l) => l[3])).toEqual(esperado.map((i) => i.caminho));
    const arquivos = esperado.filter((i) => !i.ePasta).map((i) => String(i.bytes));
    expect(g.linhas.filter((l) => l[8] === "Ficheiro").map((l) => l[5])).toEqual(arquivos);
  });

  it("dates on folders and files; a file without a size", () => {
    const quando = new Date(2024, 2, 3, 9, 5, 59).getTime();
    const g = grelhaDeFicheiros(
      [
        item("/x/p", { ePasta: true, bytes: null, modificado: quando, criado: 0 }),
        item("/x/f", { bytes: null, criado: quando }),
      ],
      textosGrelhaEn,
    );
    expect(g.linhas[0].slice(4)).toEqual(["", "", "03/03/2024 09:05", "", "Folder"]);
    expect(g.linhas[1].slice(4)).toEqual(["", "", "", "03/03/2024 09:05", "File"]);
  });

  it.each([
    ["one item: its folder, even empty", [item("C:")], ""],
    ["one item in a folder", [item("C:\\d\\a")], "C:\\d"],
    ["different folders: no name", [item("C:\\d\\a"), item("C:\\e\\b")], undefined],
    ["no items: no name", [], undefined],
  ])("%s", (_, itens, nome) => {
    const g = grelhaDeFicheiros(itens, textosGrelhaPt);
    expect(g.nome).toBe(nome);
    expect("nome" in g).toBe(nome !== undefined);
    expect(g.colunas).toHaveLength(9);
  });

  it("pastaComum", () => {
    expect(pastaComum([])).toBe("");
    expect(pastaComum([item("C:\\d\\a"), item("C:\\d\\b")])).toBe("C:\\d");
    expect(pastaComum([item("C:\\d\\a"), item("C:\\D\\b")])).toBe("");
  });
});

describe("formatarTamanho and formatarData", () => {
  it.each([
    [undefined, ""],
    [null, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [1073741823, "1024.0 MB"],
    [1073741824, "1.00 GB"],
    [5 * 1024 ** 4, "5120.00 GB"],
    [1075, "1.0 KB"],
    [1126, "1.1 KB"],
  ])("formatarTamanho(%s) = %j", (b, texto) => {
    expect(formatarTamanho(b)).toBe(texto);
  });

  it("dates in local time (Europe/Lisbon), without seconds", () => {
    expect(formatarData(undefined)).toBe("");
    expect(formatarData(0)).toBe("");
    expect(formatarData(Date.UTC(2024, 2, 3, 9, 5, 59))).toBe("03/03/2024 09:05");
    // Summer time: UTC+1.
    expect(formatarData(Date.UTC(2024, 6, 31, 23, 30))).toBe("01/08/2024 00:30");
    expect(formatarData(Date.UTC(2024, 0, 15, 23, 59, 59, 999))).toBe("15/01/2024 23:59");
    expect(formatarData(Date.UTC(12024, 0, 1, 12))).toBe("01/01/12024 12:00");
  });

  it.each([
    ["31/12/999 23:59", new Date(999, 11, 31, 23, 59, 59)],
    ["01/01/1000 00:00", new Date(1000, 0, 1, 0, 0)],
    ["10/10/1987 10:09", new Date(1987, 9, 10, 10, 9)],
    ["31/12/9999 23:59", new Date(9999, 11, 31, 23, 59)],
    ["01/01/10000 00:00", new Date(10000, 0, 1, 0, 0)],
  ])("every digit of day, month, year, hour and minute in place: %s", (texto, quando) => {
    expect(formatarData(quando.getTime())).toBe(texto);
  });
});
