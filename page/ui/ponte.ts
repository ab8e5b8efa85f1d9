// The page's only door to the host. The window shell injects `window.__RAVOQT__` before the
// page's scripts run; it carries the transport, so nothing here knows which platform it is on.
// Outside the host window (an ordinary browser) the object is absent and every call fails or
// does nothing.

import type { ItemFicheiro } from "../core";

/** A JSON value as it crosses the bridge. */
export type ValorJson =
  null | boolean | number | string | ValorJson[] | { [chave: string]: ValorJson | undefined };

/**
 * What a command may carry. Never a Blob or File: a Blob body crashes one of the web views
 * inside its scheme handler, so binary data travels as an ArrayBuffer.
 */
export type ArgumentosPonte = { [chave: string]: ValorJson | undefined } | ArrayBuffer;

/** The object the window shell injects. */
export interface PonteRavoqt {
  invocar(nome: string, args?: ArgumentosPonte): Promise<unknown>;
  ouvir(evento: string, receptor: (payload: unknown) => void): (() => void) | Promise<() => void>;
}

declare global {
  interface Window {
    __RAVOQT__?: PonteRavoqt;
  }
}

/** The entry the host hands to the page, tagged by `tipo`. */
export type Entrada =
  | {
      tipo: "ficheiros";
      itens: ItemFicheiro[];
      pastas?: string[] | null;
      subpastas?: boolean | null;
      cortado?: boolean | null;
    }
  | { tipo: "ficheiro"; caminho: string; nome: string }
  | {
      tipo: "clipboard";
      html?: string | null;
      texto?: string | null;
      ficheiros?: ItemFicheiro[] | null;
    }
  | { tipo: "nada"; motivo: string };

function ponte(): PonteRavoqt | undefined {
  if (typeof window === "undefined") return undefined;
  const p = window.__RAVOQT__;
  return typeof p === "object" && p !== null ? p : undefined;
}

/** Whether the page runs inside the host window; decided once, when the page loads. */
export const dentroDaJanela: boolean = ponte() !== undefined;

// The host rejects with its error text; a shell that wraps it in an Error still yields the text.
function textoDaRejeicao(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Invokes a host command; a failure of the command rejects with the host's error text. */
export async function invocar<T = unknown>(nome: string, args?: ArgumentosPonte): Promise<T> {
  const p = ponte();
  if (!p) throw "ravoQT: fora da janela";
  if (typeof Blob !== "undefined" && (args as unknown) instanceof Blob) {
    throw "ravoQT: a ponte não leva Blob nem File";
  }
  try {
    return (await p.invocar(nome, args ?? {})) as T;
  } catch (e) {
    throw textoDaRejeicao(e);
  }
}

// Subscribe first, then ask: an entry or label delivered while the page was loading is kept
// by the host and answered by the command, so nothing is lost between the two steps. The
// subscription may complete later than the call (some shells subscribe asynchronously).
function subscreverEPerguntar<T>(
  evento: string,
  comando: string,
  receptor: (valor: T) => void,
  aceitar: (resposta: unknown) => boolean,
): () => void {
  const p = ponte();
  if (!p) return () => {};
  let ativo = true;
  let largar: (() => void) | undefined;
  void (async () => {
    try {
      const desfazer = await p.ouvir(evento, (payload) => {
        if (ativo) receptor(payload as T);
      });
      if (!ativo) {
        desfazer();
        return;
      }
      largar = desfazer;
      const resposta = await invocar(comando);
      if (ativo && aceitar(resposta)) receptor(resposta as T);
    } catch {
      // A failed subscription or question leaves the page as it was.
    }
  })();
  return () => {
    ativo = false;
    if (largar) {
      const l = largar;
      largar = undefined;
      try {
        l();
      } catch {
        // Nothing to do: the page is leaving.
      }
    }
  };
}

/** Entries from the host: each "ravoqt:entrada" event, then the pending one, if any. */
export function ouvirEntradas(receptor: (entrada: Entrada) => void): () => void {
  return subscreverEPerguntar<Entrada>(
    "ravoqt:entrada",
    "entrada_inicial",
    receptor,
    (r) => r !== null && r !== undefined,
  );
}

/** The active shortcut's label: each "ravoqt:atalho" event, then the current one. */
export function ouvirAtalho(receptor: (rotulo: string) => void): () => void {
  return subscreverEPerguntar<string>("ravoqt:atalho", "atalho_ativo", receptor, () => true);
}

/** The whole content of a file, as bytes. */
export async function pedirFicheiro(caminho: string): Promise<Uint8Array> {
  const r = await invocar<unknown>("ler_ficheiro", { caminho });
  if (r instanceof ArrayBuffer) return new Uint8Array(r);
  if (ArrayBuffer.isView(r)) return new Uint8Array(r.buffer, r.byteOffset, r.byteLength);
  if (Array.isArray(r)) return Uint8Array.from(r as number[]);
  throw "ravoQT: resposta sem bytes";
}

/** Lists the given paths again, with or without subfolders. */
export function pedirListagem(caminhos: string[], subpastas: boolean): Promise<Entrada> {
  return invocar<Entrada>("listar", { caminhos, subpastas });
}

/** Hides the window; the answer is not awaited and a failure goes unreported. */
export function esconderJanela(): void {
  invocar("esconder").catch(() => {});
}

/** The updater's answer to a check. */
export interface OfertaAtualizacao {
  versaoAtual: string;
  versao: string;
  notas?: string | null;
}

/** Events of a download in progress. */
export type EventoAtualizacao =
  | { evento: "Started"; tamanho?: number | null }
  | { evento: "Progress"; bytes: number }
  | { evento: "Finished" }
  | { evento: string; [chave: string]: unknown };

/** Asks the updater for a newer version; null when none is offered. */
export async function verificarAtualizacao(): Promise<OfertaAtualizacao | null> {
  const r = await invocar<OfertaAtualizacao | null>("shell/atualizador/verificar");
  return r ?? null;
}

/**
 * Downloads and installs the offered update, passing each progress event to the receiver.
 * Listens before asking, so the "Started" event is never missed.
 */
export async function descarregarEInstalar(
  receptor: (evento: EventoAtualizacao) => void,
): Promise<void> {
  const p = ponte();
  if (!p) throw "ravoQT: fora da janela";
  let ativo = true;
  const largar = await p.ouvir("ravoqt:atualizacao", (payload) => {
    if (ativo && typeof payload === "object" && payload !== null) {
      receptor(payload as EventoAtualizacao);
    }
  });
  try {
    await invocar("shell/atualizador/descarregar_e_instalar");
  } finally {
    ativo = false;
    largar();
  }
}

/** Ends this instance and starts the program again. */
export async function reiniciarAplicacao(): Promise<void> {
  await invocar("shell/processo/reiniciar");
}
