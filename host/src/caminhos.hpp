#pragma once

#include <string>
#include <string_view>

#include "plataforma/sistema.hpp"

namespace ravoqt {

// The last component of the path; the whole path when it has none (a root, a path ending in
// "..").
std::string nome_de(std::string_view caminho, EstiloCaminho estilo = estilo_nativo());
// The path without its last component; empty when there is none.
std::string pasta_de(std::string_view caminho, EstiloCaminho estilo = estilo_nativo());
// The text after the last dot of the last component, without lower-casing; empty when the path
// has no last component, the name has no dot, its only dot is its first character, or it ends
// with the dot.
std::string_view extensao_de(std::string_view caminho, EstiloCaminho estilo = estilo_nativo());
// Whether the path is relative to a working folder: it names no root and no drive ("C:x", which
// is relative to that drive's own folder, and "\x", relative to the current drive's root, are
// not).
bool e_relativo(std::string_view caminho, EstiloCaminho estilo = estilo_nativo());
// `pasta` and `nome` joined by the separator (not doubled when `pasta` already ends with one).
std::string juntar(std::string_view pasta, std::string_view nome,
                   EstiloCaminho estilo = estilo_nativo());

}  // namespace ravoqt
