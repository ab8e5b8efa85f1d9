#include "plataforma/linux/pintura.hpp"

#include <cstdlib>
#include <system_error>

namespace ravoqt {

namespace {
constexpr const char* variavel_cpu = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

bool tem_no_de_render(const std::filesystem::path& pasta_dri) {
    std::error_code erro;
    for (std::filesystem::directory_iterator it(pasta_dri, erro), fim; !erro && it != fim;
         it.increment(erro)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

bool pintar_no_cpu(const std::function<std::optional<std::string>(const char*)>& ler_ambiente,
                   const std::filesystem::path& pasta_dri) {
    if (ler_ambiente(variavel_cpu).has_value()) return false;
    return !tem_no_de_render(pasta_dri);
}

void escolher_pintura_webkit() {
    // Without a GPU, WebKit's GPU painting runs on Mesa's software rasteriser, which compiles
    // every new kind of drawing to machine code with LLVM the first time it is used: the first
    // grid after start waited 100-800 ms for that. Painting on the CPU costs none of it.
    const auto ler = [](const char* nome) -> std::optional<std::string> {
        const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe)
        if (valor == nullptr) return std::nullopt;
        return std::string(valor);
    };
    if (pintar_no_cpu(ler, "/dev/dri")) {
        ::setenv(variavel_cpu, "1", 0);  // NOLINT(concurrency-mt-unsafe)
    }
}

}  // namespace ravoqt
