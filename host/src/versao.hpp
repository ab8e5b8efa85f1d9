#pragma once

#include <string_view>

namespace ravoqt {

// The version the program reports and the updater compares against.
std::string_view versao();

}  // namespace ravoqt
