// What the benchmarks that time the core inside Debian's Chromium share: a core module bundled
// for the page with Vite, as the page ships it, and the browser (driven by playwright-core, with
// the same flags as the browser tests) to run it in.
import { fileURLToPath } from "node:url";
import { chromium, type Browser } from "playwright-core";
import { build } from "vite";
import { argumentosChromium, caminhoChromium } from "../chromium";

/** The code of `page/core/<modulo>` bundled as a script that sets the global `nome`. */
export function empacotar(modulo: string, nome: string): Promise<string> {
  return empacotarFicheiro(new URL(`../core/${modulo}`, import.meta.url), nome);
}

/** The module at `entrada` (with what it imports) bundled as a script that sets `nome`. */
export async function empacotarFicheiro(entrada: URL, nome: string): Promise<string> {
  const saida = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: {
        entry: fileURLToPath(entrada),
        formats: ["iife"],
        name: nome,
      },
    },
  });
  const resultado = Array.isArray(saida) ? saida[0] : saida;
  if (!("output" in resultado)) throw new Error("unexpected Vite build result");
  const pedaco = resultado.output.find((o) => o.type === "chunk");
  if (!pedaco || pedaco.type !== "chunk") throw new Error("no bundle produced");
  return pedaco.code;
}

/** Debian's Chromium, headless, with any `extra` flags; the caller closes it. */
export function abrirChromium(extra: readonly string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: caminhoChromium,
    headless: true,
    args: [...argumentosChromium, ...extra],
  });
}
