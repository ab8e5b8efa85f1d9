/*
 * Answers the page's calls: despachar parses the argument text, then compares the command name
 * with each known one in turn. Bad arguments and unknown names give ErroShell, a failed file read
 * gives Rejeicao, and the rest answer with JSON or raw bytes. Paths sent by the page go through
 * caminhos_reais before they are listed or read.
 */
#include "canal_comandos.hpp"

#include <nlohmann/json.hpp>

#include "entrega.hpp"
#include "listagem.hpp"

namespace ravoqt {

namespace {

using Json = nlohmann::ordered_json;

ErroShell argumento_em_falta(std::string_view comando, std::string_view chave,
                             std::string_view tipo) {
    return ErroShell{"invalid args `" + std::string(chave) + "` for command `" +
                     std::string(comando) + "`: expected " + std::string(tipo)};
}

}  // namespace

bool corre_fora_do_ciclo(std::string_view comando) {
    // These names must match the branches in despachar. Both branches use estado through
    // caminhos_reais on a worker thread, while the loop may be running other commands on the same
    // estado.
    return comando == "ler_ficheiro" || comando == "listar";
}

Resposta despachar(Estado& estado, Shell& shell, std::string_view comando,
                   std::string_view argumentos_json) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // the check below refuses it together with arrays and plain values.
    Json argumentos = argumentos_json.empty()
                          ? Json::object()
                          : Json::parse(argumentos_json, nullptr, /*allow_exceptions=*/false);
    if (!argumentos.is_object()) {
        return ErroShell{"invalid args for command `" + std::string(comando) +
                         "`: expected a JSON object"};
    }

    if (comando == "entrada_inicial") {
        // With no entry pending the answer is the JSON text null, not an error.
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
            // One path from the page can stand for several real ones, so the list may outgrow the
            // size reserved above.
            for (auto& real : caminhos_reais(estado, caminho.get<std::string>())) {
                lista.push_back(std::move(real));
            }
        }
        const auto subpastas = argumentos.find("subpastas");
        // There is no default: a missing flag is refused just like one of the wrong type.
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
        // A file delivered last is one path: its text names no other.
        auto lido = ler_ficheiro(caminhos_reais(estado, caminho->get<std::string>()).front());
        // The read yields either the bytes or a failure text; the text becomes a Rejeicao, because
        // here the command did run.
        if (auto* bytes = std::get_if<std::vector<unsigned char>>(&lido)) {
            return RespostaBytes{std::move(*bytes)};
        }
        return Rejeicao{std::move(std::get<std::string>(lido))};
    }
    if (comando == "esconder") {
        // The page hides the window when its grid closes: a reload after that (a web process
        // that died) starts from the waiting screen, and the entry's memory is given back.
        estado.entrada_pendente.tirar();
        // The shell may have no main window; the call then still answers null.
        if (auto* janela = shell.janela(rotulo_janela_principal)) janela->esconder();
        return RespostaJson{"null"};
    }
    if (comando == "atalho_ativo") {
        return RespostaJson{texto_json(Json(estado.atalho.ler()))};
    }
    return ErroShell{"command " + std::string(comando) + " not found"};
}

}  // namespace ravoqt
