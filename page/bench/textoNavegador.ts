// The text-reader benchmark as a page runs it, bundled by texto.bench.ts for Chromium and
// WebKitGTK: `medirTextoNaPagina` runs the whole measurement in the page. Where the engine
// exposes a collector (Chromium started with --expose-gc) every round starts after it.
import { medirTexto, type ResultadoTexto } from "./textoComum";

export function medirTextoNaPagina(): Promise<ResultadoTexto> {
  const gc = (globalThis as { gc?: () => void }).gc;
  return medirTexto({
    recolher: typeof gc === "function" ? () => gc() : undefined,
    // A task boundary between rounds, so that the page never holds the engine for the whole run.
    pausa: () => new Promise((feito) => setTimeout(feito, 0)),
  });
}
