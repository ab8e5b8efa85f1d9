// The application view in an ordinary browser: pastes and drops turn into grids, the
// first-row toggle, and closing back to the waiting screen.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { escreverXlsx } from "../core";
import { abrirPagina, bytesDe, colar, lancarChromium, largarFicheiros } from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

const dialogo = (p: Page) => p.getByRole("dialog", { name: "ravoQT — copiar dados" });
const titulos = (p: Page) => p.locator("thead th.titulo button").allInnerTexts();
const info = (p: Page) => p.locator(".grelha-info").innerText();
const espera = (p: Page) => p.getByText("Cole aqui (Ctrl+V)", { exact: false });

describe("paste", () => {
  it("an HTML table with header cells becomes a titled grid without the first-row toggle", async () => {
    const { pagina, contexto, erros } = await abrirPagina(navegador);
    await espera(pagina).waitFor();
    await colar(pagina, {
      html: "<table><tr><th>Nome</th><th>Idade</th></tr><tr><td>Ana</td><td>30</td></tr></table>",
      texto: "Nome\tIdade\nAna\t30",
    });
    await dialogo(pagina).waitFor();
    expect(await titulos(pagina)).toEqual(["NOME", "IDADE"]);
    expect(await info(pagina)).toBe("1 linha × 2 colunas");
    expect(await pagina.getByRole("button", { name: "1.ª linha = títulos" }).count()).toBe(0);
    expect(erros).toEqual([]);
    await contexto.close();
  });

  it("plain text offers the first-row toggle, which takes the first row as titles", async () => {
    const { pagina, contexto } = await abrirPagina(navegador);
    await colar(pagina, { texto: "a;b\n1;2\n3;4" });
    await dialogo(pagina).waitFor();
    expect(await info(pagina)).toBe("3 linhas × 2 colunas");
    const alternar = pagina.getByRole("button", { name: "1.ª linha = títulos" });
    expect(await alternar.getAttribute("aria-pressed")).toBe("false");
    await alternar.click();
    expect(await alternar.getAttribute("aria-pressed")).toBe("true");
    expect(await titulos(pagina)).toEqual(["A", "B"]);
    expect(await info(pagina)).toBe("2 linhas × 2 colunas");

    // A pasted file keeps the toggle; a new pasted text (a new entry) turns it off.
    await colar(pagina, { ficheiros: [{ nome: "dados.CSV", bytes: bytesDe("x,y\n5,6\n") }] });
    await expect.poll(() => info(pagina)).toBe("dados.CSV · 1 linha × 2 colunas");
    expect(await alternar.getAttribute("aria-pressed")).toBe("true");
    await colar(pagina, { texto: "p\tq\nr\ts" });
    await expect.poll(() => info(pagina)).toBe("2 linhas × 2 colunas");
    expect(await alternar.getAttribute("aria-pressed")).toBe("false");
    await contexto.close();
  });

  it("files with other endings fall back to the pasted text; white space returns to waiting", async () => {
    const { pagina, contexto } = await abrirPagina(navegador);
    await colar(pagina, {
      ficheiros: [{ nome: "nota.pdf", bytes: bytesDe("%PDF") }],
      texto: "só texto",
    });
    await dialogo(pagina).waitFor();
    expect(await titulos(pagina)).toEqual(["TEXTO"]);
    expect(await info(pagina)).toBe("1 linha × 1 coluna");

    await colar(pagina, { texto: "  \n \n" });
    await espera(pagina).waitFor();
    expect(await pagina.locator(".espera-aviso").count()).toBe(0);

    // Nothing usable at all: nothing happens.
    await colar(pagina, { ficheiros: [{ nome: "nota.pdf", bytes: bytesDe("%PDF") }] });
    expect(await espera(pagina).isVisible()).toBe(true);
    await contexto.close();
  });

  it("a real Ctrl+V pastes what the clipboard holds", async () => {
    const { pagina, contexto } = await abrirPagina(navegador);
    await pagina.evaluate(() => navigator.clipboard.writeText("um\tdois\ntrês\tquatro"));
    await pagina.keyboard.press("Control+v");
    await dialogo(pagina).waitFor();
    expect(await pagina.locator("tbody td").allInnerTexts()).toEqual([
      "um",
      "dois",
      "três",
      "quatro",
    ]);
    await contexto.close();
  });
});

describe("drop", () => {
  it("a dropped CSV and a dropped workbook become grids named after their files", async () => {
    const { pagina, contexto } = await abrirPagina(navegador);
    await largarFicheiros(pagina, [
      { nome: "vendas.csv", bytes: bytesDe("mês;total\njan;10\nfev;20\n") },
      { nome: "outro.csv", bytes: bytesDe("x") },
    ]);
    await dialogo(pagina).waitFor();
    expect(await info(pagina)).toBe("vendas.csv · 3 linhas × 2 colunas");

    const livro = escreverXlsx(
      [
        ["Produto", "Preço"],
        ["café", "0,70"],
      ],
      "Folha",
    );
    await largarFicheiros(pagina, [{ nome: "preços.xlsx", bytes: Array.from(livro) }]);
    await expect.poll(() => info(pagina)).toBe("preços.xlsx · 2 linhas × 2 colunas");
    expect(await pagina.locator("tbody td").allInnerTexts()).toEqual([
      "Produto",
      "Preço",
      "café",
      "0,70",
    ]);

    // A workbook that is no archive cannot be read: the view stays as it was.
    await largarFicheiros(pagina, [{ nome: "estragado.xlsx", bytes: bytesDe("não é zip") }]);
    await pagina.waitForTimeout(1500); // a read that replaced the view would have done so by now
    expect(await info(pagina)).toBe("preços.xlsx · 2 linhas × 2 colunas");
    await contexto.close();
  });
});

describe("closing outside the host window", () => {
  it("the close button returns to the waiting screen", async () => {
    const { pagina, contexto } = await abrirPagina(navegador, { idioma: "en-GB" });
    await colar(pagina, { texto: "a\tb" });
    await pagina.getByRole("dialog", { name: "ravoQT — copy data" }).waitFor();
    await pagina.getByRole("button", { name: "Close" }).click();
    await pagina.getByText("Paste a table from Excel", { exact: false }).waitFor();
    await contexto.close();
  });
});
