#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The records the host hands to the page, and their JSON: keys in the page's order, absent
// values as null.

namespace ravoqt {

// One file-system item, a row of the page's file listing.
struct ItemFicheiro {
    std::string caminho;
    std::string nome;
    std::string pasta;
    std::string extensao;
    bool e_pasta = false;
    std::optional<std::uint64_t> bytes;  // absent for a folder
    // Whole milliseconds since 1970-01-01 UTC; absent before 1970 or when unknown.
    std::optional<double> modificado;
    std::optional<double> criado;

    bool operator==(const ItemFicheiro&) const = default;
};

// tipo "ficheiros": a listing.
struct EntradaFicheiros {
    std::vector<ItemFicheiro> itens;
    std::vector<std::string> pastas;
    bool subpastas = false;
    bool cortado = false;

    bool operator==(const EntradaFicheiros&) const = default;
};

// tipo "ficheiro": one data file that the page reads itself.
struct EntradaFicheiro {
    std::string caminho;
    std::string nome;

    bool operator==(const EntradaFicheiro&) const = default;
};

// tipo "clipboard": either files (html and texto absent, ficheiros present, maybe empty) or text
// (ficheiros absent, texto present, html present or absent).
struct EntradaClipboard {
    std::optional<std::string> html;
    std::optional<std::string> texto;
    std::optional<std::vector<ItemFicheiro>> ficheiros;

    bool operator==(const EntradaClipboard&) const = default;
};

// tipo "nada": nothing usable was captured; `motivo` is the sentence shown to the user.
struct EntradaNada {
    std::string motivo;

    bool operator==(const EntradaNada&) const = default;
};

// The entry the host hands to the page.
using Entrada = std::variant<EntradaFicheiros, EntradaFicheiro, EntradaClipboard, EntradaNada>;

// The wire forms, as compact JSON text (no spaces or line breaks, non-ASCII as plain UTF-8; invalid
// UTF-8 in a path becomes U+FFFD rather than failing).
std::string texto_json(const nlohmann::ordered_json& valor);
std::string texto_json(const ItemFicheiro& item);
std::string texto_json(const Entrada& entrada);

}  // namespace ravoqt
