/*
 * Hands the value of RAVOQT_VERSAO to callers as a string view.
 */
#include "versao.hpp"

namespace ravoqt {

std::string_view versao() { return RAVOQT_VERSAO; }

}  // namespace ravoqt
