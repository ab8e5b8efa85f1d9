// The updater as the update notice sees it: a check that may offer a version, and an install
// operation that reports the download's progress as a whole percentage.

import {
  descarregarEInstalar,
  reiniciarAplicacao,
  verificarAtualizacao,
  type EventoAtualizacao,
  type OfertaAtualizacao,
} from "./ponte";

/** Six hours between checks. */
export const periodoVerificacao = 21_600_000;

/** Receives a percentage 0–100, or null while the total length is unknown. */
export type ReceptorProgresso = (percentagem: number | null) => void;

/** An offered update. */
export interface Atualizacao {
  de: string;
  para: string;
  notas?: string;
  instalar: (progresso: ReceptorProgresso) => Promise<void>;
}

/** The notice's state, tagged by `k`. */
export type EstadoAtualizacao =
  | { k: "nada" }
  | { k: "ha"; n: Atualizacao }
  | { k: "a-descarregar"; n: Atualizacao; p: number | null }
  | { k: "a-instalar"; n: Atualizacao }
  | { k: "falhou"; n: Atualizacao };

/** Turns the download's events into percentages: 0 at the start, then by received length. */
export function medidorProgresso(receptor: ReceptorProgresso): (evento: EventoAtualizacao) => void {
  let total = 0;
  let recebido = 0;
  return (e) => {
    if (e.evento === "Started") {
      const t = (e as { tamanho?: unknown }).tamanho;
      total = typeof t === "number" && Number.isFinite(t) && t > 0 ? t : 0;
      receptor(total > 0 ? 0 : null);
    } else if (e.evento === "Progress") {
      const b = (e as { bytes?: unknown }).bytes;
      recebido += typeof b === "number" && Number.isFinite(b) ? b : 0;
      // Math.round takes halves upwards, which is what a non-negative share needs.
      if (total > 0) receptor(Math.min(100, Math.round((recebido / total) * 100)));
    }
  };
}

/** Download, install, then restart; any failed step fails the whole. */
export async function instalarAtualizacao(
  progresso: ReceptorProgresso,
  ops: {
    descarregar: typeof descarregarEInstalar;
    reiniciar: typeof reiniciarAplicacao;
  } = { descarregar: descarregarEInstalar, reiniciar: reiniciarAplicacao },
): Promise<void> {
  await ops.descarregar(medidorProgresso(progresso));
  await ops.reiniciar();
}

/** Asks the updater; null when it offers nothing. A failed check rejects. */
export async function procurarAtualizacao(
  verificar: () => Promise<OfertaAtualizacao | null> = verificarAtualizacao,
): Promise<Atualizacao | null> {
  const r = await verificar();
  if (!r) return null;
  const u: Atualizacao = {
    de: String(r.versaoAtual),
    para: String(r.versao),
    instalar: (progresso) => instalarAtualizacao(progresso),
  };
  if (typeof r.notas === "string") u.notas = r.notas;
  return u;
}
