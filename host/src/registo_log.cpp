#include "registo_log.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace ravoqt {

namespace {

std::optional<std::string> variavel(const char* nome) {
    const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe): read-only use
    if (valor == nullptr) return std::nullopt;
    return std::string(valor);
}

std::filesystem::path de_utf8(const std::string& texto) {
    return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

}  // namespace

std::optional<std::filesystem::path> caminho_do_log() {
#ifdef _WIN32
    const auto base = variavel("LOCALAPPDATA");
    if (!base) return std::nullopt;
    return de_utf8(*base) / "ravoQT" / "ravoqt.log";
#else
    // The state folder of the XDG base directories; a relative value is invalid there and ignored.
    auto base = variavel("XDG_STATE_HOME");
    if (!base || base->empty() || base->front() != '/') {
        const auto casa = variavel("HOME");
        if (!casa || casa->empty()) return std::nullopt;
        return de_utf8(*casa) / ".local" / "state" / "ravoQT" / "ravoqt.log";
    }
    return de_utf8(*base) / "ravoQT" / "ravoqt.log";
#endif
}

void escrever_log_em(const std::filesystem::path& ficheiro, std::string_view mensagem,
                     std::chrono::system_clock::time_point agora) {
    std::error_code erro;
    // The folder is somebody else's to create: without it the line is lost.
    if (!std::filesystem::is_directory(ficheiro.parent_path(), erro)) return;
    const auto tamanho = std::filesystem::file_size(ficheiro, erro);
    if (!erro && tamanho > limite_do_log) std::filesystem::remove(ficheiro, erro);

    std::ofstream saida(ficheiro, std::ios::binary | std::ios::app);
    if (!saida) return;
    const auto segundos =
        std::chrono::duration_cast<std::chrono::seconds>(agora.time_since_epoch()).count();
    std::string linha = std::to_string(segundos < 0 ? 0 : segundos);
    linha += ' ';
    linha += mensagem;
    linha += '\n';
    saida.write(linha.data(), static_cast<std::streamsize>(linha.size()));
}

void escrever_log(std::string_view mensagem) {
    try {
        const auto ficheiro = caminho_do_log();
        if (!ficheiro) return;
        escrever_log_em(*ficheiro, mensagem, std::chrono::system_clock::now());
    } catch (...) {
        // Logging never reports a failure (an allocation failure included).
    }
}

}  // namespace ravoqt
