#include "ponte.hpp"

#include <type_traits>

#include "listagem.hpp"

namespace ravoqt {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json ou_nulo(const std::optional<T>& valor) {
    return valor ? Json(*valor) : Json(nullptr);
}

Json itens_json(const std::vector<ItemFicheiro>& itens) {
    Json lista = Json::array();
    lista.get_ref<Json::array_t&>().reserve(itens.size());
    for (const auto& item : itens) lista.push_back(para_json(item));
    return lista;
}

}  // namespace

Json para_json(const ItemFicheiro& item) {
    Json objeto;
    objeto["caminho"] = item.caminho;
    objeto["nome"] = item.nome;
    objeto["pasta"] = item.pasta;
    objeto["extensao"] = item.extensao;
    objeto["ePasta"] = item.e_pasta;
    objeto["bytes"] = ou_nulo(item.bytes);
    objeto["modificado"] = ou_nulo(item.modificado);
    objeto["criado"] = ou_nulo(item.criado);
    return objeto;
}

Json para_json(const Entrada& entrada) {
    return std::visit(
        [](const auto& variante) {
            using T = std::decay_t<decltype(variante)>;
            Json objeto;
            if constexpr (std::is_same_v<T, EntradaFicheiros>) {
                objeto["tipo"] = "ficheiros";
                objeto["itens"] = itens_json(variante.itens);
                objeto["pastas"] = variante.pastas;
                objeto["subpastas"] = variante.subpastas;
                objeto["cortado"] = variante.cortado;
            } else if constexpr (std::is_same_v<T, EntradaFicheiro>) {
                objeto["tipo"] = "ficheiro";
                objeto["caminho"] = variante.caminho;
                objeto["nome"] = variante.nome;
            } else if constexpr (std::is_same_v<T, EntradaClipboard>) {
                objeto["tipo"] = "clipboard";
                objeto["html"] = ou_nulo(variante.html);
                objeto["texto"] = ou_nulo(variante.texto);
                objeto["ficheiros"] =
                    variante.ficheiros ? itens_json(*variante.ficheiros) : Json(nullptr);
            } else {
                static_assert(std::is_same_v<T, EntradaNada>);
                objeto["tipo"] = "nada";
                objeto["motivo"] = variante.motivo;
            }
            return objeto;
        },
        entrada);
}

std::string texto_json(const Json& valor) {
    // Paths on Linux are bytes and need not be UTF-8: replace what is not rather than fail.
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string texto_json(const ItemFicheiro& item) { return texto_json(para_json(item)); }

std::string texto_json(const Entrada& entrada) { return texto_json(para_json(entrada)); }

void entregar(Estado& estado, Shell& shell, const Entrada& entrada) {
    estado.entrada_pendente.por(entrada);
    shell.emitir(evento_entrada, texto_json(entrada));
    if (auto* janela = shell.janela(rotulo_janela_principal)) {
        janela->restaurar();
        janela->mostrar();
        janela->focar();
    }
}

namespace {

ErroShell argumento_em_falta(std::string_view comando, std::string_view chave,
                             std::string_view tipo) {
    return ErroShell{"invalid args `" + std::string(chave) + "` for command `" +
                     std::string(comando) + "`: expected " + std::string(tipo)};
}

}  // namespace

Resposta despachar(Estado& estado, Shell& shell, std::string_view comando,
                   std::string_view argumentos_json) {
    Json argumentos = argumentos_json.empty()
                          ? Json::object()
                          : Json::parse(argumentos_json, nullptr, /*allow_exceptions=*/false);
    if (!argumentos.is_object()) {
        return ErroShell{"invalid args for command `" + std::string(comando) +
                         "`: expected a JSON object"};
    }

    if (comando == "entrada_inicial") {
        auto pendente = estado.entrada_pendente.tirar();
        return RespostaJson{pendente ? texto_json(*pendente) : std::string("null")};
    }
    if (comando == "listar") {
        const auto caminhos = argumentos.find("caminhos");
        if (caminhos == argumentos.end() || !caminhos->is_array()) {
            return argumento_em_falta(comando, "caminhos", "an array of strings");
        }
        std::vector<std::string> lista;
        lista.reserve(caminhos->size());
        for (const auto& caminho : *caminhos) {
            if (!caminho.is_string()) {
                return argumento_em_falta(comando, "caminhos", "an array of strings");
            }
            lista.push_back(caminho.get<std::string>());
        }
        const auto subpastas = argumentos.find("subpastas");
        if (subpastas == argumentos.end() || !subpastas->is_boolean()) {
            return argumento_em_falta(comando, "subpastas", "a boolean");
        }
        return RespostaJson{texto_json(Entrada{listar(lista, subpastas->get<bool>())})};
    }
    if (comando == "ler_ficheiro") {
        const auto caminho = argumentos.find("caminho");
        if (caminho == argumentos.end() || !caminho->is_string()) {
            return argumento_em_falta(comando, "caminho", "a string");
        }
        auto lido = ler_ficheiro(caminho->get<std::string>());
        if (auto* bytes = std::get_if<std::vector<unsigned char>>(&lido)) {
            return RespostaBytes{std::move(*bytes)};
        }
        return Rejeicao{std::move(std::get<std::string>(lido))};
    }
    if (comando == "esconder") {
        if (auto* janela = shell.janela(rotulo_janela_principal)) janela->esconder();
        return RespostaJson{"null"};
    }
    if (comando == "atalho_ativo") {
        return RespostaJson{texto_json(Json(estado.atalho.ler()))};
    }
    return ErroShell{"command " + std::string(comando) + " not found"};
}

}  // namespace ravoqt
