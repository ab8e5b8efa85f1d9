/*
 * Finds a page file by its address path in a sorted table and returns its Brotli data
 * decompressed, together with its content type. ficheiro_da_pagina chains the lookup and the
 * decompression, and gives nothing when either fails. Results are not cached, so each call
 * decompresses again.
 */
#include "pagina/recursos.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace ravoqt {

const RecursoEmbutido* procurar_recurso(std::span<const RecursoEmbutido> recursos,
                                        std::string_view caminho) {
    if (caminho.empty() || caminho == "/") caminho = "/index.html";
    // The binary search needs the table in string_view order. It stops at the first path not less
    // than the one sought, which may be another file, hence the equality test after it.
    const auto it = std::lower_bound(
        recursos.begin(), recursos.end(), caminho,
        [](const RecursoEmbutido& r, std::string_view c) { return r.caminho < c; });
    if (it == recursos.end() || it->caminho != caminho) return nullptr;
    return &*it;
}

std::optional<std::string> descomprimir(const RecursoEmbutido& recurso) {
    std::string saida(recurso.tamanho, '\0');
    std::size_t tamanho = saida.size();
    const auto estado = BrotliDecoderDecompress(
        recurso.comprimido.size(), recurso.comprimido.data(), &tamanho,
        reinterpret_cast<uint8_t*>(saida.data()));  // NOLINT: Brotli works on bytes
    // Brotli has replaced the capacity in tamanho with the decoded size, so output shorter than
    // recorded is refused too.
    if (estado != BROTLI_DECODER_RESULT_SUCCESS || tamanho != recurso.tamanho) return std::nullopt;
    return saida;
}

std::optional<FicheiroPagina> ficheiro_da_pagina(std::string_view caminho) {
    const RecursoEmbutido* recurso = procurar_recurso(recursos_embutidos(), caminho);
    if (recurso == nullptr) return std::nullopt;
    auto dados = descomprimir(*recurso);
    if (!dados) return std::nullopt;
    return FicheiroPagina{std::string(recurso->tipo), std::move(*dados)};
}

}  // namespace ravoqt
