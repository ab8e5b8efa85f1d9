/*
 * Serves page files from the embedded resources: a path is looked up, its data decompressed, and
 * the bytes returned with the resource's content type.
 */
#include "plataforma/windows/programa/pagina_windows.hpp"

#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"

namespace ravoqt {

bool pagina_embutida_vazia() { return recursos_embutidos().empty(); }

std::optional<FicheiroPagina> ficheiro_da_pagina(std::string_view caminho) {
    const RecursoEmbutido* recurso = procurar_recurso(recursos_embutidos(), caminho);
    if (recurso == nullptr) return std::nullopt;
    auto dados = descomprimir(*recurso);
    // Data that fails to decompress looks the same to the caller as an unknown path.
    if (!dados) return std::nullopt;
    return FicheiroPagina{std::string(recurso->tipo), std::move(*dados)};
}

std::optional<std::string> script_ponte_windows() { return script_ponte(); }

}  // namespace ravoqt
