// @ts-check
// The bridge the window shell injects into the page's top frame at document start, before the
// page's own scripts run. It is not part of the page: the host embeds this file with the page's
// build and hands it to its web view as a user script. It defines `window.__RAVOQT__`:
//
// - `invocar(nome, args)`: a POST of the command to the shell's command channel; a JSON answer
//   becomes a value, a binary one an ArrayBuffer, any other status a rejection with the body's
//   text. Arguments that are an ArrayBuffer or a byte view travel as raw bytes (the clipboard
//   write's body, laid out in page/ui/ponte.ts corpoCopia), anything else as JSON text. Never a
//   Blob: a Blob body crashes WebKitGTK's scheme handler.
// - `ouvir(evento, receptor)`: subscribes; returns the function that unsubscribes.
// - `receber(evento, payload)`: what the shell calls to deliver an event.
// - `plataforma`: "linux" in the Linux shell, "windows" in the Windows one, so that the page can
//   name the system's own things (Super+Z, the file manager).
//
// The command channel sits beside the page's origin: ipc://localhost/ for ravoqt://localhost
// (WebKitGTK), http://ipc.localhost/ for http://ravoqt.localhost (WebView2).
(() => {
  "use strict";
  if (window.__RAVOQT__) return;
  // The page's own scheme is the Linux shell's; WebView2 serves it over http.
  const linux = window.location.protocol === "ravoqt:";
  const canal = linux ? "ipc://localhost/" : "http://ipc.localhost/";
  /** @type {Map<string, Set<{ receptor: (payload: unknown) => void }>>} */
  const receptores = new Map();
  /** @param {unknown} e */
  const textoDoErro = (e) =>
    e && typeof e === "object" && "message" in e && typeof e.message === "string"
      ? e.message
      : String(e);
  /**
   * @param {string} nome
   * @param {import("../ui/ponte").ArgumentosPonte} [args]
   * @returns {Promise<unknown>}
   */
  const invocar = async (nome, args) => {
    const corpo =
      args instanceof ArrayBuffer || ArrayBuffer.isView(args)
        ? args
        : JSON.stringify(args === undefined ? {} : args);
    let resposta;
    try {
      resposta = await fetch(canal + nome, { method: "POST", body: corpo });
    } catch (e) {
      throw textoDoErro(e);
    }
    if (!resposta.ok) throw await resposta.text();
    const tipo = resposta.headers.get("Content-Type") || "";
    return tipo.startsWith("application/json") ? resposta.json() : resposta.arrayBuffer();
  };
  /**
   * @param {string} evento
   * @param {(payload: unknown) => void} receptor
   * @returns {() => void}
   */
  const ouvir = (evento, receptor) => {
    const registo = { receptor };
    let lista = receptores.get(evento);
    if (!lista) receptores.set(evento, (lista = new Set()));
    const desta = lista;
    desta.add(registo);
    return () => {
      desta.delete(registo);
    };
  };
  /**
   * @param {string} evento
   * @param {unknown} payload
   */
  const receber = (evento, payload) => {
    const lista = receptores.get(evento);
    if (!lista) return;
    for (const { receptor } of [...lista]) {
      try {
        receptor(payload);
      } catch (e) {
        setTimeout(() => {
          throw e;
        });
      }
    }
  };
  /** @type {import("../ui/ponte").PonteRavoqt & { receber: typeof receber }} */
  const ponte = Object.freeze({
    invocar,
    ouvir,
    receber,
    plataforma: linux ? "linux" : "windows",
  });
  Object.defineProperty(window, "__RAVOQT__", {
    value: ponte,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
