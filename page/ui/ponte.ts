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
 * inside its scheme handler, so binary data travels as an ArrayBuffer or a byte view of one.
 */
export type ArgumentosPonte =
  { [chave: string]: ValorJson | undefined } | ArrayBuffer | Uint8Array<ArrayBuffer>;

/** The object the window shell injects. */
export interface PonteRavoqt {
  /** The system the host runs on: "linux" or "windows" (absent in older shells). */
  plataforma?: string;
  invocar(nome: string, args?: ArgumentosPonte): Promise<unknown>;
  ouvir(evento: string, receptor: (payload: unknown) => void): (() => void) | Promise<() => void>;
}

declare global {
  interface Window {
    __RAVOQT__?: PonteRavoqt;
  }
}

/**
 * The entry the host hands to the page, tagged by `tipo`, as the page holds it once the bridge
 * has read it (`lerEntrada`): fields the wire sends as null are absent here.
 */
export type Entrada =
  | {
      tipo: "ficheiros";
      itens: ItemFicheiro[];
      pastas?: string[];
      subpastas?: boolean;
      cortado?: boolean;
    }
  | { tipo: "ficheiro"; caminho: string; nome: string }
  | { tipo: "clipboard"; html?: string; texto?: string; ficheiros?: ItemFicheiro[] }
  | { tipo: "nada"; motivo: string };

type Registo = { [chave: string]: unknown };

function eRegisto(v: unknown): v is Registo {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const textoOuVazio = (v: unknown): string => (typeof v === "string" ? v : "");
const numeroOuNulo = (v: unknown): number | null =>
  typeof v === "number" && Number.isFinite(v) ? v : null;

function itemValido(v: Registo): boolean {
  const opcional = (x: unknown) => x == null || (typeof x === "number" && Number.isFinite(x));
  return (
    typeof v.caminho === "string" &&
    typeof v.nome === "string" &&
    typeof v.pasta === "string" &&
    typeof v.extensao === "string" &&
    typeof v.ePasta === "boolean" &&
    opcional(v.bytes) &&
    opcional(v.modificado) &&
    opcional(v.criado)
  );
}

// Items as the host sends them are taken as they are (a listing holds up to 20 000 of them);
// only an odd one is rebuilt, and anything that is not a record is dropped.
function lerItens(v: unknown): ItemFicheiro[] {
  if (!Array.isArray(v)) return [];
  const itens: ItemFicheiro[] = [];
  for (const x of v) {
    if (!eRegisto(x)) continue;
    if (itemValido(x)) itens.push(x as unknown as ItemFicheiro);
    else {
      itens.push({
        caminho: textoOuVazio(x.caminho),
        nome: textoOuVazio(x.nome),
        pasta: textoOuVazio(x.pasta),
        extensao: textoOuVazio(x.extensao),
        ePasta: x.ePasta === true,
        bytes: numeroOuNulo(x.bytes),
        modificado: numeroOuNulo(x.modificado),
        criado: numeroOuNulo(x.criado),
      });
    }
  }
  return itens;
}

/**
 * Reads an entry off the wire; the rest of the page trusts what this gives. Missing or odd
 * fields read leniently (no text, no items, false); an entry that is no record, or of a `tipo`
 * the page does not know, reads as a clipboard entry with nothing usable.
 */
export function lerEntrada(v: unknown): Entrada {
  if (!eRegisto(v)) return { tipo: "clipboard" };
  switch (v.tipo) {
    case "ficheiros": {
      const e: Entrada = { tipo: "ficheiros", itens: lerItens(v.itens) };
      if (Array.isArray(v.pastas)) {
        e.pastas = v.pastas.filter((p): p is string => typeof p === "string");
      }
      if (v.subpastas === true) e.subpastas = true;
      if (v.cortado === true) e.cortado = true;
      return e;
    }
    case "ficheiro":
      return { tipo: "ficheiro", caminho: textoOuVazio(v.caminho), nome: textoOuVazio(v.nome) };
    case "clipboard": {
      const e: Entrada = { tipo: "clipboard" };
      if (typeof v.html === "string") e.html = v.html;
      if (typeof v.texto === "string") e.texto = v.texto;
      if (Array.isArray(v.ficheiros)) e.ficheiros = lerItens(v.ficheiros);
      return e;
    }
    case "nada":
      return { tipo: "nada", motivo: textoOuVazio(v.motivo) };
    default:
      return { tipo: "clipboard" };
  }
}

function ponte(): PonteRavoqt | undefined {
  if (typeof window === "undefined") return undefined;
  const p = window.__RAVOQT__;
  return typeof p === "object" && p !== null ? p : undefined;
}

/**
 * Every command the page invokes: the application's five and the window-shell operations. The
 * host grants exactly these (its list of what the page may invoke); a test holds the two equal.
 */
export const comandosHost = [
  "entrada_inicial",
  "listar",
  "ler_ficheiro",
  "esconder",
  "atalho_ativo",
  "shell/atualizador/verificar",
  "shell/atualizador/descarregar_e_instalar",
  "shell/processo/reiniciar",
  "shell/area_transferencia/escrever",
  "shell/transferencias/guardar",
  "shell/area_transferencia/ficheiros",
] as const;

export type ComandoHost = (typeof comandosHost)[number];

/** Whether the page runs inside the host window; decided once, when the page loads. */
export const dentroDaJanela: boolean = ponte() !== undefined;

/**
 * The system the host window runs on, as its bridge names it ("linux", "windows"); undefined in
 * an ordinary browser. Decided once, when the page loads.
 */
export const plataforma: string | undefined = (() => {
  const p = ponte()?.plataforma;
  return typeof p === "string" ? p : undefined;
})();

/**
 * A failure as the user reads it. A host command rejects with the host's own text (`invocar`
 * makes sure of that); any other failure reads as its kind and message ("Error: zip").
 */
export function textoDaFalha(e: unknown): string {
  return typeof e === "string" ? e : String(e);
}

/** Invokes a host command; a failure of the command rejects with the host's error text. */
export async function invocar<T = unknown>(nome: ComandoHost, args?: ArgumentosPonte): Promise<T> {
  const p = ponte();
  if (!p) throw "ravoQT: fora da janela";
  if (typeof Blob !== "undefined" && (args as unknown) instanceof Blob) {
    throw "ravoQT: a ponte não leva Blob nem File";
  }
  try {
    return (await p.invocar(nome, args ?? {})) as T;
  } catch (e) {
    // A shell that wraps the host's text in an Error still yields the bare text.
    throw e instanceof Error ? e.message : textoDaFalha(e);
  }
}

/**
 * Subscribes `receptor` to a host event; answers the way to undo it. The subscription may
 * complete later than the call (some shells subscribe asynchronously): undone before then, it is
 * undone as soon as it completes, and nothing reaches the receptor after the undo. `depois` runs
 * once the subscription is in place and still wanted. A failed subscription (or `depois`) leaves
 * the page as it was.
 */
function subscrever(
  evento: string,
  receptor: (payload: unknown) => void,
  depois?: (ativo: () => boolean) => Promise<void>,
): () => void {
  const p = ponte();
  if (!p) return () => {};
  let ativo = true;
  let largar: (() => void) | undefined;
  void (async () => {
    try {
      const desfazer = await p.ouvir(evento, (payload) => {
        if (ativo) receptor(payload);
      });
      if (!ativo) {
        desfazer();
        return;
      }
      largar = desfazer;
      await depois?.(() => ativo);
    } catch {
      // Without it the page misses these events, as it would in an older shell.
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

// Subscribe first, then ask: an entry or label delivered while the page was loading is kept
// by the host and answered by the command, so nothing is lost between the two steps.
function subscreverEPerguntar(
  evento: string,
  comando: ComandoHost,
  receptor: (valor: unknown) => void,
  aceitar: (resposta: unknown) => boolean,
): () => void {
  return subscrever(evento, receptor, async (ativo) => {
    const resposta = await invocar(comando);
    if (ativo() && aceitar(resposta)) receptor(resposta);
  });
}

/** Entries from the host: each "ravoqt:entrada" event, then the pending one, if any. */
export function ouvirEntradas(receptor: (entrada: Entrada) => void): () => void {
  return subscreverEPerguntar(
    "ravoqt:entrada",
    "entrada_inicial",
    (valor) => receptor(lerEntrada(valor)),
    (r) => r !== null && r !== undefined,
  );
}

/** The active shortcut's label: each "ravoqt:atalho" event, then the current one. */
export function ouvirAtalho(receptor: (rotulo: string) => void): () => void {
  return subscreverEPerguntar(
    "ravoqt:atalho",
    "atalho_ativo",
    (r) => receptor(r as string),
    () => true,
  );
}

/**
 * "ravoqt:aquecer": the shell has the hidden window mapped off screen at start and asks the page
 * to draw a grid once there, so that the first real grid finds the engine's drawing ready.
 */
export function ouvirAquecimento(receptor: () => void): () => void {
  // Only a head start: without it the first grid pays its drawing itself.
  return subscrever("ravoqt:aquecer", () => receptor());
}

/**
 * "ravoqt:captura": the shortcut was pressed and a capture is under way; its entry follows within
 * about a second (sent by the Linux shell only).
 */
export function ouvirCaptura(receptor: () => void): () => void {
  // Only a head start: without it the entry is drawn as quickly as the engine wakes.
  return subscrever("ravoqt:captura", () => receptor());
}

/**
 * "ravoqt:largados": the paths of local files dropped on the window, which the web view hands the
 * page without their content (the shell reads them off the drop).
 */
export function ouvirLargados(receptor: (caminhos: string[]) => void): () => void {
  // Without it a drop from a file manager does nothing, as it did.
  return subscrever("ravoqt:largados", (payload) => {
    if (Array.isArray(payload)) receptor(payload.filter((c): c is string => typeof c === "string"));
  });
}

/** The paths of the files a file manager put on the clipboard; none when it holds no files. */
export async function pedirFicheirosCopiados(): Promise<string[]> {
  const r = await invocar<unknown>("shell/area_transferencia/ficheiros");
  return Array.isArray(r) ? r.filter((c): c is string => typeof c === "string") : [];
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
export async function pedirListagem(caminhos: string[], subpastas: boolean): Promise<Entrada> {
  return lerEntrada(await invocar("listar", { caminhos, subpastas }));
}

const semHtml = 0xffffffff;
const cabecalhoCopia = 12;

/**
 * The body of a copy for the host: a copy of a whole listing is megabytes, so it travels as
 * bytes, with no JSON to escape and parse. Little-endian: the tag "RQC1", the text's length in
 * bytes, the HTML's length in bytes (0xFFFFFFFF: no HTML), then the text and the HTML in UTF-8.
 * The host reads it in host/src/pedido_copia.cpp.
 */
export function corpoCopia(texto: string, html?: string): Uint8Array<ArrayBuffer> {
  const codificador = new TextEncoder();
  // Room for the worst case, three bytes per UTF-16 unit: the untouched tail of a large
  // buffer costs next to nothing, and each string is encoded straight into place.
  const bytes = new Uint8Array(cabecalhoCopia + 3 * (texto.length + (html?.length ?? 0)));
  bytes.set([0x52, 0x51, 0x43, 0x31]); // "RQC1"
  const nTexto = codificador.encodeInto(texto, bytes.subarray(cabecalhoCopia)).written;
  let fim = cabecalhoCopia + nTexto;
  let nHtml = semHtml;
  if (html !== undefined) {
    nHtml = codificador.encodeInto(html, bytes.subarray(fim)).written;
    fim += nHtml;
  }
  const vista = new DataView(bytes.buffer);
  vista.setUint32(4, nTexto, true);
  vista.setUint32(8, nHtml, true);
  // A copy of its own size: a body kept for a later copy holds no spare room.
  return bytes.slice(0, fim);
}

/**
 * Puts a copy on the system clipboard through the host, which writes both flavours natively and
 * byte for byte: no engine rewrites the HTML, and no user gesture is needed. `corpo`, when
 * given, is corpoCopia(texto, html) made beforehand.
 */
export async function escreverClipboardHost(
  texto: string,
  html?: string,
  corpo?: Uint8Array<ArrayBuffer>,
): Promise<void> {
  await invocar("shell/area_transferencia/escrever", corpo ?? corpoCopia(texto, html));
}

/**
 * The body of a file for the host to save: little-endian, the tag "RQF1", the name's length in
 * bytes, the name in UTF-8, then the file's bytes. The host reads it in
 * host/src/pedido_transferencia.cpp.
 */
export function corpoTransferencia(nome: string, bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const n = new TextEncoder().encode(nome);
  const corpo = new Uint8Array(8 + n.length + bytes.length);
  corpo.set([0x52, 0x51, 0x46, 0x31]); // "RQF1"
  new DataView(corpo.buffer).setUint32(4, n.length, true);
  corpo.set(n, 8);
  corpo.set(bytes, 8 + n.length);
  return corpo;
}

// What a host without an operation answers: its web view saves downloads by itself.
const semOperacao = "operation unavailable on this platform";

/**
 * Saves a file where the user's downloads go, through the host, and yields the path it was
 * written to, once it is whole on disk; a failure rejects with the host's reason. Null when the
 * host leaves downloads to its web view: the page then offers the file as a browser would.
 */
export async function guardarTransferencia(
  nome: string,
  bytes: Uint8Array,
): Promise<string | null> {
  try {
    const r = await invocar<unknown>(
      "shell/transferencias/guardar",
      corpoTransferencia(nome, bytes),
    );
    return eRegisto(r) && typeof r.caminho === "string" ? r.caminho : "";
  } catch (e) {
    if (typeof e === "string" && e.startsWith(semOperacao)) return null;
    throw e;
  }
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
