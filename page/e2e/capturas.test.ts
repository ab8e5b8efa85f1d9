// Screenshots of the waiting screen, a grid and the update card, in both languages and at the
// window's default and minimum widths, written under test-results/ for a person to look at.
// The checks here are the layout rules a screenshot would show going wrong.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { abrirPagina, capturar, lancarChromium } from "./apoio";

let navegador: Browser;
beforeAll(async () => {
  navegador = await lancarChromium();
});
afterAll(async () => {
  await navegador?.close();
});

const itens = Array.from({ length: 60 }, (_, i) => ({
  caminho: `C:\\Users\\ana\\Documentos\\Relatórios\\relatório-${String(i + 1).padStart(2, "0")}.xlsx`,
  nome: `relatório-${String(i + 1).padStart(2, "0")}.xlsx`,
  pasta: "C:\\Users\\ana\\Documentos\\Relatórios",
  extensao: "xlsx",
  ePasta: i % 7 === 0,
  bytes: i % 7 === 0 ? null : 1000 * (i + 1) ** 2,
  modificado: 1_735_000_000_000 + i * 86_400_000,
  criado: 1_700_000_000_000,
}));

const tamanhos = [
  { nome: "1100", largura: 1100, altura: 680 },
  { nome: "520", largura: 520, altura: 680 },
];

const idiomas = [
  { nome: "pt", tag: "pt-PT" },
  { nome: "en", tag: "en-GB" },
];

async function semTransbordo(p: Page) {
  // Nothing may stick out of the window: the page never scrolls, only the grid's own area.
  return p.evaluate(
    () =>
      document.documentElement.scrollWidth <= window.innerWidth &&
      document.documentElement.scrollHeight <= window.innerHeight,
  );
}

describe("screenshots", () => {
  for (const idioma of idiomas) {
    for (const t of tamanhos) {
      it(`${idioma.nome} at ${t.nome} px`, async () => {
        const { pagina, contexto, erros } = await abrirPagina(navegador, {
          idioma: idioma.tag,
          largura: t.largura,
          altura: t.altura,
          host: {
            respostas: {
              atalho_ativo: { valor: "Ctrl+Shift+Alt+C" },
              entrada_inicial: {
                valor: { tipo: "nada", motivo: "Nada copiado — selecione algo primeiro." },
              },
              "shell/atualizador/verificar": {
                valor: {
                  versaoAtual: "0.2.1",
                  versao: "0.3.0",
                  notas: "Grelha mais rápida.\nExportação corrigida.",
                },
              },
            },
          },
        });
        await pagina.locator(".aviso-atualizacao").waitFor();
        await pagina.locator(".espera-aviso").waitFor();
        await capturar(pagina, `espera-${idioma.nome}-${t.nome}`);
        expect(await semTransbordo(pagina)).toBe(true);

        await pagina.evaluate(
          (lista) =>
            (
              window as never as { __host: { emitir: (e: string, d: unknown) => void } }
            ).__host.emitir("ravoqt:entrada", {
              tipo: "ficheiros",
              itens: lista,
              pastas: ["C:\\Users\\ana\\Documentos\\Relatórios"],
              subpastas: false,
              cortado: true,
            }),
          itens,
        );
        await pagina.getByRole("dialog").waitFor();
        // A block's copy shows a preview under the message: the table area gives way to it,
        // also with the toolbar wrapped and the cut notice shown.
        const ferramentas = pagina.locator(".grelha-ferramentas");
        await ferramentas.getByRole("button", { name: /^(Copiar tudo|Copy all)$/ }).click();
        await pagina.locator(".estado-previa").waitFor();
        expect(await semTransbordo(pagina)).toBe(true);
        await pagina.locator('tbody tr[data-r="2"] td[data-c="0"]').click();
        await pagina.locator(".estado-ok").waitFor();
        await capturar(pagina, `grelha-${idioma.nome}-${t.nome}`);
        expect(await semTransbordo(pagina)).toBe(true);
        const divisor = await pagina.locator(".divisor").isVisible();
        expect(divisor).toBe(t.largura >= 640);

        // Scrolled down and right: header row, row numbers and corner stay in place.
        await pagina.locator(".tabela-area").evaluate((a) => a.scrollTo(400, 600));
        await pagina.waitForTimeout(100);
        const area = (await pagina.locator(".tabela-area").boundingBox())!;
        const canto = (await pagina.locator("th.canto").boundingBox())!;
        expect(Math.abs(canto.x - area.x)).toBeLessThan(1);
        expect(Math.abs(canto.y - area.y)).toBeLessThan(1);
        const numero = (await pagina.locator("tbody th.numero").nth(3).boundingBox())!;
        expect(Math.abs(numero.x - area.x)).toBeLessThan(1);
        await capturar(pagina, `grelha-rolada-${idioma.nome}-${t.nome}`);

        await pagina.locator(".aviso-depois").click();
        expect(erros).toEqual([]);
        await contexto.close();
      });
    }
  }
});
