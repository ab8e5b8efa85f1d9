/*
 * Builds the JavaScript that links the page and the shell: one script defines the bridge object,
 * the other calls its `receber` to hand over an event.
 */
#include "plataforma/linux/ponte_script.hpp"

#include <nlohmann/json.hpp>

namespace ravoqt {

// A second run in the same window returns early and keeps the listeners. Each `ouvir` wraps its
// function in a new record, so a function added twice is called twice and each unsubscribe removes
// only its own. `receber` walks a copy of the set and rethrows a listener's error from a timer, so
// the other listeners still run.
std::string_view script_ponte() {
    // Bodies are strings or ArrayBuffers only: a Blob body crashes WebKitGTK's scheme handler.
    static constexpr std::string_view script = R"JS((() => {
  "use strict";
  if (window.__RAVOQT__) return;
  const receptores = new Map();
  const textoDoErro = (e) => (e && typeof e.message === "string" ? e.message : String(e));
  const invocar = async (nome, args) => {
    const corpo = args instanceof ArrayBuffer ? args : JSON.stringify(args === undefined ? {} : args);
    let resposta;
    try {
      resposta = await fetch("ipc://localhost/" + nome, { method: "POST", body: corpo });
    } catch (e) {
      throw textoDoErro(e);
    }
    if (!resposta.ok) throw await resposta.text();
    const tipo = resposta.headers.get("Content-Type") || "";
    return tipo.startsWith("application/json") ? resposta.json() : resposta.arrayBuffer();
  };
  const ouvir = (evento, receptor) => {
    const registo = { receptor };
    let lista = receptores.get(evento);
    if (!lista) receptores.set(evento, (lista = new Set()));
    lista.add(registo);
    return () => {
      lista.delete(registo);
    };
  };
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
  Object.defineProperty(window, "__RAVOQT__", {
    value: Object.freeze({ invocar, ouvir, receber }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";
    return script;
}

// The name is escaped as a JSON string and the payload pasted in as it stands: itens with [1,2]
// gives receber("itens",[1,2]). Until the bridge exists, the && makes the script do nothing.
std::string script_entrega(std::string_view evento, std::string_view payload_json) {
    std::string script = "window.__RAVOQT__&&window.__RAVOQT__.receber(";
    script += nlohmann::json(std::string(evento)).dump();
    script += ',';
    script += payload_json;
    script += ");";
    return script;
}

}  // namespace ravoqt
