// Builds the page into a temporary folder and serves the build on a free local port, with
// the same content policy the host sends. Used by the browser tests and the benchmarks.

import { createServer } from "node:http";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { build } from "vite";

/** The content policy of the host window (the loopback form stands for the Windows channel). */
export const politica =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
  "connect-src ipc: http://ipc.localhost";

const tipos: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

export interface PaginaServida {
  endereco: string;
  fechar: () => Promise<void>;
}

export async function servirPagina(): Promise<PaginaServida> {
  const raiz = resolve(import.meta.dirname, "..");
  const pasta = await mkdtemp(join(tmpdir(), "ravoqt-pagina-"));
  await build({
    root: raiz,
    configFile: join(raiz, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir: pasta, emptyOutDir: true },
  });
  const servidor = createServer(async (pedido, resposta) => {
    const caminho = decodeURIComponent(new URL(pedido.url ?? "/", "http://x").pathname);
    const relativo = normalize(caminho === "/" ? "/index.html" : caminho);
    const ficheiro = join(pasta, relativo);
    if (!ficheiro.startsWith(pasta)) {
      resposta.writeHead(403).end();
      return;
    }
    try {
      const corpo = await readFile(ficheiro);
      const cabecalhos: Record<string, string> = {
        "Content-Type": tipos[extname(ficheiro)] ?? "application/octet-stream",
        "Cache-Control": "no-store",
      };
      if (extname(ficheiro) === ".html") cabecalhos["Content-Security-Policy"] = politica;
      resposta.writeHead(200, cabecalhos).end(corpo);
    } catch {
      resposta.writeHead(404).end();
    }
  });
  await new Promise<void>((pronto) => servidor.listen(0, "127.0.0.1", pronto));
  const endereco = servidor.address();
  if (!endereco || typeof endereco === "string") throw new Error("no port");
  return {
    endereco: `http://127.0.0.1:${endereco.port}/`,
    fechar: async () => {
      await new Promise<void>((fim) => servidor.close(() => fim()));
      await rm(pasta, { recursive: true, force: true });
    },
  };
}
