// Shared pieces of the browser tests: Debian's Chromium driven by playwright-core, pages of
// the built app, and a fake host bridge injected before the page's own scripts run.

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { inject } from "vitest";
import { instalarHostFalso, type HostFalso } from "./hostFalso";

export { lancarChromium, type HostFalso, type RespostaFalsa } from "./hostFalso";

export const pastaResultados = resolve(import.meta.dirname, "..", "test-results");

export interface OpcoesPagina {
  idioma?: string;
  largura?: number;
  altura?: number;
  host?: HostFalso;
  /** A touch screen besides the mouse. */
  toque?: boolean;
  /** Runs before the page's scripts, after the fake host (for example to break the clipboard). */
  antes?: () => void;
}

export interface PaginaAberta {
  contexto: BrowserContext;
  pagina: Page;
  erros: string[];
}

/** A fresh context with clipboard rights and the app loaded. */
export async function abrirPagina(b: Browser, o: OpcoesPagina = {}): Promise<PaginaAberta> {
  const endereco = inject("endereco");
  const contexto = await b.newContext({
    locale: o.idioma ?? "pt-PT",
    viewport: { width: o.largura ?? 1100, height: o.altura ?? 680 },
    acceptDownloads: true,
    hasTouch: o.toque ?? false,
  });
  await contexto.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(endereco).origin,
  });
  if (o.host) await contexto.addInitScript(instalarHostFalso, o.host);
  if (o.antes) await contexto.addInitScript(o.antes);
  const pagina = await contexto.newPage();
  const erros: string[] = [];
  pagina.on("pageerror", (e) => erros.push(String(e)));
  pagina.on("console", (m) => {
    if (m.type() === "error") erros.push(m.text());
  });
  await pagina.goto(endereco);
  await pagina.locator("#raiz > *").first().waitFor();
  return { contexto, pagina, erros };
}

/**
 * The clipboard's plain text and HTML flavours ("" when a flavour is absent), the HTML as it
 * stands on the clipboard (not cleaned up for reading).
 */
export function lerClipboard(p: Page): Promise<{ texto: string; html: string }> {
  return p.evaluate(async () => {
    const ler = navigator.clipboard.read as (o: unknown) => Promise<ClipboardItems>;
    const itens = await ler.call(navigator.clipboard, { unsanitized: ["text/html"] });
    let texto = "";
    let html = "";
    for (const item of itens) {
      if (item.types.includes("text/plain"))
        texto = await (await item.getType("text/plain")).text();
      if (item.types.includes("text/html")) html = await (await item.getType("text/html")).text();
    }
    return { texto, html };
  });
}

/** Empties the clipboard, so that a later read shows only what the page wrote. */
export function limparClipboard(p: Page): Promise<void> {
  return p.evaluate(() => navigator.clipboard.writeText("—vazio—"));
}

/** Pastes through a real paste event carrying the given flavours and files. */
export function colar(
  p: Page,
  dados: { html?: string; texto?: string; ficheiros?: { nome: string; bytes: number[] }[] },
): Promise<void> {
  return p.evaluate((d) => {
    const dt = new DataTransfer();
    if (d.html !== undefined) dt.setData("text/html", d.html);
    if (d.texto !== undefined) dt.setData("text/plain", d.texto);
    for (const f of d.ficheiros ?? []) dt.items.add(new File([new Uint8Array(f.bytes)], f.nome));
    document.body.dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }),
    );
  }, dados);
}

/** Drops files on the page, as a file manager would. */
export function largarFicheiros(
  p: Page,
  ficheiros: { nome: string; bytes: number[] }[],
): Promise<void> {
  return p.evaluate((fs) => {
    const dt = new DataTransfer();
    for (const f of fs) dt.items.add(new File([new Uint8Array(f.bytes)], f.nome));
    const alvo = document.querySelector("#raiz > *") ?? document.body;
    alvo.dispatchEvent(
      new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }),
    );
    alvo.dispatchEvent(
      new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }),
    );
  }, ficheiros);
}

export function bytesDe(texto: string): number[] {
  return Array.from(new TextEncoder().encode(texto));
}

/** A screenshot under test-results/, for a person to look at. */
export async function capturar(p: Page, nome: string): Promise<string> {
  mkdirSync(pastaResultados, { recursive: true });
  const caminho = join(pastaResultados, `${nome}.png`);
  await p.screenshot({ path: caminho });
  return caminho;
}

/** Waits until the function's answer equals the expected one, or fails with the last answer. */
export async function esperarQue<T>(
  obter: () => Promise<T>,
  esperado: T,
  tempo = 5000,
): Promise<T> {
  const fim = Date.now() + tempo;
  let ultimo: T = await obter();
  while (JSON.stringify(ultimo) !== JSON.stringify(esperado) && Date.now() < fim) {
    await new Promise((r) => setTimeout(r, 50));
    ultimo = await obter();
  }
  return ultimo;
}
