#include "plataforma/texto.hpp"

#include <glib.h>

#include <memory>

namespace ravoqt {

namespace {

struct LibertarG {
    void operator()(gchar* p) const { g_free(p); }
};
using TextoG = std::unique_ptr<gchar, LibertarG>;

bool so_ascii(std::string_view texto) {
    for (const char c : texto) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string minusculas(std::string_view texto) {
    // ASCII text (nearly every file extension) needs no tables, and doing it here keeps the
    // result free of the locale's special cases (a Turkish locale maps "I" to a dotless i).
    if (so_ascii(texto)) {
        std::string resultado(texto);
        for (char& c : resultado) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return resultado;
    }
    const auto tamanho = static_cast<gssize>(texto.size());
    TextoG valido;
    const gchar* fonte = texto.data();
    gssize tamanho_fonte = tamanho;
    if (!g_utf8_validate(texto.data(), tamanho, nullptr)) {
        valido.reset(g_utf8_make_valid(texto.data(), tamanho));
        fonte = valido.get();
        tamanho_fonte = -1;
    }
    const TextoG baixo(g_utf8_strdown(fonte, tamanho_fonte));
    return baixo ? std::string(baixo.get()) : std::string();
}

}  // namespace ravoqt
