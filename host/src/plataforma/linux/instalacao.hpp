#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ravoqt {

// The installed layout, made so that an update can replace a whole version in one step:
//
//   <prefix>/lib/ravoqt/<version>/bin/ravoqt                      the launcher
//   <prefix>/lib/ravoqt/<version>/libexec/ravoqt/ravoqt-janela    the window program
//   <prefix>/lib/ravoqt/<version>/share/...                       icon
//   <prefix>/lib/ravoqt/atual -> <version>                        the version in use
//   <prefix>/bin/ravoqt -> ../lib/ravoqt/atual/bin/ravoqt         what users and menus run
//
// Updating unpacks a new <version> folder beside the others and replaces the link `atual` with
// rename(2): every path through `atual` names either the old version or the new one, whole.
struct InstalacaoLinux {
    std::filesystem::path raiz;  // <prefix>/lib/ravoqt
    std::string versao;          // the version folder the executable runs from
};

inline constexpr std::string_view ligacao_atual = "atual";

// The installation `executavel` (a path with its links resolved, as /proc/self/exe gives it)
// belongs to: <raiz>/<versao>/bin/ravoqt or <raiz>/<versao>/libexec/ravoqt/ravoqt-janela, with
// <raiz>/atual a link. None for anything else (a build folder, an older flat layout).
std::optional<InstalacaoLinux> instalacao_de(const std::filesystem::path& executavel);

// The launcher through the link `atual`: the same path whatever version is in use.
std::filesystem::path lancador_estavel(const InstalacaoLinux& instalacao);

// Whether `nome` can be a version folder: 1 to 64 ASCII letters, digits, ".", "-", "+" and "_",
// not starting with "." and not the link's name.
bool nome_de_versao(std::string_view nome);

}  // namespace ravoqt
