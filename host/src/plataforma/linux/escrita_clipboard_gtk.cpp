#include "plataforma/linux/escrita_clipboard_gtk.hpp"

#include <gtk/gtk.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "pedido_copia.hpp"
#include "plataforma/linux/clipboard_x11.hpp"
#include "plataforma/linux/sonda.hpp"

namespace ravoqt {

Resultado<> EscritaClipboardGtk::escrever(std::string texto, std::optional<std::string> html) {
    if (auto* sonda = Sonda::ativa()) {
        // A large copy is noted by its sizes: writing megabytes into the probe would weigh on
        // the copy's own time, which the benchmarks measure.
        constexpr std::size_t maximo_sonda = 64U << 10U;
        const std::string_view h = html ? std::string_view(*html) : std::string_view();
        if (texto.size() + h.size() <= maximo_sonda) {
            sonda->registar("copia", {texto, h});
        } else {
            sonda->registar("copia", {"<" + std::to_string(texto.size()) + " bytes>",
                                      "<" + std::to_string(h.size()) + " bytes>"});
        }
    }
    if (!escrever_copia(gdk_display_get_default(),
                        PedidoCopia{std::move(texto), std::move(html)})) {
        return Falha{"a área de transferência recusou a cópia"};
    }
    return {};
}

}  // namespace ravoqt
