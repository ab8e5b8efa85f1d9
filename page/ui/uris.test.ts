import { describe, expect, it } from "vitest";
import { pareceFicheiros } from "./uris";

describe("pareceFicheiros", () => {
  it.each([
    ["nothing readable (a copy with files only)", "", "", true],
    ["one path", "", "/home/ana/vendas.csv", true],
    ["paths and a file address, one a line", "", "/a/b.csv\r\nfile:///c/d.tsv\n", true],
    ["a table's text", "", "nome\tidade\nAna\t30", false],
    ["a path inside other text", "", "ver /tmp/x.csv", false],
    ["HTML beside a path", "<b>/a</b>", "/a", false],
  ])("%s", (_caso, html, texto, esperado) => {
    expect(pareceFicheiros(html, texto)).toBe(esperado);
  });
});
