// Debian's Chromium driven by playwright-core, and a fake host bridge that plays the host's
// commands and events. Shared by the browser tests and the benchmarks (no test runner here).

import { argumentosChromium, caminhoChromium } from "../chromium";
import { chromium, type Browser } from "playwright-core";

export function lancarChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: caminhoChromium,
    headless: true,
    args: argumentosChromium,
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
  /** The bridge's `plataforma`; absent, the bridge has none. */
  plataforma?: string;
}

// Runs in the page before its scripts. Every call is logged in order, events can be played
// with `__host.emitir`, and a command may answer a list of replies, one per call.
export function instalarHostFalso(cfg: HostFalso) {
  type Receptor = (p: unknown) => void;
  const ouvintes = new Map<string, Set<Receptor>>();
  const registo: string[] = [];
  const pendentes: Record<string, { ok: (v: unknown) => void; falha: (e: unknown) => void }[]> = {};
  const usos: Record<string, number> = {};
  // A byte body is the clipboard write's, logged as the {texto, html} it carries and read as
  // strictly as the host reads it (exact lengths, well-formed UTF-8), or a file to save.
  const lerArgumentos = (args: unknown): unknown => {
    if (!(args instanceof ArrayBuffer || ArrayBuffer.isView(args))) {
      return JSON.parse(JSON.stringify(args ?? null));
    }
    const bytes =
      args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    const vista = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const etiqueta = String.fromCharCode(...bytes.subarray(0, 4));
    if (etiqueta === "RQF1") {
      // A file to save: logged as its name and size.
      const n = vista.getUint32(4, true);
      const nome = new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(8, 8 + n));
      return { nome, bytes: bytes.length - 8 - n };
    }
    const nTexto = vista.getUint32(4, true);
    const nHtml = vista.getUint32(8, true);
    const semHtml = nHtml === 0xffffffff;
    if (etiqueta !== "RQC1" || 12 + nTexto + (semHtml ? 0 : nHtml) !== bytes.length) {
      throw new Error("bad copy body");
    }
    const utf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
    return {
      texto: utf8.decode(bytes.subarray(12, 12 + nTexto)),
      html: semHtml ? null : utf8.decode(bytes.subarray(12 + nTexto)),
    };
  };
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
    ...(cfg.plataforma === undefined ? {} : { plataforma: cfg.plataforma }),
    invocar(nome: string, args: unknown) {
      registo.push(`invocar ${nome}`);
      host.argumentos.push({ nome, args: lerArgumentos(args) });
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
