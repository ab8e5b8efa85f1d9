/*
 * Hands an entry to the page and remembers how to get back to the real paths behind the texts it
 * receives. entregar records the native paths and the pending entry in Estado before emitting, so
 * a page that reacts at once to the event finds both in place. caminhos_reais later looks a
 * returned text up in that same map.
 */
#include "entrega.hpp"

#include <algorithm>

#include "unicode.hpp"

namespace ravoqt {

namespace {

// The paths of an entry that the page may send back: a file's, a listing's folders.
void lembrar_caminhos_nativos(Estado& estado, const Entrada& entrada) {
    std::unordered_map<std::string, std::vector<std::string>> nativos;
    auto lembrar = [&nativos](const std::string& caminho) {
        if (utf8_valido(caminho)) return;
        auto& reais = nativos[utf8_reparado(caminho)];
        // Different byte names can be repaired to the same text, so a key holds a list; an
        // identical path is kept once.
        if (std::find(reais.begin(), reais.end(), caminho) == reais.end()) {
            reais.push_back(caminho);
        }
    };
    if (const auto* ficheiro = std::get_if<EntradaFicheiro>(&entrada)) lembrar(ficheiro->caminho);
    if (const auto* listagem = std::get_if<EntradaFicheiros>(&entrada)) {
        for (const auto& pasta : listagem->pastas) lembrar(pasta);
    }
    // Stored even when empty, so that paths from the previous entry do not linger.
    estado.caminhos_nativos.por(std::move(nativos));
}

}  // namespace

std::vector<std::string> caminhos_reais(Estado& estado, const std::string& texto) {
    return estado.caminhos_nativos.com(
        [&texto](const std::unordered_map<std::string, std::vector<std::string>>& nativos) {
            const auto achado = nativos.find(texto);
            return achado != nativos.end() ? achado->second : std::vector<std::string>{texto};
        });
}

void entregar(Estado& estado, Shell& shell, const Entrada& entrada, Trazer trazer) {
    lembrar_caminhos_nativos(estado, entrada);
    estado.entrada_pendente.por(entrada);
    shell.emitir(evento_entrada, texto_json(entrada));
    if (trazer == Trazer::nada) return;
    if (auto* janela = shell.janela(rotulo_janela_principal)) {
        janela->restaurar();
        janela->mostrar();
        janela->focar();
    }
}

}  // namespace ravoqt
