// The update card inside a simulated host window: offer, download with progress, install,
// failure and "not now".

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { abrirPagina, lancarChromium } from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

type Host = {
  __host: {
    registo: string[];
    emitir: (e: string, d: unknown) => void;
    pendentes: Record<string, { ok: (v: unknown) => void; falha: (e: unknown) => void }[]>;
  };
};

const oferta = { versaoAtual: "0.2.1", versao: "0.3.0", notas: "Mais rápido.\nMenos erros." };
const cartao = (p: Page) => p.locator(".aviso-atualizacao");
// The card's lines as a reader sees them (paragraph margins add blank lines to innerText).
const linhas = async (p: Page) => (await cartao(p).innerText()).split("\n").filter((l) => l !== "");
const emitir = (p: Page, d: unknown) =>
  p.evaluate((x) => (window as never as Host).__host.emitir("ravoqt:atualizacao", x), d);
const resolver = (p: Page, nome: string, falhar = false) =>
  p.evaluate(
    ([n, f]) => {
      const pendente = (window as never as Host).__host.pendentes[n as string]?.shift();
      if (f) pendente?.falha("sem rede");
      else pendente?.ok(null);
    },
    [nome, falhar] as const,
  );

describe("update card", () => {
  it("goes from the offer through 0, 33, 67 and 100 % to installing", async () => {
    const { pagina, contexto, erros } = await abrirPagina(navegador, {
      host: {
        respostas: {
          "shell/atualizador/verificar": { valor: oferta },
          "shell/atualizador/descarregar_e_instalar": { pendente: true },
          "shell/processo/reiniciar": { pendente: true },
        },
      },
    });
    const c = cartao(pagina);
    await c.waitFor();
    expect(await c.getAttribute("role")).toBe("status");
    expect(await linhas(pagina)).toEqual([
      "ravoQT 0.3.0 disponível",
      "Tens a 0.2.1.",
      "Mais rápido.",
      "Menos erros.",
      "Instalar e reiniciar",
      "Agora não",
    ]);
    await pagina.getByRole("button", { name: "Instalar e reiniciar" }).click();
    await expect
      .poll(() => linhas(pagina))
      .toEqual(["ravoQT 0.3.0 disponível", "Tens a 0.2.1.", "A descarregar…"]);

    // Each step is shown in turn (waited for, since the page renders when it can).
    await emitir(pagina, { evento: "Started", tamanho: 1000 });
    const passos = [
      [null, "A descarregar… 0%"],
      [333, "A descarregar… 33%"],
      [333, "A descarregar… 67%"],
      [334, "A descarregar… 100%"],
    ] as const;
    for (const [bytes, linha] of passos) {
      if (bytes !== null) await emitir(pagina, { evento: "Progress", bytes });
      await expect.poll(() => pagina.locator(".aviso-linha").innerText()).toBe(linha);
    }
    await emitir(pagina, { evento: "Finished" });
    await resolver(pagina, "shell/atualizador/descarregar_e_instalar");
    await expect
      .poll(async () =>
        (await pagina.evaluate(() => (window as never as Host).__host.registo)).includes(
          "invocar shell/processo/reiniciar",
        ),
      )
      .toBe(true);
    expect(await pagina.locator(".aviso-linha").innerText()).toBe("A descarregar… 100%");
    await resolver(pagina, "shell/processo/reiniciar");
    await expect
      .poll(() => pagina.locator(".aviso-linha").innerText())
      .toBe("A instalar — o ravoQT volta já.");
    expect(erros).toEqual([]);
    await contexto.close();
  });

  it("a failed download shows the failure line in English for an English page", async () => {
    const { pagina, contexto } = await abrirPagina(navegador, {
      idioma: "en-US",
      host: {
        respostas: {
          "shell/atualizador/verificar": { valor: { ...oferta, notas: null } },
          "shell/atualizador/descarregar_e_instalar": { pendente: true },
        },
      },
    });
    await cartao(pagina).waitFor();
    expect(await linhas(pagina)).toEqual([
      "ravoQT 0.3.0 is available",
      "You have 0.2.1.",
      "Install and restart",
      "Not now",
    ]);
    await pagina.getByRole("button", { name: "Install and restart" }).click();
    await emitir(pagina, { evento: "Started", tamanho: null });
    await resolver(pagina, "shell/atualizador/descarregar_e_instalar", true);
    await expect
      .poll(() => pagina.locator(".aviso-falhou").innerText())
      .toMatch(/^Could not update\. Try again later, or download from .+\/ravoqt\.$/);
    await contexto.close();
  });

  it("Not now hides the card; no check runs outside the host window", async () => {
    const { pagina, contexto } = await abrirPagina(navegador, {
      host: { respostas: { "shell/atualizador/verificar": { valor: oferta } } },
    });
    await cartao(pagina).waitFor();
    await pagina.getByRole("button", { name: "Agora não" }).click();
    expect(await cartao(pagina).count()).toBe(0);
    await contexto.close();

    const fora = await abrirPagina(navegador);
    await fora.pagina.waitForTimeout(1500); // a check's card would have come within this
    expect(await cartao(fora.pagina).count()).toBe(0);
    await fora.contexto.close();
  });
});
