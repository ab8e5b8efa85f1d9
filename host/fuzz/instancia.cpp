// A later start's message to the running instance, as it arrives on the socket from any process
// of the same user: decoded, and when accepted, encoded back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alvo.hpp"
#include "plataforma/linux/instancia_unica.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace ravoqt;
    const std::string_view bytes = fuzz::como_texto(dados, tamanho);
    if (const auto pedido = descodificar_pedido(bytes)) {
        fuzz::exigir(codificar_pedido(*pedido) == bytes);
    }
    return 0;
}
