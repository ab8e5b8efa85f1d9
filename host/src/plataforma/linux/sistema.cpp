#include "plataforma/sistema.hpp"

#include <cstdlib>
#include <string>

namespace ravoqt {

namespace {

std::optional<std::string> variavel(const char* nome) {
    const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe): read-only use
    if (valor == nullptr) return std::nullopt;
    return std::string(valor);
}

std::filesystem::path de_utf8(const std::string& texto) {
    return {std::u8string(texto.begin(), texto.end())};
}

}  // namespace

EstiloCaminho estilo_nativo() { return EstiloCaminho::posix; }

std::optional<std::filesystem::path> pasta_de_estado() {
    // The state folder of the XDG base directories; a relative value is invalid there and ignored.
    auto base = variavel("XDG_STATE_HOME");
    if (!base || base->empty() || base->front() != '/') {
        const auto casa = variavel("HOME");
        if (!casa || casa->empty()) return std::nullopt;
        return de_utf8(*casa) / ".local" / "state";
    }
    return de_utf8(*base);
}

}  // namespace ravoqt
