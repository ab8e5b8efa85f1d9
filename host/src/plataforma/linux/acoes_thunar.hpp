#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravoqt {

// Thunar keeps every custom action of the user in one file, ~/.config/Thunar/uca.xml: ours is one
// <action> element among the user's own, told apart by its unique id. These edit that text and
// leave every other byte of it as it was.

// The unique id of our action.
inline constexpr std::string_view id_acao_thunar = "ravoqt-abrir-no-ravoqt";

// `existente` (the file's text, or nothing when there is no file) with our action, running
// `comando` on the selection or on the folder shown, in place of an earlier one of ours or added
// at the end. Nothing when the text is not an <actions> list this can edit safely.
std::optional<std::string> com_acao_thunar(const std::optional<std::string>& existente,
                                           std::string_view nome, std::string_view comando);

// `existente` without our action; the text as it is when it holds none.
std::string sem_acao_thunar(const std::string& existente);

}  // namespace ravoqt
