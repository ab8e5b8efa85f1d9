#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "plataforma/atualizacao.hpp"

namespace ravoqt::win32 {

// One wait of a transfer for WinHTTP: bounded by the stall limit and by what is left of the whole
// transfer, in milliseconds rounded up (a wait cut short by rounding would time out just before
// the deadline and be taken for a stall), and at least 1 (zero means "no limit" to WinHTTP).
// `pelo_prazo` says the whole transfer's deadline, not the stall limit, bounded it: a timeout of
// that wait is the transfer running out of time, whatever the clock reads when it is seen.
struct EsperaTransferencia {
    int ms = 1;
    bool pelo_prazo = false;
};
EsperaTransferencia espera_transferencia(std::chrono::steady_clock::duration resta, int parado_ms);

// The updater's HTTPS client on WinHTTP, synchronous (the updater calls it from a worker thread).
//
// - Only https: addresses are fetched. Redirects are followed here, not by WinHTTP, so that each
//   target is checked the same way (https only, at most a few hops).
// - The server's certificate is checked by the system (WinHTTP's default; nothing is relaxed).
// - Limits: the body's size (a Content-Length above it fails before a byte is read), the whole
//   transfer's time and the longest wait for the next byte. Zero for either time is refused: an
//   unbounded transfer is never what the caller meant.
// - A download goes into a file created anew (CREATE_NEW: an existing file is neither used nor
//   touched) and is removed on any failure, a body shorter than its Content-Length included.
class TransporteWinHttp final : public Transporte {
  public:
    Resultado<std::string> obter(const std::string& endereco,
                                 const LimitesTransferencia& limites) override;
    Resultado<> descarregar(const std::string& endereco, const std::filesystem::path& destino,
                            const LimitesTransferencia& limites,
                            const ObservadorDescarga& observador) override;
};

}  // namespace ravoqt::win32
