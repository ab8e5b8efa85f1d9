/*
 * Appends timestamped lines to one log file, opening it anew for every line so that no handle is
 * held between calls. escrever_log finds the path and takes the current time, then hands both to
 * escrever_log_em, which checks the folder, drops an oversized file and appends. A failure at any
 * step loses the line without telling the caller.
 */
#include "log.hpp"

#include <fstream>
#include <string>
#include <system_error>

#include "plataforma/sistema.hpp"

namespace ravoqt {

std::optional<std::filesystem::path> caminho_do_log() {
    const auto base = pasta_de_estado();
    if (!base) return std::nullopt;
    return *base / "ravoQT" / "ravoqt.log";
}

void escrever_log_em(const std::filesystem::path& ficheiro, std::string_view mensagem,
                     std::chrono::system_clock::time_point agora) {
    std::error_code erro;
    // The folder is somebody else's to create: without it the line is lost.
    if (!std::filesystem::is_directory(ficheiro.parent_path(), erro)) return;
    const auto tamanho = std::filesystem::file_size(ficheiro, erro);
    // The size is taken before the write: a file of exactly 524288 bytes is kept and may grow past
    // the limit by one line; at 524289 it is removed and the stream below creates a new one. A
    // missing file sets erro, which skips the removal.
    if (!erro && tamanho > limite_do_log) std::filesystem::remove(ficheiro, erro);

    std::ofstream saida(ficheiro, std::ios::binary | std::ios::app);
    if (!saida) return;
    const auto segundos =
        std::chrono::duration_cast<std::chrono::seconds>(agora.time_since_epoch()).count();
    // A clock set before 1970 gives a negative count, written as 0.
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
