// The status line's messages and the order they are shown in. A copy reports only once its
// clipboard write settles, so a later copy or an export may have spoken in the meantime: each
// action takes a number, and a settled copy speaks only if nothing was made after it.

import type { Copia } from "../core";
import type { Textos } from "./textos";

/** What the status line shows. */
export interface Mensagem {
  ok: boolean;
  texto: string;
  previa?: string;
}

/** How long a copy's message stays, in milliseconds. */
export const duracaoMensagem = 4000;

/** The first four lines of a copied text, then at most 300 UTF-16 code units of them. */
export function previaDe(texto: string): string {
  // Only the head is looked at: a copy of a whole listing is megabytes long.
  let fim = -1;
  for (let n = 0; n < 4; n++) {
    const quebra = texto.indexOf("\n", fim + 1);
    if (quebra < 0 || quebra >= 300) return texto.slice(0, 300);
    fim = quebra;
  }
  return texto.slice(0, Math.min(fim, 300));
}

/** The message of a settled copy: the failure, the one value, or the block with its preview. */
export function mensagemDaCopia(copia: Copia, ok: boolean, forma: string, t: Textos): Mensagem {
  if (!ok) return { ok, texto: t.falhou };
  const { resumo } = copia;
  if (resumo.unico !== undefined) {
    return { ok, texto: t.copiadoValor(resumo.unico === "" ? t.vazio : resumo.unico) };
  }
  return {
    ok,
    texto: t.copiadoBloco(resumo.linhas, resumo.colunas, forma),
    previa: previaDe(copia.texto),
  };
}

/**
 * The message of an export of these rows, the first of which holds the titles; below it, when the
 * host saved the file itself, the path it went to.
 */
export function mensagemDaExportacao(
  linhasComTitulos: number,
  t: Textos,
  caminho?: string,
): Mensagem {
  const m: Mensagem = { ok: true, texto: t.exportado(linhasComTitulos - 1) };
  if (caminho) m.previa = caminho;
  return m;
}

/** The message of an export the host could not save, with its reason below. */
export function mensagemDaExportacaoFalhada(razao: string, t: Textos): Mensagem {
  return { ok: false, texto: t.exportacaoFalhou, previa: razao };
}

export interface EstadoMensagens {
  mensagem: Mensagem | null;
  /** Number of the latest copy or export. */
  ultimaAcao: number;
  /** Number of the latest copy. */
  ultimaCopia: number;
}

export const mensagensIniciais: EstadoMensagens = { mensagem: null, ultimaAcao: 0, ultimaCopia: 0 };

/** A copy starts: it takes the next number. */
export function copiaIniciada(e: EstadoMensagens): { estado: EstadoMensagens; acao: number } {
  const acao = e.ultimaAcao + 1;
  return { estado: { ...e, ultimaAcao: acao, ultimaCopia: acao }, acao };
}

/**
 * A copy's write settled. A later copy reports for itself, so this one does nothing. Otherwise
 * its clear timer starts (`relogio`), as it would have had the write been instant; its message
 * shows unless an export was made since, which keeps its own.
 */
export function copiaTerminada(
  e: EstadoMensagens,
  acao: number,
  mensagem: Mensagem,
): { estado: EstadoMensagens; relogio: boolean } {
  if (e.ultimaCopia !== acao) return { estado: e, relogio: false };
  if (e.ultimaAcao !== acao) return { estado: e, relogio: true };
  return { estado: { ...e, mensagem }, relogio: true };
}

/** An export speaks at once and starts no timer: its message stays until replaced. */
export function exportacaoFeita(e: EstadoMensagens, mensagem: Mensagem): EstadoMensagens {
  return { ...e, mensagem, ultimaAcao: e.ultimaAcao + 1 };
}

/** The clear timer fired: whatever is shown goes, an export's message included. */
export function relogioTerminado(e: EstadoMensagens): EstadoMensagens {
  return e.mensagem === null ? e : { ...e, mensagem: null };
}
