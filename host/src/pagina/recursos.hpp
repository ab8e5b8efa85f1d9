#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "servidor_web.hpp"

namespace ravoqt {

// One file of the page's build, embedded in the executable in Brotli-compressed form.
struct RecursoEmbutido {
    std::string_view caminho;  // from the page's root, with a leading slash: "/index.html"
    std::string_view tipo;     // the Content-Type it is served with
    std::span<const unsigned char> comprimido;
    std::size_t tamanho;  // decompressed size in bytes
};

// Every embedded file, sorted by path. Generated at build time by host/ferramentas/embutir.
std::span<const RecursoEmbutido> recursos_embutidos();

// The embedded file served at this address path ("/" is "/index.html"); nothing when there is
// none. Query and fragment must already be stripped.
const RecursoEmbutido* procurar_recurso(std::span<const RecursoEmbutido> recursos,
                                        std::string_view caminho);

// The file's original bytes; nothing when the embedded data is damaged.
std::optional<std::string> descomprimir(const RecursoEmbutido& recurso);

// The embedded file served at an address path, decompressed (engines do not all decode a
// Content-Encoding in answers they intercept); nothing when there is none or it is damaged.
std::optional<FicheiroPagina> ficheiro_da_pagina(std::string_view caminho);

}  // namespace ravoqt
