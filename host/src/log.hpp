#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ravoqt {

// Append one line ("<seconds since 1970 UTC> <message>\n") to the host's log. Never fails toward
// the caller and never creates the log's folder: without the folder the line is lost. Takes no
// lock; lines written at the same moment by two threads may interleave.
void escrever_log(std::string_view mensagem);

// Where the log lives: ravoQT/ravoqt.log in the platform's state folder (pasta_de_estado);
// nothing when the platform has none.
std::optional<std::filesystem::path> caminho_do_log();

// The log is replaced when it has grown beyond this many bytes.
inline constexpr std::uintmax_t limite_do_log = 524288;

// The steps of escrever_log on a given file and time (used by escrever_log; open to tests).
void escrever_log_em(const std::filesystem::path& ficheiro, std::string_view mensagem,
                     std::chrono::system_clock::time_point agora);

}  // namespace ravoqt
