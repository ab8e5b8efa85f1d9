/*
 * Supplies the JavaScript behind the page's bridge: the embedded script itself, and the call that
 * hands it one event.
 */
#include "pagina/script_ponte.hpp"

#include <nlohmann/json.hpp>

#include "pagina/recursos.hpp"

namespace ravoqt {

std::optional<std::string> script_ponte() {
    const auto* recurso = procurar_recurso(recursos_embutidos(), caminho_script_ponte);
    if (recurso == nullptr) return std::nullopt;
    return descomprimir(*recurso);
}

std::string script_entrega(std::string_view evento, std::string_view payload_json) {
    // The && makes delivery a no-op while the page has no bridge object.
    std::string script = "window.__RAVOQT__&&window.__RAVOQT__.receber(";
    // dump quotes and escapes the name, whereas the payload is pasted in verbatim.
    script += nlohmann::json(std::string(evento)).dump();
    script += ',';
    script += payload_json;
    script += ");";
    return script;
}

}  // namespace ravoqt
