#pragma once

#include <windows.h>

#include "plataforma/registo.hpp"

namespace ravoqt::win32 {

// HKEY_CURRENT_USER through the wide registry calls. Keys are created non-volatile with all
// access; values are read with their type and raw bytes (the caller applies the reading rules).
// Any thread may use it.
class RegistoWin32 final : public Registo {
  public:
    Resultado<std::unique_ptr<ChaveRegisto>> criar_chave(std::string_view caminho) override;
    Resultado<std::unique_ptr<ChaveRegisto>> abrir_chave(std::string_view caminho,
                                                         AcessoRegisto acesso) override;
    Resultado<> apagar_arvore(std::string_view caminho) override;
};

}  // namespace ravoqt::win32
