#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ravoqt {

// Reads an environment variable; nothing when it is unset.
using LerAmbiente = std::function<std::optional<std::string>(const char* nome)>;

// The language tag the web view should prefer, from the user's locale: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty decides ("pt_PT.UTF-8" gives "pt-PT",
// "en_US@euro" gives "en-US"). "C", "POSIX" and anything that is not a language give "pt", as
// does a locale with none of them set.
std::string idioma_preferido(const LerAmbiente& ler);

// The same, from the process environment.
std::string idioma_preferido();

}  // namespace ravoqt
