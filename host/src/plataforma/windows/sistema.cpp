#include "plataforma/sistema.hpp"

#include <cstdlib>
#include <string>

namespace ravoqt {

EstiloCaminho estilo_nativo() { return EstiloCaminho::windows; }

std::optional<std::filesystem::path> pasta_de_estado() {
    const char* base = std::getenv("LOCALAPPDATA");  // NOLINT(concurrency-mt-unsafe): read-only
    if (base == nullptr) return std::nullopt;
    const std::string texto(base);
    return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

}  // namespace ravoqt
