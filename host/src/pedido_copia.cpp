#include "pedido_copia.hpp"

#include <nlohmann/json.hpp>

namespace ravoqt {

std::variant<PedidoCopia, ErroShell> ler_pedido_copia(std::string_view argumentos_json) {
    const std::string nome(operacao_escrever_clipboard);
    const auto argumentos = nlohmann::json::parse(argumentos_json.empty() ? "{}" : argumentos_json,
                                                  nullptr, /*allow_exceptions=*/false);
    if (!argumentos.is_object()) {
        return ErroShell{"invalid args for command `" + nome + "`: expected a JSON object"};
    }
    const auto texto = argumentos.find("texto");
    if (texto == argumentos.end() || !texto->is_string()) {
        return ErroShell{"invalid args `texto` for command `" + nome + "`: expected a string"};
    }
    PedidoCopia pedido{texto->get<std::string>(), std::nullopt};
    const auto html = argumentos.find("html");
    if (html != argumentos.end() && !html->is_null()) {
        if (!html->is_string()) {
            return ErroShell{"invalid args `html` for command `" + nome +
                             "`: expected a string or null"};
        }
        pedido.html = html->get<std::string>();
    }
    return pedido;
}

}  // namespace ravoqt
