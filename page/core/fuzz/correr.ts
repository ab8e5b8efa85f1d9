// The fuzz runner: one target for a time budget, a failing input shrunk and kept as a
// reproducer. It works the same in Node and in Chromium.
import fc from "fast-check";
import type { Alvo } from "./alvo";

/** What a run did, for the report. */
export interface Relatorio {
  alvo: string;
  corridas: number;
  segundos: number;
  achado?: { ficheiro: string; mensagem: string };
}

/** A short stable name for a reproducer's content (FNV-1a). */
export function resumo(bytes: Uint8Array): string {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h.toString(16).padStart(8, "0");
}

/**
 * Fuzzes one target for `segundos`: the seeds first, then mutated inputs. A failing input is
 * shrunk and handed to `guardarAchado` as its reproducer's name and bytes.
 */
export async function correr<T>(
  alvo: Alvo<T>,
  segundos: number,
  guardarAchado: (ficheiro: string, bytes: Uint8Array) => Promise<void> | void,
  semente?: number,
): Promise<Relatorio> {
  const inicio = performance.now();
  const detalhes = await fc.check(
    fc.asyncProperty(alvo.entrada, async (e) => {
      await alvo.verificar(e);
    }),
    {
      numRuns: Number.MAX_SAFE_INTEGER,
      interruptAfterTimeLimit: segundos * 1000,
      markInterruptAsFailure: false,
      seed: semente,
      endOnFailure: false,
    },
  );
  const relatorio: Relatorio = {
    alvo: alvo.nome,
    corridas: detalhes.numRuns,
    segundos: (performance.now() - inicio) / 1000,
  };
  if (detalhes.failed && detalhes.counterexample) {
    const bytes = alvo.guardar(detalhes.counterexample[0]);
    const ficheiro = `${alvo.nome}-${resumo(bytes)}.bin`;
    await guardarAchado(ficheiro, bytes);
    relatorio.achado = { ficheiro, mensagem: fc.defaultReportMessage(detalhes) ?? "failed" };
  }
  return relatorio;
}

/**
 * Whether a target is among those asked for: a list of names split by commas or spaces
 * (`make fuzz TARGETS=...`); an empty list asks for every one.
 */
export function escolhido(nome: string, lista: string): boolean {
  const nomes = lista.split(/[\s,]+/).filter((n) => n !== "");
  return nomes.length === 0 || nomes.includes(nome);
}

/** The report line that the fuzz script gathers. */
export function linhaRelatorio(r: Relatorio): string {
  return (
    `fuzz ${r.alvo}: ${r.corridas} runs in ${r.segundos.toFixed(1)} s, ` +
    (r.achado ? `finding kept in reproducers/${r.achado.ficheiro}` : "no finding")
  );
}
