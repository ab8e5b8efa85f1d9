#include "plataforma/linux/pintura.hpp"

#include <cstdlib>
#include <system_error>

namespace ravoqt {

bool tem_no_de_render(const std::filesystem::path& pasta_dri) {
    std::error_code erro;
    for (std::filesystem::directory_iterator it(pasta_dri, erro), fim; !erro && it != fim;
         it.increment(erro)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

std::vector<std::string> variaveis_de_pintura(
    const std::function<std::optional<std::string>(const char*)>& ler_ambiente,
    const std::filesystem::path& pasta_dri) {
    std::vector<std::string> variaveis;
    if (tem_no_de_render(pasta_dri)) return variaveis;
    // Without a GPU, WebKit's GPU painting runs on Mesa's software rasteriser, which compiles
    // every new kind of drawing to machine code with LLVM the first time it is used: the first
    // grid after start waited 100-800 ms for that. Painting on the CPU costs none of it.
    // Its GL compositing buys nothing there either, and costs the start: the window process
    // sets up that software GL (LLVM, a thread per core) before the page's process is even
    // started, about 100 ms; without it the page is composited on the CPU as it is painted.
    for (const char* nome :
         {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        if (!ler_ambiente(nome).has_value()) variaveis.emplace_back(nome);
    }
    return variaveis;
}

void escolher_pintura_webkit() {
    const auto ler = [](const char* nome) -> std::optional<std::string> {
        const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe)
        if (valor == nullptr) return std::nullopt;
        return std::string(valor);
    };
    for (const auto& nome : variaveis_de_pintura(ler, "/dev/dri")) {
        ::setenv(nome.c_str(), "1", 0);  // NOLINT(concurrency-mt-unsafe)
    }
}

}  // namespace ravoqt
