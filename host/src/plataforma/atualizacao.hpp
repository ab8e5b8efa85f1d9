#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// What the updater asks of the platform: fetching over HTTPS and installing a verified release.
// The portable updater (check, choice, signature, state, events) is written against these two
// interfaces only, so that it runs the same on every platform and under test with doubles.
// Every call blocks; the updater makes them from a worker thread, never from the event loop.

// Bounds of one transfer. A transfer that passes either fails, and what it wrote is removed.
struct LimitesTransferencia {
    std::uint64_t bytes = 0;            // most bytes accepted from the body
    std::uint32_t segundos_total = 0;   // the whole transfer, redirects included
    std::uint32_t segundos_parado = 0;  // longest time without a byte arriving
    // Once the transfer has gone on for `segundos_ate_ritmo`, its average since the start must be
    // at least `ritmo_minimo` bytes a second: a server that drips bytes, or is throttled to a
    // crawl, fails in minutes rather than at the whole transfer's limit. 0: no such rule.
    std::uint32_t segundos_ate_ritmo = 0;
    std::uint32_t ritmo_minimo = 0;
};

// Why a transfer that has run for `decorridos` and received `recebidos` bytes breaks the rule of
// the minimum average rate; nothing while it keeps to it.
inline std::optional<std::string> ritmo_insuficiente(const LimitesTransferencia& limites,
                                                     std::chrono::steady_clock::duration decorridos,
                                                     std::uint64_t recebidos) {
    if (limites.ritmo_minimo == 0 ||
        decorridos < std::chrono::seconds(limites.segundos_ate_ritmo)) {
        return std::nullopt;
    }
    const double segundos = std::chrono::duration<double>(decorridos).count();
    if (segundos <= 0 || static_cast<double>(recebidos) / segundos >= limites.ritmo_minimo) {
        return std::nullopt;
    }
    return "a transferência fez em média " +
           std::to_string(static_cast<std::uint64_t>(static_cast<double>(recebidos) / segundos)) +
           " bytes por segundo em " + std::to_string(static_cast<std::uint64_t>(segundos)) +
           " s, abaixo do mínimo de " + std::to_string(limites.ritmo_minimo);
}

// Progress of one download, reported on the worker thread as the body arrives.
struct ObservadorDescarga {
    // Once, when the response headers are in: the body's length when the server gives one.
    std::function<void(std::optional<std::uint64_t> total)> ao_comecar;
    // For every chunk written to the file: its length in bytes.
    std::function<void(std::uint64_t bytes)> ao_progresso;
};

// HTTPS client. Only `https:` addresses are fetched and followed (redirects included); the
// server's certificate is verified against the system's trust store (and, in test builds only,
// a test CA fixed at build time). Any status other than 200 is a failure.
class Transporte {
  public:
    Transporte() = default;
    Transporte(const Transporte&) = delete;
    Transporte& operator=(const Transporte&) = delete;
    virtual ~Transporte() = default;

    // A small document, whole, in memory.
    virtual Resultado<std::string> obter(const std::string& endereco,
                                         const LimitesTransferencia& limites) = 0;
    // Streams the body into `destino` (created anew, private to the user). On failure the file
    // is removed before the call returns.
    virtual Resultado<> descarregar(const std::string& endereco,
                                    const std::filesystem::path& destino,
                                    const LimitesTransferencia& limites,
                                    const ObservadorDescarga& observador) = 0;
};

// Putting a verified release in place of the running one.
class Instalador {
  public:
    Instalador() = default;
    Instalador(const Instalador&) = delete;
    Instalador& operator=(const Instalador&) = delete;
    virtual ~Instalador() = default;

    // Whether this installation can update itself at all (for example: a tree the user owns).
    // A failure's text says why not, for the log; the updater then offers no update.
    virtual Resultado<> pode_atualizar() = 0;
    // A private folder for downloads, made on first use, that only this user can read or write.
    virtual Resultado<std::filesystem::path> pasta_temporaria() = 0;
    // Installs the release file, already verified, in full. On Linux the new tree is in place
    // when it returns (the old one whole on any failure); on Windows the installer has been
    // started and the program must get out of its way (the updater's caller then exits).
    virtual Resultado<> instalar(const std::filesystem::path& ficheiro_verificado) = 0;
};

}  // namespace ravoqt
