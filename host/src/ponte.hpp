#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "definicoes.hpp"
#include "plataforma/janela.hpp"

namespace ravoqt {

// One file-system item, a row of the page's file listing.
struct ItemFicheiro {
    std::string caminho;
    std::string nome;
    std::string pasta;
    std::string extensao;
    bool e_pasta = false;
    std::optional<std::uint64_t> bytes;  // absent for a folder
    // Whole milliseconds since 1970-01-01 UTC; absent before 1970 or when unknown.
    std::optional<double> modificado;
    std::optional<double> criado;

    bool operator==(const ItemFicheiro&) const = default;
};

// tipo "ficheiros": a listing.
struct EntradaFicheiros {
    std::vector<ItemFicheiro> itens;
    std::vector<std::string> pastas;
    bool subpastas = false;
    bool cortado = false;

    bool operator==(const EntradaFicheiros&) const = default;
};

// tipo "ficheiro": one data file that the page reads itself.
struct EntradaFicheiro {
    std::string caminho;
    std::string nome;

    bool operator==(const EntradaFicheiro&) const = default;
};

// tipo "clipboard": either files (html and texto absent, ficheiros present, maybe empty) or text
// (ficheiros absent, texto present, html present or absent).
struct EntradaClipboard {
    std::optional<std::string> html;
    std::optional<std::string> texto;
    std::optional<std::vector<ItemFicheiro>> ficheiros;

    bool operator==(const EntradaClipboard&) const = default;
};

// tipo "nada": nothing usable was captured; `motivo` is the sentence shown to the user.
struct EntradaNada {
    std::string motivo;

    bool operator==(const EntradaNada&) const = default;
};

// The entry the host hands to the page.
using Entrada = std::variant<EntradaFicheiros, EntradaFicheiro, EntradaClipboard, EntradaNada>;

// The wire forms: keys in the page's order, absent values as null.
nlohmann::ordered_json para_json(const ItemFicheiro& item);
nlohmann::ordered_json para_json(const Entrada& entrada);
// Compact JSON text (no spaces or line breaks, non-ASCII as plain UTF-8; invalid UTF-8 in a
// path becomes U+FFFD rather than failing).
std::string texto_json(const nlohmann::ordered_json& valor);
std::string texto_json(const ItemFicheiro& item);
std::string texto_json(const Entrada& entrada);

// A value guarded by a lock of its own. The lock is held only inside these calls.
template <typename T>
class Guardado {
  public:
    Guardado() = default;
    explicit Guardado(T inicial) : valor_(std::move(inicial)) {}

    T ler() const {
        std::lock_guard<std::mutex> trinco(mutex_);
        return valor_;
    }
    void por(T novo) {
        std::lock_guard<std::mutex> trinco(mutex_);
        valor_ = std::move(novo);
    }
    // Take the value out, leaving a default-constructed one.
    T tirar() {
        std::lock_guard<std::mutex> trinco(mutex_);
        return std::exchange(valor_, T{});
    }
    // Run `f` on the value with the lock held; `f` must not take another lock of Estado nor call
    // the window shell.
    template <typename F>
    auto com(F&& f) {
        std::lock_guard<std::mutex> trinco(mutex_);
        return std::forward<F>(f)(valor_);
    }

  private:
    mutable std::mutex mutex_;
    T valor_{};
};

inline constexpr std::string_view atalho_reserva = "Ctrl+Shift+Alt+C";
inline constexpr std::string_view atalho_win_z = "Win+Z";

// The host's one shared state: created before the window shell starts, alive until the process
// ends, reachable from every host thread. One lock per field; none is held while another is taken
// or while the window shell is called.
struct Estado {
    Guardado<std::vector<std::string>> caminhos_pendentes;
    Guardado<std::optional<Entrada>> entrada_pendente;
    std::atomic<std::uint64_t> geracao{0};
    Guardado<std::string> atalho{std::string(atalho_reserva)};
};

inline constexpr std::string_view evento_entrada = "ravoqt:entrada";
inline constexpr std::string_view evento_atalho = "ravoqt:atalho";

// Deliver an entry: store it as pending (replacing an earlier one), emit "ravoqt:entrada" with
// its JSON, then restore, show and focus the window "main". Any thread; never fails.
void entregar(Estado& estado, Shell& shell, const Entrada& entrada);

// Answers of the command channel.
struct RespostaJson {
    std::string texto;  // compact JSON
};
struct RespostaBytes {
    std::vector<unsigned char> bytes;  // binary body (ler_ficheiro)
};
struct Rejeicao {
    std::string texto;  // the command rejected the call with this text
};
struct ErroShell {
    std::string texto;  // unknown command or bad arguments: no handler ran
};
using Resposta = std::variant<RespostaJson, RespostaBytes, Rejeicao, ErroShell>;

// The five commands the page may call: the same list the window shell grants the page.
inline constexpr const auto& comandos = comandos_aplicacao;

// Run the command `comando` with its arguments (a JSON object as text; empty text counts as
// `{}`). Synchronous; called by the window shell on its event-loop thread.
Resposta despachar(Estado& estado, Shell& shell, std::string_view comando,
                   std::string_view argumentos_json);

}  // namespace ravoqt
