// The grid view in an ordinary browser: gestures, keys, options, copy and export, as a user
// drives them. A pasted table gives the grid.

import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  criarGrelha,
  extrairBloco,
  formatarCopia,
  intervaloTudo,
  lerTexto,
  lerXlsx,
  opcoesPadrao,
  type Opcoes,
} from "../core";
import { textos } from "../ui/textos";
import { abrirPagina, colar, lancarChromium, lerClipboard, limparClipboard } from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

// 8 rows × 6 columns: row i, column j holds "rIcJ"; row 0, column 1 is empty; row 0 col 0 "abc".
const linhas = Array.from({ length: 8 }, (_, i) =>
  Array.from({ length: 6 }, (_, j) =>
    i === 0 && j === 0 ? "abc" : i === 0 && j === 1 ? "" : `r${i}c${j}`,
  ),
);
const tsv = linhas.map((l) => l.join("\t")).join("\n");

async function comGrelha(opcoes: Parameters<typeof abrirPagina>[1] = {}) {
  const aberta = await abrirPagina(navegador, opcoes);
  await colar(aberta.pagina, { texto: tsv });
  await aberta.pagina.getByRole("dialog", { name: "ravoQT — copiar dados" }).waitFor();
  return aberta;
}

const celula = (p: Page, i: number, j: number) =>
  p.locator(`tbody tr[data-r="${i}"] td[data-c="${j}"]`);
const estado = (p: Page) => p.getByRole("status").first().innerText();
const botaoSelecao = (p: Page) => p.getByRole("button", { name: /^Copiar seleção/ });

// Header colours as drawn: accent glass with accent ink while highlighted, the page grey with
// muted text otherwise. Read with the pointer away, since hovering changes them.
const realce = { fundo: "rgb(250, 246, 238)", texto: "rgb(122, 95, 49)" };
const simples = { fundo: "rgb(244, 244, 245)", texto: "rgb(107, 100, 94)" };
async function coresCabecalhos(p: Page) {
  await p.mouse.move(1, 1);
  return p.evaluate(() => {
    const cor = (th: Element) => ({
      fundo: getComputedStyle(th).backgroundColor,
      texto: getComputedStyle(th.querySelector("button")!).color,
    });
    return {
      canto: getComputedStyle(document.querySelector("thead th.canto")!).backgroundColor,
      colunas: Array.from(document.querySelectorAll("thead th[scope=col]:not(.canto)"), cor),
      linhas: Array.from(document.querySelectorAll("tbody th[scope=row]"), cor),
    };
  });
}
const cores = (n: number, realcadas: (i: number) => boolean) =>
  Array.from({ length: n }, (_, i) => (realcadas(i) ? realce : simples));

async function arrastar(p: Page, de: [number, number], ate: [number, number], tecla?: string) {
  const a = await celula(p, ...de).boundingBox();
  const b = await celula(p, ...ate).boundingBox();
  if (!a || !b) throw new Error("célula fora de vista");
  if (tecla) await p.keyboard.down(tecla);
  await p.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await p.mouse.down();
  await p.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 6 });
  await p.mouse.up();
  if (tecla) await p.keyboard.up(tecla);
}

describe("click, drag, Ctrl and Shift", () => {
  it("a click copies the cell as plain text, shows the message and clears it after 4 s", async () => {
    const { pagina, contexto, erros } = await comGrelha();
    // The page's clock stands still unless the test moves it, so the 4 s are exact.
    await pagina.clock.install();
    await pagina.clock.pauseAt(Date.now() + 1000);
    await limparClipboard(pagina);
    await celula(pagina, 0, 0).click();
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: abc");
    expect(await lerClipboard(pagina)).toEqual({ texto: "abc", html: "" });
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (1)");
    expect(await celula(pagina, 0, 0).getAttribute("class")).toContain("sel");

    await celula(pagina, 0, 1).click();
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: (vazio)");
    await pagina.clock.runFor(3990);
    expect(await estado(pagina)).toBe("✓ Copiado: (vazio)");
    await pagina.clock.runFor(20);
    await expect.poll(() => estado(pagina)).toMatch(/^Clique numa célula/);
    expect(erros).toEqual([]);
    await contexto.close();
  });

  it("drags select without copying; Ctrl adds; Shift extends from the top-left corner", async () => {
    const { pagina, contexto } = await comGrelha();
    await limparClipboard(pagina);
    await arrastar(pagina, [2, 1], [4, 3]);
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (9)");
    expect((await lerClipboard(pagina)).texto).toBe("—vazio—");

    await arrastar(pagina, [1, 1], [2, 2]);
    await arrastar(pagina, [1, 1], [2, 2], "Control");
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (8)");

    // Upwards from (5,5) to (2,2), then Shift+click (6,4): the range runs from (2,2).
    await arrastar(pagina, [5, 5], [2, 2]);
    await pagina.keyboard.down("Shift");
    await celula(pagina, 6, 4).click();
    await pagina.keyboard.up("Shift");
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (15)");
    expect((await lerClipboard(pagina)).texto).toBe("—vazio—");

    // Out of the anchor and back: nothing copied, the anchor alone selected.
    const a = (await celula(pagina, 3, 3).boundingBox())!;
    const b = (await celula(pagina, 4, 4).boundingBox())!;
    await pagina.mouse.move(a.x + 5, a.y + 5);
    await pagina.mouse.down();
    await pagina.mouse.move(b.x + 5, b.y + 5, { steps: 3 });
    await pagina.mouse.move(a.x + 8, a.y + 8, { steps: 3 });
    await pagina.mouse.up();
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (1)");
    expect((await lerClipboard(pagina)).texto).toBe("—vazio—");

    // Right button: nothing happens.
    await celula(pagina, 7, 5).click({ button: "right" });
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (1)");
    await contexto.close();
  });

  it("a touch tap copies the tapped cell; a middle press does nothing", async () => {
    const { pagina, contexto } = await comGrelha({ toque: true });
    await celula(pagina, 4, 3).click({ button: "middle" });
    expect(await botaoSelecao(pagina).isDisabled()).toBe(true);
    const c = (await celula(pagina, 5, 2).boundingBox())!;
    await pagina.touchscreen.tap(c.x + c.width / 2, c.y + c.height / 2);
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: r5c2");
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (1)");
    await contexto.close();
  });

  it("Shift+click on an empty selection copies like a plain click", async () => {
    const { pagina, contexto } = await comGrelha();
    await pagina.keyboard.down("Shift");
    await celula(pagina, 3, 2).click();
    await pagina.keyboard.up("Shift");
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: r3c2");
    await contexto.close();
  });
});

describe("headers, keys and the selection", () => {
  it("a column header copies the column and highlights it; Ctrl+A highlights every header", async () => {
    const { pagina, contexto } = await comGrelha();
    const cabecalho = pagina.getByRole("button", { name: "Coluna 3" });
    expect(await cabecalho.getAttribute("title")).toBe("Copiar a coluna Coluna 3");
    await cabecalho.click();
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 8 linhas × 1 \(Como está\)/);
    expect((await lerClipboard(pagina)).texto).toBe(linhas.map((l) => l[2]).join("\n"));
    expect(await coresCabecalhos(pagina)).toEqual({
      canto: simples.fundo,
      colunas: cores(6, (j) => j === 2),
      linhas: cores(8, () => false),
    });

    await limparClipboard(pagina);
    await pagina.keyboard.press("Control+a");
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção (48)");
    expect(await coresCabecalhos(pagina)).toEqual({
      canto: simples.fundo,
      colunas: cores(6, () => true),
      linhas: cores(8, () => true),
    });
    expect((await lerClipboard(pagina)).texto).toBe("—vazio—");
    expect(await pagina.evaluate(() => String(window.getSelection()))).toBe("");

    // Ctrl+C copies the selection, as text and as an HTML table.
    await pagina.keyboard.press("Control+c");
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 8 linhas × 6 \(Como está\)/);
    const c = await lerClipboard(pagina);
    expect(c.texto).toBe(tsv);
    expect(c.html).toContain("<td>abc</td><td></td><td>r0c2</td>");
    // The preview: the first four lines.
    expect(await pagina.locator(".estado-previa").innerText()).toBe(
      linhas
        .slice(0, 4)
        .map((l) => l.join("\t"))
        .join("\n"),
    );
    await contexto.close();
  });

  it("a row number copies its row; the row number is highlighted", async () => {
    const { pagina, contexto } = await comGrelha();
    const numero = pagina.getByRole("button", { name: "5", exact: true });
    expect(await numero.getAttribute("title")).toBe("Copiar a linha 5");
    await numero.click();
    await expect
      .poll(() => lerClipboard(pagina))
      .toEqual({
        texto: linhas[4].join("\t"),
        html: expect.stringContaining("<td>r4c0</td>"),
      });
    expect(await coresCabecalhos(pagina)).toEqual({
      canto: simples.fundo,
      colunas: cores(6, () => false),
      linhas: cores(8, (i) => i === 4),
    });
    await contexto.close();
  });

  it("Ctrl+C does not copy the grid while the shape list has focus", async () => {
    const { pagina, contexto } = await comGrelha();
    await arrastar(pagina, [1, 1], [2, 2]);
    await limparClipboard(pagina);
    await pagina.getByRole("combobox", { name: "Forma do que se copia" }).focus();
    await pagina.keyboard.press("Control+c");
    await pagina.waitForTimeout(1000); // a copy would have landed within this
    expect((await lerClipboard(pagina)).texto).toBe("—vazio—");
    expect(await estado(pagina)).toMatch(/^Clique numa célula/);
    await contexto.close();
  });

  it("Ctrl+C on a keyboard without Latin letters goes by the physical key", async () => {
    const { pagina, contexto } = await comGrelha();
    await arrastar(pagina, [1, 1], [2, 2]);
    await pagina.evaluate(() =>
      document.body.dispatchEvent(
        new KeyboardEvent("keydown", { key: "с", code: "KeyC", ctrlKey: true, bubbles: true }),
      ),
    );
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 2 linhas × 2 /);
    await contexto.close();
  });

  it("Escape empties the selection, a second Escape closes the grid", async () => {
    const { pagina, contexto } = await comGrelha();
    await arrastar(pagina, [1, 1], [2, 2]);
    await pagina.keyboard.press("Escape");
    expect(await botaoSelecao(pagina).isDisabled()).toBe(true);
    expect(await botaoSelecao(pagina).innerText()).toBe("Copiar seleção");
    await pagina.keyboard.press("Escape");
    await pagina.getByText("Cole aqui (Ctrl+V)", { exact: false }).waitFor();
    expect(await pagina.getByRole("dialog").count()).toBe(0);
    await contexto.close();
  });
});

describe("copy options", () => {
  it("shape, separator, case and titles change the copy and are there after a reload", async () => {
    const { pagina, contexto } = await comGrelha();
    const forma = pagina.getByRole("combobox", { name: "Forma do que se copia" });
    const separador = pagina.getByRole("combobox", { name: "Separador" });
    const titulos = pagina.getByRole("button", { name: "Com títulos" });
    expect(await separador.count()).toBe(0);
    expect(await forma.locator("option").allInnerTexts()).toEqual([
      "Como está",
      "Transposta (linhas ↔ colunas)",
      "Numa linha",
      "Numa coluna",
      "Markdown",
      "CSV",
      "JSON",
      "SQL (INSERT)",
      "LaTeX",
    ]);

    await titulos.click();
    expect(await titulos.getAttribute("aria-pressed")).toBe("true");
    await pagina.getByRole("button", { name: "MAIÚSCULAS" }).click();
    expect(await pagina.getByRole("group", { name: "Maiúsculas ou minúsculas" }).innerText()).toBe(
      "Aa\nAA\naa",
    );
    await arrastar(pagina, [0, 0], [1, 1]);
    await pagina.keyboard.press("Control+c");
    await expect
      .poll(async () => (await lerClipboard(pagina)).texto)
      .toBe("COLUNA 1\tCOLUNA 2\nABC\t\nR1C0\tR1C1");

    await forma.selectOption("linha");
    expect(await titulos.count()).toBe(0);
    expect(await separador.locator("option").allInnerTexts()).toEqual([
      "vírgula  a, b",
      "ponto e vírgula  a;b",
      "espaço  a b",
      "tab",
      "SQL  'a','b'",
    ]);
    await separador.selectOption("aspas");
    await pagina.getByRole("button", { name: "Como está" }).click();
    await pagina.keyboard.press("Control+c");
    await expect.poll(async () => (await lerClipboard(pagina)).texto).toBe("'abc','r1c0','r1c1'");
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 2 linhas × 2 \(Numa linha\)/);
    const guardado = await pagina.evaluate(() => localStorage.getItem("ravoqt:opcoes"));
    expect(JSON.parse(guardado!)).toEqual({
      caixa: "original",
      forma: "linha",
      separador: "aspas",
      titulos: true,
    });

    await pagina.reload();
    await colar(pagina, { texto: tsv });
    await pagina.getByRole("dialog").waitFor();
    expect(await forma.inputValue()).toBe("linha");
    expect(await separador.inputValue()).toBe("aspas");
    await forma.selectOption("tal");
    expect(await titulos.getAttribute("aria-pressed")).toBe("true");
    await contexto.close();
  });

  it("the text shapes keep the titles toggle, copy plain text only and are named in the message", async () => {
    const { pagina, contexto } = await comGrelha();
    const forma = pagina.getByRole("combobox", { name: "Forma do que se copia" });
    const titulos = pagina.getByRole("button", { name: "Com títulos" });
    const grelha = criarGrelha(lerTexto(tsv), textos.pt, false);
    await titulos.click();
    await arrastar(pagina, [0, 0], [1, 1]);
    for (const [valor, rotulo] of [
      ["markdown", "Markdown"],
      ["csv", "CSV"],
      ["json", "JSON"],
      ["sql", "SQL (INSERT)"],
      ["latex", "LaTeX"],
    ] as const) {
      await forma.selectOption(valor);
      expect(await titulos.getAttribute("aria-pressed")).toBe("true");
      await limparClipboard(pagina);
      await botaoSelecao(pagina).click();
      const { texto } = formatarCopia(extrairBloco(grelha, [{ r0: 0, r1: 1, c0: 0, c1: 1 }]), {
        ...opcoesPadrao,
        forma: valor,
        titulos: true,
      });
      await expect.poll(() => lerClipboard(pagina)).toEqual({ texto, html: "" });
      const visto = await estado(pagina);
      const previa = texto.split("\n").slice(0, 4).join("\n");
      expect(visto.split("\n")[0]).toBe(`✓ Copiado: 2 linhas × 2 (${rotulo})`);
      expect(visto.slice(-previa.length)).toBe(previa);
    }
    await forma.selectOption("coluna");
    expect(await titulos.count()).toBe(0);
    await contexto.close();
  });

  it("a stored shape the page does not know is read as the table as it is", async () => {
    const { pagina, contexto } = await abrirPagina(navegador, {
      antes: () => localStorage.setItem("ravoqt:opcoes", '{"forma":"xml","titulos":true}'),
    });
    await colar(pagina, { texto: tsv });
    expect(await pagina.getByRole("combobox", { name: "Forma do que se copia" }).inputValue()).toBe(
      "tal",
    );
    expect(
      await pagina.getByRole("button", { name: "Com títulos" }).getAttribute("aria-pressed"),
    ).toBe("true");
    await contexto.close();
  });

  it("a stored record without a separator takes the comma", async () => {
    const { pagina, contexto } = await abrirPagina(navegador, {
      antes: () => localStorage.setItem("ravoqt:opcoes", '{"forma":"linha"}'),
    });
    await colar(pagina, { texto: tsv });
    expect(await pagina.getByRole("combobox", { name: "Separador" }).inputValue()).toBe("virgula");
    await contexto.close();
  });
});

describe("export", () => {
  it("downloads the grid as a workbook named after today's UTC date, and reports it", async () => {
    const { pagina, contexto } = await comGrelha();
    const [descarga] = await Promise.all([
      pagina.waitForEvent("download"),
      pagina.getByRole("button", { name: "Exportar (.xlsx)" }).click(),
    ]);
    const hoje = new Date().toISOString().slice(0, 10);
    expect(descarga.suggestedFilename()).toBe(`ravoqt-${hoje}.xlsx`);
    const bytes = await readFile((await descarga.path())!);
    const lido = await lerXlsx(bytes, "x.xlsx");
    expect(lido.linhas).toEqual([
      ["Coluna 1", "Coluna 2", "Coluna 3", "Coluna 4", "Coluna 5", "Coluna 6"],
      ...linhas,
    ]);
    expect(await estado(pagina)).toBe("✓ Exportado: 8 linhas.");

    await arrastar(pagina, [1, 1], [2, 2]);
    const [outra] = await Promise.all([
      pagina.waitForEvent("download"),
      pagina.getByRole("button", { name: "Exportar seleção (.xlsx)" }).click(),
    ]);
    const selecao = await lerXlsx(await readFile((await outra.path())!), "x.xlsx");
    expect(selecao.linhas).toEqual([
      ["Coluna 2", "Coluna 3"],
      ["r1c1", "r1c2"],
      ["r2c1", "r2c2"],
    ]);
    await contexto.close();
  });
});

describe("export inside the host window", () => {
  // The host saves the file where downloads go and answers with its path; a host without the
  // operation leaves the download to its web view; a failed write is said so, with its reason.
  it.each([
    [
      "saved by the host",
      { valor: { caminho: "/casa/Transferências/ravoqt.xlsx" } },
      "✓ Exportado: 8 linhas.\n\n/casa/Transferências/ravoqt.xlsx",
      false,
    ],
    [
      "left to the web view",
      { erro: "operation unavailable on this platform: shell/transferencias/guardar" },
      "✓ Exportado: 8 linhas.",
      true,
    ],
    [
      "not written",
      { erro: "No space left on device" },
      "Não foi possível exportar.\n\nNo space left on device",
      false,
    ],
  ] as const)("%s", async (_caso, resposta, mensagem, descarga) => {
    const { pagina, contexto } = await comGrelha({
      host: { respostas: { "shell/transferencias/guardar": resposta } },
    });
    let descargas = 0;
    pagina.on("download", () => descargas++);
    await pagina.getByRole("button", { name: "Exportar (.xlsx)" }).click();
    await expect.poll(() => estado(pagina)).toBe(mensagem);
    const pedidos = await pagina.evaluate(() =>
      (
        window as never as { __host: { argumentos: { nome: string; args: unknown }[] } }
      ).__host.argumentos.filter((a) => a.nome === "shell/transferencias/guardar"),
    );
    expect(pedidos).toHaveLength(1);
    expect(pedidos[0].args).toMatchObject({ nome: expect.stringMatching(/^ravoqt-.*\.xlsx$/) });
    await expect.poll(() => descargas).toBe(descarga ? 1 : 0);
    await contexto.close();
  });
});

describe("messages in the order they were made", () => {
  it("an export made while a copy's write is still pending keeps its message", async () => {
    // Inside the host window, whose clipboard command answers only when the test says so.
    const { pagina, contexto } = await comGrelha({
      host: {
        respostas: {
          "shell/area_transferencia/escrever": { pendente: true },
          "shell/transferencias/guardar": { valor: { caminho: "/casa/Transferências/x.xlsx" } },
        },
      },
    });
    await pagina.clock.install();
    await pagina.clock.pauseAt(Date.now() + 1000);
    await celula(pagina, 0, 0).click();
    await pagina.getByRole("button", { name: "Exportar seleção (.xlsx)" }).click();
    await expect
      .poll(() => estado(pagina))
      .toBe("✓ Exportado: 1 linha.\n\n/casa/Transferências/x.xlsx");
    await pagina.evaluate(() => {
      const host = (
        window as never as { __host: { pendentes: Record<string, { ok: (v: unknown) => void }[]> } }
      ).__host;
      host.pendentes["shell/area_transferencia/escrever"][0].ok(null);
    });
    // The copy's clear timer runs from when its write settled, and takes the export's message.
    await pagina.clock.runFor(3990);
    expect(await estado(pagina)).toBe("✓ Exportado: 1 linha.\n\n/casa/Transferências/x.xlsx");
    await pagina.clock.runFor(20);
    await expect.poll(() => estado(pagina)).toMatch(/^Clique numa célula/);
    await contexto.close();
  });
});

describe("the clipboard", () => {
  // A 3 × 3 grid whose last row has two empty cells after "Pão de ló"; the desktop test copies
  // the same grid in the Linux app and expects the same bytes.
  const fixture = JSON.parse(
    readFileSync(new URL("../core/amostras/copia-tres.json", import.meta.url), "utf8"),
  ) as { entrada: string; texto: string; html: string };
  const tres = fixture.entrada;
  const grelhaTres = criarGrelha(lerTexto(tres), textos.pt, false);

  it.each([
    ["as is", opcoesPadrao],
    ["transposed with titles", { ...opcoesPadrao, forma: "transposta", titulos: true }],
  ] as const)(
    "Ctrl+A, Ctrl+C puts the formatter's text and HTML on the clipboard byte for byte (%s)",
    async (_, opcoes) => {
      const { pagina, contexto } = await abrirPagina(navegador);
      // The view reads the stored options when it is shown.
      await pagina.evaluate(
        (o) => localStorage.setItem("ravoqt:opcoes", o),
        JSON.stringify(opcoes),
      );
      await colar(pagina, { texto: tres });
      await pagina.getByRole("dialog").waitFor();
      await limparClipboard(pagina);
      await pagina.keyboard.press("Control+a");
      await pagina.keyboard.press("Control+c");
      const esperado = formatarCopia(
        extrairBloco(grelhaTres, [intervaloTudo(grelhaTres)]),
        opcoes as Opcoes,
      );
      await expect
        .poll(() => lerClipboard(pagina))
        .toEqual({
          texto: esperado.texto,
          html: esperado.html,
        });
      if (opcoes.forma === "tal") {
        expect({ texto: esperado.texto, html: esperado.html }).toEqual({
          texto: fixture.texto,
          html: fixture.html,
        });
      }
      await contexto.close();
    },
  );

  it("when the copy command is refused, the asynchronous clipboard writes", async () => {
    const { pagina, contexto } = await comGrelha({
      antes: () => {
        document.execCommand = () => false;
      },
    });
    await pagina.keyboard.press("Control+a");
    await pagina.keyboard.press("Control+c");
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 8 linhas × 6/);
    const lido = await lerClipboard(pagina);
    expect(lido.texto).toBe(tsv);
    // This path re-serialises the HTML: the cells are there, not necessarily the same bytes.
    expect(lido.html).toContain("<td>abc</td><td></td><td>r0c2</td>");
    await contexto.close();
  });

  it("when the copy event and the asynchronous clipboard fail, the hidden text area copies", async () => {
    const { pagina, contexto } = await comGrelha({
      antes: () => {
        const recusar = () => Promise.reject(new DOMException("não", "NotAllowedError"));
        Object.defineProperty(Clipboard.prototype, "write", { value: recusar });
        Object.defineProperty(Clipboard.prototype, "writeText", { value: recusar });
        // Copy events carry no data to fill; pastes still do.
        const dados = Object.getOwnPropertyDescriptor(ClipboardEvent.prototype, "clipboardData")!;
        Object.defineProperty(ClipboardEvent.prototype, "clipboardData", {
          get(this: ClipboardEvent) {
            return this.type === "copy" ? null : dados.get!.call(this);
          },
        });
      },
    });
    await celula(pagina, 2, 2).click();
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: r2c2");
    expect(await pagina.evaluate(() => navigator.clipboard.readText())).toBe("r2c2");
    // The text area is gone again.
    expect(await pagina.locator("textarea").count()).toBe(0);
    await contexto.close();
  });

  it("when the fallback fails too, the status line says so", async () => {
    const { pagina, contexto } = await comGrelha({
      antes: () => {
        const recusar = () => Promise.reject(new DOMException("não", "NotAllowedError"));
        Object.defineProperty(Clipboard.prototype, "write", { value: recusar });
        Object.defineProperty(Clipboard.prototype, "writeText", { value: recusar });
        document.execCommand = () => false;
      },
    });
    await pagina.keyboard.press("Control+a");
    await pagina.getByRole("button", { name: "Copiar seleção (48)" }).click();
    await expect.poll(() => estado(pagina)).toBe("Não foi possível copiar. Tente outra vez.");
    expect(await pagina.locator(".estado-previa").count()).toBe(0);
    expect(await pagina.locator(".estado-falha").count()).toBe(1);
    await contexto.close();
  });
});
