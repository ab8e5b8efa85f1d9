#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace ravoqt {

// Where the user's downloads go: the XDG download folder (user-dirs.dirs, as `xdg-user-dir
// DOWNLOAD` reads it), else the home folder, as that command falls back.
std::filesystem::path pasta_de_transferencias();

// Saves `bytes` in `pasta` (made when missing) under `nome`, a plain file name, or, when a file
// of that name exists, under the first free "name (1).ext", "name (2).ext"… as browsers do;
// nothing is ever overwritten. The file appears under its name only once it is whole (written
// beside it, flushed, then renamed without replacing). Yields the path written, or the reason it
// could not be (with the system's error text).
std::variant<std::filesystem::path, std::string> guardar_transferencia(
    const std::filesystem::path& pasta, std::string_view nome, std::string_view bytes);

}  // namespace ravoqt
