#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravoqt {

// Where the page's build puts the bridge script (page/public/ponte.js): injected at document
// start into the page's top frame, it defines `window.__RAVOQT__` with `invocar`, `ouvir` and
// `receber`, which the shell calls to deliver an event.
inline constexpr std::string_view caminho_script_ponte = "/ponte.js";

// The bridge script, from the embedded page; nothing when it is missing or damaged.
std::optional<std::string> script_ponte();

// The script that delivers one event: `payload_json` must be one JSON value.
std::string script_entrega(std::string_view evento, std::string_view payload_json);

}  // namespace ravoqt
