#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "plataforma/atualizacao.hpp"

namespace ravoqt {

// HTTPS over libcurl: https only (redirects too), the peer verified against the system's trust
// store, HTTP/2 when the server offers it, and the bounds of LimitesTransferencia (a bound of 0
// is no bound). A download streams into a file created anew (O_EXCL, mode 0600) and removed on
// any failure.
class TransporteCurl final : public Transporte {
  public:
    // `ca_extra`: a PEM file of one more trusted authority, added to the system's store. Only the
    // tests pass one; the program uses do_programa().
    explicit TransporteCurl(std::optional<std::filesystem::path> ca_extra = std::nullopt);

    // The program's transport: the system's store alone, plus, in a test build configured with
    // RAVOQT_ATUALIZACAO_CA_TESTE, that build's test authority.
    static TransporteCurl do_programa();

    Resultado<std::string> obter(const std::string& endereco,
                                 const LimitesTransferencia& limites) override;
    Resultado<> descarregar(const std::string& endereco, const std::filesystem::path& destino,
                            const LimitesTransferencia& limites,
                            const ObservadorDescarga& observador) override;

  private:
    std::optional<std::filesystem::path> ca_extra_;
};

}  // namespace ravoqt
