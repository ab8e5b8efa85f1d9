/*
 * Parses version texts strictly and orders the results. Reading peels the text from the right,
 * build metadata first, then the pre-release, until three numeric fields remain; one bad piece
 * rejects the whole text. Comparison relies on what reading guarantees, above all that numeric
 * identifiers have no leading zeros.
 */
#include "versao_semantica.hpp"

#include <algorithm>
#include <cstddef>

namespace ravoqt {

namespace {

bool so_digitos(std::string_view t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric field: digits, no leading zero (but "0"), within 64 bits.
std::optional<std::uint64_t> numero(std::string_view t) {
    // Nineteen digits is the longest length that cannot overflow 64 bits, so some twenty-digit
    // values that would fit are refused too.
    if (!so_digitos(t) || (t.size() > 1 && t.front() == '0') || t.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : t) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return n;
}

bool identificador_valido(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Empty pieces are kept, so "1..2" gives three parts and empty text gives one empty part; callers
// reject those. The parts are views into `t` and must not outlive its characters.
std::vector<std::string_view> partir(std::string_view t, char sep) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    while (true) {
        const auto fim = t.find(sep, inicio);
        partes.push_back(t.substr(inicio, fim - inicio));
        if (fim == std::string_view::npos) return partes;
        inicio = fim + 1;
    }
}

std::strong_ordering comparar_identificadores(const std::string& a, const std::string& b) {
    const bool na = so_digitos(a);
    const bool nb = so_digitos(b);
    if (na && nb) {
        // Both without leading zeros: the longer is the larger.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // With equal lengths, text order is numeric order. The length test before it is what puts
        // "2" below "11".
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<VersaoSemantica> ler_versao(std::string_view texto) {
    if (texto.empty() || texto.size() > 128) return std::nullopt;
    // Metadata goes first because it may contain hyphens: in "1.0.0+a-b" the hyphen does not start
    // a pre-release.
    if (const auto mais = texto.find('+'); mais != std::string_view::npos) {
        const auto metadados = partir(texto.substr(mais + 1), '.');
        if (!std::all_of(metadados.begin(), metadados.end(), identificador_valido)) {
            return std::nullopt;
        }
        texto = texto.substr(0, mais);
    }
    std::string_view pre;
    // Tells "1.0.0-" from "1.0.0": the first has an empty identifier and is rejected below.
    bool tem_pre = false;
    if (const auto traco = texto.find('-'); traco != std::string_view::npos) {
        pre = texto.substr(traco + 1);
        tem_pre = true;
        texto = texto.substr(0, traco);
    }
    const auto nucleo = partir(texto, '.');
    if (nucleo.size() != 3) return std::nullopt;
    VersaoSemantica v;
    const auto maior = numero(nucleo[0]);
    const auto menor = numero(nucleo[1]);
    const auto correcao = numero(nucleo[2]);
    if (!maior || !menor || !correcao) return std::nullopt;
    v.maior = *maior;
    v.menor = *menor;
    v.correcao = *correcao;
    if (tem_pre) {
        for (const auto id : partir(pre, '.')) {
            if (!identificador_valido(id)) return std::nullopt;
            if (so_digitos(id) && !numero(id)) return std::nullopt;  // leading zero or too long
            v.pre_lancamento.emplace_back(id);
        }
    }
    return v;
}

std::strong_ordering comparar_versoes(const VersaoSemantica& a, const VersaoSemantica& b) {
    if (auto c = a.maior <=> b.maior; std::is_neq(c)) return c;
    if (auto c = a.menor <=> b.menor; std::is_neq(c)) return c;
    if (auto c = a.correcao <=> b.correcao; std::is_neq(c)) return c;
    const bool pa = !a.pre_lancamento.empty();
    const bool pb = !b.pre_lancamento.empty();
    if (pa != pb) return pa ? std::strong_ordering::less : std::strong_ordering::greater;
    // When the shared identifiers are equal, the list length decides: "beta" is below "beta.1".
    const auto n = std::min(a.pre_lancamento.size(), b.pre_lancamento.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = comparar_identificadores(a.pre_lancamento[i], b.pre_lancamento[i]);
            std::is_neq(c)) {
            return c;
        }
    }
    return a.pre_lancamento.size() <=> b.pre_lancamento.size();
}

bool versao_mais_nova(std::string_view candidata, std::string_view atual) {
    const auto c = ler_versao(candidata);
    const auto a = ler_versao(atual);
    // Equal precedence is not newer, so versions that differ only in build metadata give false.
    return c && a && comparar_versoes(*c, *a) == std::strong_ordering::greater;
}

}  // namespace ravoqt
