/*
 * Checks a command name against the two fixed lists of what the page may invoke, matching whole
 * names with case counted, and composes the update address from the host set at build time.
 */
#include "definicoes.hpp"

#include <algorithm>

namespace ravoqt {

bool pagina_pode_invocar(std::string_view nome) {
    return std::find(comandos_aplicacao.begin(), comandos_aplicacao.end(), nome) !=
               comandos_aplicacao.end() ||
           std::find(operacoes_shell_pagina.begin(), operacoes_shell_pagina.end(), nome) !=
               operacoes_shell_pagina.end();
}

std::string_view anfitriao_atualizacoes() { return RAVOQT_ATUALIZACAO_HOST; }

std::string endereco_atualizacoes() {
    return "https://" + std::string(anfitriao_atualizacoes()) + "/ravoqt/latest.json";
}

std::string_view chave_atualizacoes() { return RAVOQT_ATUALIZACAO_CHAVE; }

}  // namespace ravoqt
