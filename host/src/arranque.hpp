#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aplicacao.hpp"

namespace ravoqt {

inline constexpr std::string_view chave_instalar = "--instalar";
inline constexpr std::string_view chave_remover = "--remover";
inline constexpr std::string_view chave_fundo = "--fundo";
// Asks the running instance to end (exit code 0): the way out where there is no tray to offer
// "Sair". At a first start there is nothing to end, and nothing starts.
inline constexpr std::string_view chave_sair = "--sair";

// Asks the running instance to capture, exactly as a press of the shortcut would: what a
// desktop's own shortcut runs where no program may take a key for itself (Wayland). At a first
// start there is nothing to capture with, and nothing starts.
inline constexpr std::string_view chave_capturar = "--capturar";

// Paths given close together are handled together, this long after the latest arrival.
inline constexpr std::chrono::milliseconds espera_do_lote{350};

// An argument counts as a path unless it begins with two hyphens (any argument shorter than two
// characters is a path).
bool e_caminho(std::string_view argumento);

// The set-up step, once, on the event-loop thread, after the window "main" exists: the shortcut,
// the tray, the Win+Z watcher when Win+Z is taken, then the command line. `argumentos` is the
// command line without the program path. Yields the failure's description when the tray cannot
// be built (the start fails).
std::optional<std::string> preparar(Aplicacao& app, const std::vector<std::string>& argumentos);

// A later start of the program, handed over by the single-instance service (program path first).
// The working folder is where its relative paths are found.
void segunda_instancia(Aplicacao& app, std::vector<std::string> argumentos,
                       const std::string& pasta_de_trabalho);

// Add arguments to the pending paths and start a path batch for this arrival.
void juntar_caminhos(Aplicacao& app, const std::vector<std::string>& argumentos);

// The path batch of arrival `geracao` (on its own thread): after the wait, unless a later arrival
// came, takes the pending paths and opens them.
void abrir_caminhos(Aplicacao& app, std::uint64_t geracao);

// "ravoQT não arrancou: <descricao>".
std::string mensagem_fatal(std::string_view descricao);

// The program's start, with the platform's steps injected.
struct PassosArranque {
    // The single-instance service acts first: false when another instance took the arguments.
    std::function<bool()> tomar_instancia;
    // Assemble the window shell (services, Estado, the commands, the window "main" hidden and
    // centred) and run `preparar`; the failure's description when that fails.
    std::function<std::optional<std::string>()> construir;
    // Run the event loop until the application is asked to exit; yields the exit code.
    std::function<int()> correr;
};

// Runs the steps: 0 in a later start; the fatal message on `erros` and exit code 1 when building
// fails; otherwise the event loop's exit code.
int arrancar(const PassosArranque& passos, std::ostream& erros);

}  // namespace ravoqt
