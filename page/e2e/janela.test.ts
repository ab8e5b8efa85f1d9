// The page inside a simulated host window: a fake bridge plays the host's commands and events.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  abrirPagina,
  bytesDe,
  lancarChromium,
  lerClipboard,
  limparClipboard,
  type HostFalso,
} from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

function item(caminho: string, ePasta = false) {
  const partes = caminho.split("/");
  const nome = partes.pop()!;
  const ponto = nome.lastIndexOf(".");
  return {
    caminho,
    nome,
    pasta: partes.join("/"),
    extensao: ponto > 0 ? nome.slice(ponto + 1) : "",
    ePasta,
    bytes: ePasta ? null : 1234,
    modificado: 1_700_000_000_000.0,
    criado: 1_600_000_000_000.0,
  };
}

const listagem = (subpastas: boolean, cortado: boolean, n = 2) => ({
  tipo: "ficheiros",
  itens: Array.from({ length: n }, (_, i) => item(`/casa/docs/f${i}.txt`)),
  pastas: ["/casa/docs"],
  subpastas,
  cortado,
});

const registo = (p: Page) =>
  p.evaluate(() => (window as never as { __host: { registo: string[] } }).__host.registo);
const emitir = (p: Page, evento: string, payload: unknown) =>
  p.evaluate(
    ([e, d]) =>
      (window as never as { __host: { emitir: (e: unknown, d: unknown) => void } }).__host.emitir(
        e,
        d,
      ),
    [evento, payload] as const,
  );
const info = (p: Page) => p.locator(".grelha-info").innerText();
const aviso = (p: Page) => p.locator(".espera-aviso").innerText();

async function abrirNaJanela(host: HostFalso, idioma = "pt-PT") {
  return abrirPagina(navegador, { host, idioma });
}

describe("entries", () => {
  it("a pending entry is shown once, asked for only after the subscription", async () => {
    const { pagina, contexto, erros } = await abrirNaJanela({
      respostas: {
        entrada_inicial: [
          { valor: { tipo: "clipboard", html: null, texto: "a\tb\nc\td", ficheiros: null } },
          { valor: null },
        ],
        atalho_ativo: { valor: "Win+Z" },
      },
    });
    await pagina.getByRole("dialog").waitFor();
    expect(await info(pagina)).toBe("2 linhas × 2 colunas");
    const r = await registo(pagina);
    expect(r.indexOf("ouvir ravoqt:entrada")).toBeGreaterThanOrEqual(0);
    expect(r.indexOf("ouvir ravoqt:entrada")).toBeLessThan(r.indexOf("invocar entrada_inicial"));
    // Built for production, the page mounts once: one subscription, one question.
    expect(r.filter((x) => x === "invocar entrada_inicial")).toHaveLength(1);
    expect(erros).toEqual([]);
    await contexto.close();
  });

  it("events of every kind lead to their state", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: {
        atalho_ativo: { valor: "Win+Z" },
        ler_ficheiro: [
          { bytes: bytesDe("x;y\n1;2\n") },
          { erro: "/casa/sumiu.csv: No such file or directory (os error 2)" },
        ],
      },
    });
    await pagina.getByText("Selecione o que quiser", { exact: false }).waitFor();

    await emitir(pagina, "ravoqt:entrada", listagem(false, false));
    await expect.poll(() => info(pagina)).toBe("/casa/docs · 2 linhas × 9 colunas");

    await emitir(pagina, "ravoqt:entrada", {
      tipo: "ficheiro",
      caminho: "/casa/a.csv",
      nome: "a.csv",
    });
    await expect.poll(() => info(pagina)).toBe("a.csv · 2 linhas × 2 colunas");

    await emitir(pagina, "ravoqt:entrada", {
      tipo: "ficheiro",
      caminho: "/casa/sumiu.csv",
      nome: "sumiu.csv",
    });
    await expect
      .poll(() => aviso(pagina))
      .toBe("/casa/sumiu.csv: No such file or directory (os error 2)");

    // Files and HTML together: the files win.
    await emitir(pagina, "ravoqt:entrada", {
      tipo: "clipboard",
      html: "<table><tr><td>x</td></tr></table>",
      texto: "x",
      ficheiros: [item("/casa/um.txt"), item("/casa/outra", true)],
    });
    await expect.poll(() => info(pagina)).toBe("/casa · 2 linhas × 9 colunas");
    expect(await pagina.getByRole("button", { name: "Incluir subpastas" }).count()).toBe(0);

    await emitir(pagina, "ravoqt:entrada", {
      tipo: "clipboard",
      html: "<table><tr><th>T</th></tr><tr><td>v</td></tr></table>",
      texto: "",
      ficheiros: null,
    });
    await expect.poll(() => info(pagina)).toBe("1 linha × 1 coluna");

    await emitir(pagina, "ravoqt:entrada", { tipo: "nada", motivo: "Nada copiado." });
    await expect.poll(() => aviso(pagina)).toBe("Nada copiado.");

    await emitir(pagina, "ravoqt:entrada", {
      tipo: "clipboard",
      html: null,
      texto: "linha",
      ficheiros: null,
    });
    await expect.poll(() => info(pagina)).toBe("1 linha × 1 coluna");
    await emitir(pagina, "ravoqt:entrada", {
      tipo: "clipboard",
      html: null,
      texto: " \n\t",
      ficheiros: null,
    });
    await pagina.getByText("Selecione o que quiser", { exact: false }).waitFor();
    expect(await pagina.locator(".espera-aviso").count()).toBe(0);

    await emitir(pagina, "ravoqt:entrada", { tipo: "desconhecido" });
    await pagina.getByText("Selecione o que quiser", { exact: false }).waitFor();
    await contexto.close();
  });

  it("a workbook that is no archive shows the reader's error", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: {
        entrada_inicial: {
          valor: { tipo: "ficheiro", caminho: "/casa/mau.xlsx", nome: "mau.xlsx" },
        },
        ler_ficheiro: { bytes: bytesDe("isto não é zip") },
      },
    });
    await expect.poll(() => aviso(pagina)).toBe("Error: zip");
    await contexto.close();
  });
});

describe("listings", () => {
  it("the subfolder toggle asks the host again; the cut notice stands beside it", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: {
        entrada_inicial: { valor: listagem(false, false) },
        listar: { valor: listagem(true, true, 3) },
      },
    });
    const alternar = pagina.getByRole("button", { name: "Incluir subpastas" });
    await alternar.waitFor();
    expect(await alternar.getAttribute("aria-pressed")).toBe("false");
    expect(await pagina.locator(".cortado").count()).toBe(0);
    await alternar.click();
    await expect.poll(() => info(pagina)).toBe("/casa/docs · 3 linhas × 9 colunas");
    expect(await alternar.getAttribute("aria-pressed")).toBe("true");
    expect(await pagina.locator(".cortado").innerText()).toBe(
      "Mostrados só os primeiros 20 000 — escolha uma pasta mais pequena.",
    );
    const args = await pagina.evaluate(() =>
      (
        window as never as { __host: { argumentos: { nome: string; args: unknown }[] } }
      ).__host.argumentos.filter((a) => a.nome === "listar"),
    );
    expect(args).toEqual([{ nome: "listar", args: { caminhos: ["/casa/docs"], subpastas: true } }]);
    await contexto.close();
  });

  it("a failed listing leaves the view as it was", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: { entrada_inicial: { valor: listagem(false, false) }, listar: { erro: "falhou" } },
    });
    const alternar = pagina.getByRole("button", { name: "Incluir subpastas" });
    await alternar.click();
    await expect.poll(() => registo(pagina)).toContain("invocar listar");
    // The refusal settles within a task; a frame later the view is still the same.
    await pagina.evaluate(
      () => new Promise((r) => setTimeout(() => requestAnimationFrame(() => r(null)), 0)),
    );
    expect(await alternar.getAttribute("aria-pressed")).toBe("false");
    expect(await info(pagina)).toBe("/casa/docs · 2 linhas × 9 colunas");
    await contexto.close();
  });
});

describe("a grid replaced in place", () => {
  it("keeps the part of the selection inside the new grid; controls keep their place", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: { entrada_inicial: { valor: listagem(false, true, 5) } },
    });
    const botao = pagina.getByRole("button", { name: /^Copiar seleção/ });
    await botao.waitFor();
    const controlos = [
      pagina.getByRole("combobox", { name: "Forma do que se copia" }),
      pagina.getByRole("button", { name: "Com títulos" }),
      pagina.getByRole("button", { name: "Incluir subpastas" }),
    ];
    const lugares = () => Promise.all(controlos.map(async (c) => (await c.boundingBox())!.x));
    const antes = await lugares();
    await pagina.keyboard.press("Control+a");
    expect(await botao.innerText()).toBe("Copiar seleção (45)");
    await pagina.getByRole("button", { name: "Exportar seleção (.xlsx)" }).waitFor();
    await controlos[1].click();
    expect(await controlos[1].getAttribute("aria-pressed")).toBe("true");
    expect(await lugares()).toEqual(antes);

    // An unrelated 3 × 3 table: the 5 × 9 selection is cut to it.
    await emitir(pagina, "ravoqt:entrada", {
      tipo: "clipboard",
      html: null,
      texto: "a\tb\tc\nd\te\tf\ng\th\ti",
      ficheiros: null,
    });
    await expect.poll(() => info(pagina)).toBe("3 linhas × 3 colunas");
    expect(await botao.innerText()).toBe("Copiar seleção (9)");
    await contexto.close();
  });
});

describe("waiting screen and closing", () => {
  it("shows the fallback shortcut with the reserve paragraph, and follows the label", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: { atalho_ativo: { valor: "Ctrl+Shift+Alt+C" } },
    });
    await pagina
      .getByText(
        "Selecione o que quiser em qualquer programa (Excel, browser, Word, ficheiros no Explorador) e carregue em Ctrl+Shift+Alt+C. Ou botão direito numa pasta → «Abrir no ravoQT».",
        { exact: true },
      )
      .waitFor();
    const reserva =
      "O Win+Z fica ativo na próxima sessão do Windows — ou já: ícone do ravoQT → «Ativar o Win+Z agora».";
    expect(await pagina.getByText(reserva, { exact: true }).count()).toBe(1);
    const r = await registo(pagina);
    expect(r.indexOf("ouvir ravoqt:atalho")).toBeLessThan(r.indexOf("invocar atalho_ativo"));

    await emitir(pagina, "ravoqt:atalho", "Win+Z");
    await pagina.getByText("carregue em Win+Z.", { exact: false }).waitFor();
    expect(await pagina.getByText(reserva, { exact: true }).count()).toBe(0);
    await contexto.close();
  });

  it("inside the Linux app names Super+Z, the file manager and a sign-in without Windows", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      plataforma: "linux",
      respostas: { atalho_ativo: { valor: "Ctrl+Shift+Alt+C" } },
    });
    await pagina
      .getByText(
        "Selecione o que quiser em qualquer programa (Excel, browser, Word, ficheiros no gestor de ficheiros) e carregue em Ctrl+Shift+Alt+C. Ou botão direito numa pasta → «Abrir no ravoQT».",
        { exact: true },
      )
      .waitFor();
    const reserva =
      "O Super+Z fica ativo na próxima sessão — ou já: ícone do ravoQT → «Ativar o Super+Z agora».";
    expect(await pagina.getByText(reserva, { exact: true }).count()).toBe(1);
    await emitir(pagina, "ravoqt:atalho", "Win+Z");
    await pagina.getByText("carregue em Super+Z.", { exact: false }).waitFor();
    expect(await pagina.getByText(reserva, { exact: true }).count()).toBe(0);
    expect(await pagina.locator("body").innerText()).not.toMatch(/Win\+Z|Windows|Explorador/);
    await contexto.close();
  });

  it("two Escapes close the grid and hide the window", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: {
        entrada_inicial: {
          valor: { tipo: "clipboard", html: null, texto: "a\tb", ficheiros: null },
        },
      },
    });
    await pagina.locator('tbody td[data-c="0"]').first().click();
    await pagina.keyboard.press("Escape");
    expect(await registo(pagina)).not.toContain("invocar esconder");
    await pagina.keyboard.press("Escape");
    await pagina.getByText("Selecione o que quiser", { exact: false }).waitFor();
    expect(await registo(pagina)).toContain("invocar esconder");
    await contexto.close();
  });
});

describe("the shell's warm-up at start", () => {
  it("draws a sample grid for a few frames over the waiting screen, then leaves no trace", async () => {
    const { pagina, contexto, erros } = await abrirNaJanela({ respostas: {} });
    await pagina.getByText("Selecione o que quiser", { exact: false }).waitFor();
    await pagina.waitForFunction(() =>
      (window as never as { __host: { ouvintes: (e: string) => number } }).__host.ouvintes(
        "ravoqt:aquecer",
      ),
    );
    const antes = (await registo(pagina)).length;
    // Drawn at once (the shell counts frames from here), gone after two frames.
    const visto = await pagina.evaluate(() => {
      (window as never as { __host: { emitir: (e: string, d: unknown) => void } }).__host.emitir(
        "ravoqt:aquecer",
        null,
      );
      const amostra = document.querySelector(".ensaio");
      return {
        celulas: Array.from(amostra?.querySelectorAll("tbody td") ?? [], (c) => c.textContent),
        escondida: amostra?.getAttribute("aria-hidden"),
      };
    });
    expect(visto).toEqual({ celulas: ["Ação", "1", "Pão de ló", "2"], escondida: "true" });
    await expect.poll(() => pagina.locator(".ensaio, table").count()).toBe(0);
    await pagina.getByText("Selecione o que quiser", { exact: false }).waitFor();
    // Nothing was asked of the host: no copy, no hiding.
    expect((await registo(pagina)).slice(antes)).toEqual([]);

    // Over a real grid it changes nothing.
    await emitir(pagina, "ravoqt:entrada", { tipo: "clipboard", texto: "x\ty", html: null });
    await pagina.getByRole("dialog").waitFor();
    await emitir(pagina, "ravoqt:aquecer", null);
    expect(await pagina.locator(".ensaio").count()).toBe(0);
    expect(await info(pagina)).toBe("1 linha × 2 colunas");
    expect(erros).toEqual([]);
    await contexto.close();
  });
});

describe("copies inside the host window", () => {
  const escritas = (p: Page) =>
    p.evaluate(() =>
      (
        window as never as { __host: { argumentos: { nome: string; args: unknown }[] } }
      ).__host.argumentos
        .filter((a) => a.nome === "shell/area_transferencia/escrever")
        .map((a) => a.args),
    );
  const estado = (p: Page) => p.getByRole("status").first().innerText();
  const entrada = {
    tipo: "clipboard",
    html: null,
    texto: "a\tb & c\nPão de ló\t",
    ficheiros: null,
  };

  it("go to the host's clipboard command, both flavours exactly as formatted", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: { entrada_inicial: { valor: entrada } },
    });
    await pagina.getByRole("dialog").waitFor();
    await limparClipboard(pagina);
    await pagina.keyboard.press("Control+a");
    await pagina.keyboard.press("Control+c");
    await expect.poll(() => estado(pagina)).toMatch(/^✓ Copiado: 2 linhas × 2 /);
    await pagina.locator('tbody td[data-c="0"]').first().click();
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: a");
    expect(await escritas(pagina)).toEqual([
      {
        texto: "a\tb & c\nPão de ló\t",
        html: "<table><tr><td>a</td><td>b &amp; c</td></tr><tr><td>Pão de ló</td><td></td></tr></table>",
      },
      { texto: "a", html: null },
    ]);
    // The web clipboard was left alone.
    expect((await lerClipboard(pagina)).texto).toBe("—vazio—");
    await contexto.close();
  });

  it("a host that cannot write leaves the copy to the web clipboard", async () => {
    const { pagina, contexto } = await abrirNaJanela({
      respostas: {
        entrada_inicial: { valor: entrada },
        "shell/area_transferencia/escrever": { erro: "clipboard busy" },
      },
    });
    await pagina.locator('tbody td[data-c="0"]').first().click();
    await expect.poll(() => estado(pagina)).toBe("✓ Copiado: a");
    expect((await lerClipboard(pagina)).texto).toBe("a");
    await contexto.close();
  });
});
