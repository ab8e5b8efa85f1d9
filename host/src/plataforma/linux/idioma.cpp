/*
 * Turns the user's locale into a language tag. The lookup takes its variable reader as a
 * parameter, passes the first non-empty value to etiqueta, and falls back to Portuguese when that
 * value is not a language.
 */
#include "plataforma/linux/idioma.hpp"

#include <cstdlib>

namespace ravoqt {
namespace {

constexpr std::string_view idioma_por_omissao = "pt";

// Plain ASCII ranges keep the result independent of the C locale, and bytes above 127 never count
// as letters.
bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool alfanumerico(char c) { return letra(c) || (c >= '0' && c <= '9'); }
char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char maiuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "ll_CC.codeset@modifier" → "ll-CC"; nothing when the text is not a language.
std::optional<std::string> etiqueta(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    const auto separador = locale.find_first_of("_-");
    const std::string_view lingua = locale.substr(0, separador);
    // "C" has one letter and "POSIX" five, so both are turned away here.
    if (lingua.size() < 2 || lingua.size() > 3) return std::nullopt;
    std::string saida;
    for (char c : lingua) {
        if (!letra(c)) return std::nullopt;
        saida += minuscula(c);
    }
    if (separador == std::string_view::npos) return saida;
    const std::string_view regiao = locale.substr(separador + 1);
    // A bad region costs only the region: "pt_" still gives "pt".
    if (regiao.empty() || regiao.size() > 8) return saida;
    for (char c : regiao) {
        if (!alfanumerico(c)) return saida;
    }
    saida += '-';
    for (char c : regiao) saida += maiuscula(c);
    return saida;
}

}  // namespace

std::string idioma_preferido(const LerAmbiente& ler) {
    for (const char* nome : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto valor = ler(nome);
        // An empty variable is skipped, but LC_ALL=C ends the search with "pt" even when LANG is
        // "en_US.UTF-8".
        if (!valor || valor->empty()) continue;
        // The first variable that is set decides, as it does for the C library.
        return etiqueta(*valor).value_or(std::string(idioma_por_omissao));
    }
    return std::string(idioma_por_omissao);
}

std::string idioma_preferido() {
    return idioma_preferido([](const char* nome) -> std::optional<std::string> {
        const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe): read at start
        if (valor == nullptr) return std::nullopt;
        return std::string(valor);
    });
}

}  // namespace ravoqt
