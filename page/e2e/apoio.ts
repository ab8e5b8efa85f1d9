// Shared pieces of the browser tests: Debian's Chromium driven by playwright-core, pages of
// the built app, and a fake host bridge injected before the page's own scripts run.

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { inject } from "vitest";

export const pastaResultados = resolve(import.meta.dirname, "..", "test-results");

export function lancarChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** What the fake host answers to one command. */
export type RespostaFalsa =
  | { valor: unknown }
  | { erro: string }
  | { bytes: number[] }
  /** Held until the test settles it through `window.__host.pendentes`. */
  | { pendente: true };

export interface HostFalso {
  respostas: Record<string, RespostaFalsa | RespostaFalsa[]>;
}

// Runs in the page before its scripts. Every call is logged in order, events can be played
// with `__host.emitir`, and a command may answer a list of replies, one per call.
function instalarHostFalso(cfg: HostFalso) {
  type Receptor = (p: unknown) => void;
  const ouvintes = new Map<string, Set<Receptor>>();
  const registo: string[] = [];
  const pendentes: Record<string, { ok: (v: unknown) => void; falha: (e: unknown) => void }[]> = {};
  const usos: Record<string, number> = {};
  const host = {
    registo,
    pendentes,
    argumentos: [] as { nome: string; args: unknown }[],
    emitir(evento: string, payload: unknown) {
      for (const r of ouvintes.get(evento) ?? []) r(payload);
    },
    ouvintes: (evento: string) => ouvintes.get(evento)?.size ?? 0,
  };
  (window as unknown as { __host: typeof host }).__host = host;
  (window as unknown as { __RAVOQT__: unknown }).__RAVOQT__ = {
    invocar(nome: string, args: unknown) {
      registo.push(`invocar ${nome}`);
      host.argumentos.push({ nome, args: JSON.parse(JSON.stringify(args ?? null)) });
      const r = cfg.respostas[nome];
      let resposta = r;
      if (Array.isArray(r)) {
        const n = usos[nome] ?? 0;
        usos[nome] = n + 1;
        resposta = r[Math.min(n, r.length - 1)];
      }
      if (resposta === undefined) return Promise.resolve(null);
      const u = resposta as RespostaFalsa;
      if ("erro" in u) return Promise.reject(u.erro);
      if ("bytes" in u) return Promise.resolve(new Uint8Array(u.bytes).buffer);
      if ("pendente" in u) {
        return new Promise((ok, falha) => {
          (pendentes[nome] ??= []).push({ ok, falha });
        });
      }
      return Promise.resolve(JSON.parse(JSON.stringify(u.valor)));
    },
    ouvir(evento: string, receptor: Receptor) {
      registo.push(`ouvir ${evento}`);
      let conjunto = ouvintes.get(evento);
      if (!conjunto) ouvintes.set(evento, (conjunto = new Set()));
      conjunto.add(receptor);
      return () => {
        registo.push(`largar ${evento}`);
        conjunto.delete(receptor);
      };
    },
  };
}

export interface OpcoesPagina {
  idioma?: string;
  largura?: number;
  altura?: number;
  host?: HostFalso;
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

/** The clipboard's plain text and HTML flavours ("" when a flavour is absent). */
export function lerClipboard(p: Page): Promise<{ texto: string; html: string }> {
  return p.evaluate(async () => {
    const itens = await navigator.clipboard.read();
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
