/*
 * Builds ordered JSON trees from file items and from the Entrada variant, for tests to dump and
 * compare as text. The overload for Entrada visits the variant and picks the fields by the type
 * held, passing file lists to itens_json, which calls the item overload for each element. Optional
 * fields go through ou_nulo. No state is kept between calls.
 */
#pragma once

// The wire forms built as nlohmann::json trees: an independent oracle for the direct writer of
// entrada.cpp, which must give byte for byte what dumping these trees gives.

#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "entrada.hpp"

namespace ravoqt::teste {

using Json = nlohmann::ordered_json;

// An absent value becomes an explicit null, so the key stays in the object: an item without bytes
// dumps "bytes":null.
template <typename T>
Json ou_nulo(const std::optional<T>& valor) {
    return valor ? Json(*valor) : Json(nullptr);
}

inline Json para_json(const ItemFicheiro& item) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the dump.
    Json objeto;
    objeto["caminho"] = item.caminho;
    objeto["nome"] = item.nome;
    objeto["pasta"] = item.pasta;
    objeto["extensao"] = item.extensao;
    objeto["ePasta"] = item.e_pasta;
    objeto["bytes"] = ou_nulo(item.bytes);
    objeto["modificado"] = ou_nulo(item.modificado);
    objeto["criado"] = ou_nulo(item.criado);
    return objeto;
}

inline Json itens_json(const std::vector<ItemFicheiro>& itens) {
    // Starting from array() makes an empty list dump as []; a default Json would dump as null.
    Json lista = Json::array();
    for (const auto& item : itens) lista.push_back(para_json(item));
    return lista;
}

inline Json para_json(const Entrada& entrada) {
    return std::visit(
        [](const auto& variante) {
            using T = std::decay_t<decltype(variante)>;
            Json objeto;
            if constexpr (std::is_same_v<T, EntradaFicheiros>) {
                objeto["tipo"] = "ficheiros";
                objeto["itens"] = itens_json(variante.itens);
                objeto["pastas"] = variante.pastas;
                objeto["subpastas"] = variante.subpastas;
                objeto["cortado"] = variante.cortado;
            } else if constexpr (std::is_same_v<T, EntradaFicheiro>) {
                objeto["tipo"] = "ficheiro";
                objeto["caminho"] = variante.caminho;
                objeto["nome"] = variante.nome;
            } else if constexpr (std::is_same_v<T, EntradaClipboard>) {
                objeto["tipo"] = "clipboard";
                objeto["html"] = ou_nulo(variante.html);
                objeto["texto"] = ou_nulo(variante.texto);
                // Null means no file list at all, which differs from a list that is present but
                // empty.
                objeto["ficheiros"] =
                    variante.ficheiros ? itens_json(*variante.ficheiros) : Json(nullptr);
            } else {
                // A new alternative in Entrada stops the build here instead of being written as
                // "nada".
                static_assert(std::is_same_v<T, EntradaNada>);
                objeto["tipo"] = "nada";
                objeto["motivo"] = variante.motivo;
            }
            return objeto;
        },
        entrada);
}

}  // namespace ravoqt::teste
