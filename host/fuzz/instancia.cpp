// A later start's message to the running instance, as it arrives on the socket from any process
// of the same user: decoded, and when accepted, encoded back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plataforma/linux/instancia_unica.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);  // NOLINT
    if (const auto pedido = ravoqt::descodificar_pedido(bytes)) {
        if (ravoqt::codificar_pedido(*pedido) != bytes) std::abort();
    }
    return 0;
}
