#pragma once

#include <string>
#include <string_view>

namespace ravoqt {

// The script injected at document start into the page's top frame: it defines the bridge object
// `window.__RAVOQT__` with `invocar(nome, args)` (a POST to ipc://localhost/<nome>; JSON answers
// become values, binary answers ArrayBuffers, any other status rejects with the body's text),
// `ouvir(evento, receptor)` (returns the function that unsubscribes) and `receber(evento,
// payload)`, which the shell calls to deliver an event.
std::string_view script_ponte();

// The script that delivers one event: `payload_json` must be one JSON value.
std::string script_entrega(std::string_view evento, std::string_view payload_json);

}  // namespace ravoqt
