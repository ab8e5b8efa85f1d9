/*
 * Turns each record into one tab-separated line and appends it to the probe's file, flushing at
 * once so another process can read it while this one runs. The probe is made on the first call to
 * ativa() and kept in a static, so callers share one file and one lock. Without the test hooks
 * ativa() yields nullptr and marcar_etapa records nothing.
 */
#include "plataforma/linux/sonda.hpp"

#include <chrono>
#include <cstdlib>

#include "ravoqt_ganchos.hpp"

namespace ravoqt {
namespace {

std::string escapar(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (char c : texto) {
        if (c == '\\') {
            saida += "\\\\";
        } else if (c == '\n') {
            saida += "\\n";
        } else if (c == '\t') {
            saida += "\\t";
        } else if (c == '\r') {
            saida += "\\r";
        } else {
            saida += c;
        }
    }
    return saida;
}

}  // namespace

// The file name is read from ficheiro_, not from the moved-from parameter, so ficheiro_ must stay
// declared before saida_.
Sonda::Sonda(std::filesystem::path ficheiro)
    : ficheiro_(std::move(ficheiro)), saida_(std::fopen(ficheiro_.c_str(), "ae")) {}

Sonda* Sonda::ativa() {
#if RAVOQT_GANCHOS_TESTE
    static const std::unique_ptr<Sonda> sonda = []() -> std::unique_ptr<Sonda> {
        const char* destino = std::getenv("RAVOQT_SONDA");  // NOLINT(concurrency-mt-unsafe)
        if (destino == nullptr || *destino == '\0') return nullptr;
        return std::make_unique<Sonda>(destino);
    }();
    return sonda.get();
#else
    return nullptr;  // compiled out of a build without the test hooks
#endif
}

void marcar_etapa(std::string_view etapa) {
    if (auto* sonda = Sonda::ativa()) sonda->registar("etapa", {etapa});
}

void Sonda::registar(std::string_view tipo, std::initializer_list<std::string_view> campos) {
    const auto agora = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::string linha = std::to_string(agora) + '\t' + std::string(tipo);
    for (const auto campo : campos) linha += '\t' + escapar(campo);
    linha += '\n';
    // The line is built before locking; the lock keeps lines from different threads whole. If the
    // file did not open, the record is dropped.
    const std::lock_guard trava(trinco_);
    if (!saida_) return;
    std::fwrite(linha.data(), 1, linha.size(), saida_.get());
    std::fflush(saida_.get());
}

}  // namespace ravoqt
