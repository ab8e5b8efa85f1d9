// The grid from the keyboard alone, and what Chromium's accessibility tree tells a screen
// reader about it: names, roles, the selection, the cursor and the status line.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { abrirPagina, colar, lancarChromium, lerClipboard } from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

// 8 rows × 6 columns: row i, column j holds "rIcJ"; row 0, column 1 is empty.
const tsv = Array.from({ length: 8 }, (_, i) =>
  Array.from({ length: 6 }, (_, j) => (i === 0 && j === 1 ? "" : `r${i}c${j}`)).join("\t"),
).join("\n");

async function comGrelha(texto = tsv) {
  const aberta = await abrirPagina(navegador);
  await colar(aberta.pagina, { texto });
  await aberta.pagina.getByRole("dialog", { name: "ravoQT — copiar dados" }).waitFor();
  return aberta;
}

/** The cell drawn as the cursor, as [row, column], and whether the grid points at it. */
const ondeCursor = (p: Page) =>
  p.evaluate(() => {
    const td = document.querySelector<HTMLElement>("td.cursor");
    const grelha = document.querySelector("[role=grid]")!;
    if (!td) return null;
    return {
      em: [Number(td.parentElement!.dataset.r), Number(td.dataset.c)],
      apontada: grelha.getAttribute("aria-activedescendant") === td.id,
      focada: document.activeElement === grelha,
    };
  });
const emCursor = async (p: Page) => (await ondeCursor(p))?.em;
const estado = (p: Page) => p.getByRole("status").first().innerText();

interface NoAx {
  nodeId: string;
  ignored: boolean;
  role?: { value: string };
  name?: { value: string };
  description?: { value: string };
  properties?: { name: string; value: { value: unknown } }[];
  childIds?: string[];
}

/** Chromium's own accessibility tree (what it hands to assistive technology), ignored nodes out. */
async function arvore(p: Page) {
  const cdp = await p.context().newCDPSession(p);
  const { nodes } = (await cdp.send("Accessibility.getFullAXTree")) as { nodes: NoAx[] };
  await cdp.detach();
  const porId = new Map(nodes.map((n) => [n.nodeId, n]));
  const propriedade = (n: NoAx, nome: string) =>
    n.properties?.find((q) => q.name === nome)?.value.value;
  const vivos = nodes.filter((n) => !n.ignored);
  const de = (papel: string) => vivos.filter((n) => n.role?.value === papel);
  /** The names of every visible node under n, in order. */
  const textos = (n: NoAx): string[] =>
    (n.childIds ?? []).flatMap((id) => {
      const f = porId.get(id);
      if (!f) return [];
      const aqui = !f.ignored && f.role?.value === "StaticText" ? [f.name?.value ?? ""] : [];
      return [...aqui, ...textos(f)];
    });
  return { de, propriedade, textos };
}

describe("the cell cursor", () => {
  it("Tab reaches the table; arrows, Shift, Home/End, Enter and Space work as a user expects", async () => {
    const { pagina, contexto } = await comGrelha();
    await pagina.getByRole("combobox", { name: "Forma do que se copia" }).focus();
    for (let n = 0; n < 12 && !(await ondeCursor(pagina))?.focada; n++) {
      await pagina.keyboard.press("Tab");
    }
    expect(await ondeCursor(pagina)).toEqual({ em: [0, 0], apontada: true, focada: true });
    // Drawn while the table has the focus: a ring of its own, thicker than a selected cell's.
    const anel = () =>
      pagina.locator("td.cursor").evaluate((td) => {
        const e = getComputedStyle(td);
        return `${e.outlineStyle} ${e.outlineWidth}`;
      });
    expect(await anel()).toBe("solid 2px");

    const teclas = async (...lista: string[]) => {
      for (const t of lista) await pagina.keyboard.press(t);
    };
    await teclas("ArrowDown", "ArrowDown", "ArrowRight");
    expect(await emCursor(pagina)).toEqual([2, 1]);
    await teclas("Shift+ArrowDown", "Shift+ArrowRight");
    expect(await pagina.getByRole("button", { name: /^Copiar seleção/ }).innerText()).toBe(
      "Copiar seleção (4)",
    );
    const selecionadas = () =>
      pagina
        .locator('td[aria-selected="true"]')
        .evaluateAll((tds) => tds.map((td) => td.textContent));
    expect(await selecionadas()).toEqual(["r2c1", "r2c2", "r3c1", "r3c2"]);
    // Ctrl+C copies the selection made from the keyboard, as any other.
    await teclas("Control+c");
    await expect
      .poll(async () => (await lerClipboard(pagina)).texto)
      .toBe("r2c1\tr2c2\nr3c1\tr3c2");

    await teclas("Enter");
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: r3c2");
    expect((await lerClipboard(pagina)).texto).toBe("r3c2");
    expect(await selecionadas()).toEqual(["r3c2"]);

    await teclas("Home");
    expect(await emCursor(pagina)).toEqual([3, 0]);
    await teclas("End");
    expect(await emCursor(pagina)).toEqual([3, 5]);
    await teclas("Control+End");
    expect(await emCursor(pagina)).toEqual([7, 5]);
    await pagina.getByRole("button", { name: "Fechar" }).focus();
    expect(await anel()).not.toBe("solid 2px");
    await pagina.getByRole("grid").focus();
    await teclas("Control+Home", "ArrowRight", "Space");
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: (vazio)");
    // The keys of the view stay as they were: Escape empties the selection, then closes.
    await teclas("Escape");
    expect(await selecionadas()).toEqual([]);
    await teclas("Escape");
    await pagina.getByText("Cole aqui (Ctrl+V)", { exact: false }).waitFor();
    await contexto.close();
  });

  it("a click puts the cursor on the cell, and the keys go on from there", async () => {
    const { pagina, contexto } = await comGrelha();
    await pagina.locator('tr[data-r="4"] td[data-c="3"]').click();
    await pagina.keyboard.press("Shift+ArrowUp");
    expect(await ondeCursor(pagina)).toEqual({ em: [3, 3], apontada: true, focada: true });
    expect(await pagina.getByRole("button", { name: /^Copiar seleção/ }).innerText()).toBe(
      "Copiar seleção (2)",
    );
    await contexto.close();
  });

  it("on 20 000 rows Page Down, Ctrl+End and Ctrl+Home scroll the cursor into view, windowed", async () => {
    const texto = Array.from({ length: 20_000 }, (_, i) => `a${i}\tb${i}`).join("\n");
    const { pagina, contexto, erros } = await comGrelha(texto);
    await pagina.locator('tr[data-r="0"] td[data-c="0"]').click();
    const area = pagina.locator(".tabela-area");
    const naVista = () =>
      pagina.evaluate(() => {
        const td = document.querySelector("td.cursor")!.getBoundingClientRect();
        const a = document.querySelector(".tabela-area")!.getBoundingClientRect();
        const cabeca = document.querySelector("thead")!.getBoundingClientRect();
        return td.top >= cabeca.bottom - 1 && td.bottom <= a.bottom + 1;
      });

    await pagina.keyboard.press("PageDown");
    const [r] = (await emCursor(pagina))!;
    // A screenful: as many rows as the area shows below the header, within one.
    const porEcra = await pagina.evaluate(() => {
      const a = document.querySelector(".tabela-area")!;
      const h = document.querySelector("tbody tr[data-r]")!.getBoundingClientRect().height;
      return (a.clientHeight - document.querySelector("thead")!.clientHeight) / h;
    });
    expect(Math.abs(r - porEcra)).toBeLessThanOrEqual(1);
    expect(await naVista()).toBe(true);

    await pagina.keyboard.press("Control+End");
    await expect.poll(() => emCursor(pagina)).toEqual([19_999, 1]);
    await expect.poll(naVista).toBe(true);
    expect(await pagina.locator("td.cursor").innerText()).toBe("b19999");
    expect(await pagina.locator("tbody tr[data-r]").count()).toBeLessThan(100);

    await pagina.keyboard.press("Control+Home");
    await expect.poll(() => emCursor(pagina)).toEqual([0, 0]);
    expect(await area.evaluate((e) => e.scrollTop)).toBe(0);
    expect(await ondeCursor(pagina)).toMatchObject({ apontada: true, focada: true });
    expect(erros).toEqual([]);
    await contexto.close();
  });
});

describe("what a screen reader is told", () => {
  it("a named grid, titled headers, cells named by their text, selected cells, unique controls", async () => {
    const { pagina, contexto } = await comGrelha();
    await pagina.getByRole("grid").focus();
    await pagina.keyboard.press("ArrowDown");
    await pagina.keyboard.press("Shift+ArrowRight");
    const ax = await arvore(pagina);

    const [grelha] = ax.de("grid");
    expect(grelha?.name?.value).toBe("ravoQT — copiar dados");
    expect(ax.propriedade(grelha, "multiselectable")).toBe(true);
    expect(ax.de("columnheader").map((n) => n.name?.value)).toEqual([
      "Copiar tudo (canto da tabela)",
      ...Array.from({ length: 6 }, (_, j) => `Coluna ${j + 1}`),
    ]);
    expect(ax.de("rowheader").map((n) => n.name?.value)).toEqual(
      Array.from({ length: 8 }, (_, i) => String(i + 1)),
    );
    const celulas = ax.de("gridcell");
    expect(celulas.slice(0, 3).map((n) => [n.name?.value, n.description?.value ?? ""])).toEqual([
      ["r0c0", "Copiar r0c0"],
      ["(vazio)", ""],
      ["r0c2", "Copiar r0c2"],
    ]);
    expect(celulas.filter((n) => /Copiar/.test(n.name?.value ?? ""))).toEqual([]);
    expect(
      celulas.filter((n) => ax.propriedade(n, "selected") === true).map((n) => n.name?.value),
    ).toEqual(["r1c0", "r1c1"]);
    expect(celulas.filter((n) => ax.propriedade(n, "selected") === false)).toHaveLength(46);

    // Every control has a name of its own: the case button and the corner say what they are.
    // (Chromium leaves a closed list's options out of the tree; the shape "Como está" is one.)
    const controlos = ["button", "MenuListOption", "combobox"].flatMap((papel) =>
      ax.de(papel).map((n) => n.name?.value ?? ""),
    );
    const repetidos = controlos.filter((nome, i) => controlos.indexOf(nome) !== i);
    expect(repetidos).toEqual([]);
    expect(controlos).toEqual(
      expect.arrayContaining([
        "Copiar tudo",
        "Copiar tudo (canto da tabela)",
        "Como está (letras)",
      ]),
    );
    // What is shown stays: the corner's face and tooltip, the case button's face and tooltip.
    const canto = pagina.locator("th.canto button");
    expect([await canto.innerText(), await canto.getAttribute("title")]).toEqual([
      "⧉",
      "Copiar tudo",
    ]);
    const caixa = pagina.getByRole("button", { name: "Como está (letras)", exact: true });
    expect([await caixa.innerText(), await caixa.getAttribute("title")]).toEqual([
      "Aa",
      "Como está",
    ]);
    await contexto.close();
  });

  it("the status line reads out the message, not the preview shown below it", async () => {
    const { pagina, contexto } = await comGrelha();
    await pagina.keyboard.press("Control+a");
    await pagina.keyboard.press("Control+c");
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 8 linhas × 6 \(Como está\)\n/);
    expect(await pagina.locator(".estado-previa").innerText()).toContain("r1c0\tr1c1");
    const ax = await arvore(pagina);
    const [linha] = ax.de("status");
    expect(ax.textos(linha).join("")).toBe("✓ Copiado: 8 linhas × 6 (Como está)");
    await contexto.close();
  });
});
