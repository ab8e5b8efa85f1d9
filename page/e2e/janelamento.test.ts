// Large grids drawn as a window over what is in view: scrolling, auto-scroll while dragging,
// very wide grids, and long texts cut with their whole text in the tooltip.

import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { abrirPagina, colar, lancarChromium } from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

const botaoSelecao = { name: /^Copiar seleção/ };

describe("windowed grid", () => {
  it("draws only the rows in view, and dragging past the bottom edge scrolls and extends", async () => {
    const texto = Array.from({ length: 3000 }, (_, i) => `a${i}\tb${i}\tc${i}`).join("\n");
    const { pagina, contexto, erros } = await abrirPagina(navegador);
    await colar(pagina, { texto });
    await pagina.getByRole("dialog").waitFor();
    expect(await pagina.locator("tbody tr[data-r]").count()).toBeLessThan(100);
    expect(await pagina.locator("table").getAttribute("aria-rowcount")).toBe("3001");

    const a = (await pagina.locator('tr[data-r="1"] td[data-c="0"]').boundingBox())!;
    const area = (await pagina.locator(".tabela-area").boundingBox())!;
    await pagina.mouse.move(a.x + 5, a.y + 5);
    await pagina.mouse.down();
    await pagina.mouse.move(a.x + 5, area.y + area.height - 3, { steps: 5 });
    await expect
      .poll(() => pagina.locator(".tabela-area").evaluate((e) => e.scrollTop))
      .toBeGreaterThan(200);
    await pagina.mouse.up();
    const n = Number(
      /\((\d+)\)/.exec(await pagina.getByRole("button", botaoSelecao).innerText())![1],
    );
    expect(n).toBeGreaterThan(20);

    // Far down, the rows there are drawn and numbered in place.
    await pagina.locator(".tabela-area").evaluate((e) => (e.scrollTop = e.scrollHeight));
    await pagina.getByRole("button", { name: "3000", exact: true }).waitFor();
    expect(await pagina.locator('tr[data-r="2999"] td[data-c="2"]').innerText()).toBe("c2999");
    expect(erros).toEqual([]);
    await contexto.close();
  });

  it("a grid of a few dozen rows draws every row, all highlighted by Ctrl+A", async () => {
    const texto = Array.from({ length: 60 }, (_, i) => `a${i}\tb${i}`).join("\n");
    const { pagina, contexto } = await abrirPagina(navegador);
    await colar(pagina, { texto });
    await pagina.getByRole("dialog").waitFor();
    expect(await pagina.getByRole("rowheader").count()).toBe(60);
    expect(await pagina.getByRole("row").count()).toBe(61);
    await pagina.keyboard.press("Control+a");
    await pagina.mouse.move(1, 1);
    const fundos = await pagina
      .getByRole("rowheader")
      .evaluateAll((ths) => ths.map((th) => getComputedStyle(th).backgroundColor));
    expect(fundos).toEqual(Array(60).fill("rgb(250, 246, 238)"));
    await contexto.close();
  });

  it("a very wide grid draws the columns in view; Ctrl+A still covers all of them", async () => {
    const linha = (p: string) => Array.from({ length: 300 }, (_, j) => `${p}${j}`).join("\t");
    const { pagina, contexto } = await abrirPagina(navegador);
    await colar(pagina, { texto: [linha("x"), linha("y")].join("\n") });
    await pagina.getByRole("dialog").waitFor();
    expect(await pagina.locator("thead th.titulo").count()).toBeLessThan(60);
    await pagina.locator(".tabela-area").evaluate((e) => (e.scrollLeft = e.scrollWidth));
    await pagina.getByRole("button", { name: "Coluna 300", exact: true }).waitFor();
    await pagina.keyboard.press("Control+a");
    expect(await pagina.getByRole("button", botaoSelecao).innerText()).toBe("Copiar seleção (600)");
    await contexto.close();
  });

  it("a long text is cut with an ellipsis and whole in its tooltip", async () => {
    const longo = "Uma frase bastante comprida que passa dos vinte e oito caracteres";
    const { pagina, contexto } = await abrirPagina(navegador);
    await colar(pagina, { texto: `${longo}\tcurto` });
    const cel = pagina.locator('td[data-c="0"]').first();
    await cel.waitFor();
    expect(await cel.getAttribute("title")).toBe(`Copiar ${longo}`);
    const medida = await cel.evaluate((e) => ({
      cortado: e.scrollWidth > e.clientWidth,
      estilo: getComputedStyle(e).textOverflow,
    }));
    expect(medida).toEqual({ cortado: true, estilo: "ellipsis" });
    await contexto.close();
  });
});
