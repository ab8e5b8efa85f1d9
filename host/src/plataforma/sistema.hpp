#pragma once

#include <filesystem>
#include <optional>

namespace ravoqt {

// Facts of the system the program runs on, answered by each platform.

// The path rules of one platform: "/" on Linux; "\" (and "/"), drive letters and UNC shares on
// Windows.
enum class EstiloCaminho { posix, windows };

// The path rules of this system.
EstiloCaminho estilo_nativo();

// The user's folder for what programs keep between runs (their logs): on Windows
// %LOCALAPPDATA%; on Linux $XDG_STATE_HOME, with ~/.local/state when it is unset or relative.
// Nothing when the variables it needs are unset.
std::optional<std::filesystem::path> pasta_de_estado();

}  // namespace ravoqt
