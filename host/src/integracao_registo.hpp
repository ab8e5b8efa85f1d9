#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/integracao.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/registo.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/resultado.hpp"

namespace ravoqt {

// Registry keys and values, under HKEY_CURRENT_USER.
struct ChaveMenu {
    std::string_view caminho;
    std::string_view marcador;  // what the file manager puts in place of the chosen path
};
inline constexpr ChaveMenu chaves_menu[] = {
    {R"(Software\Classes\Directory\shell\ravoQT)", "%1"},
    {R"(Software\Classes\Directory\Background\shell\ravoQT)", "%V"},
    {R"(Software\Classes\*\shell\ravoQT)", "%1"},
};
inline constexpr std::string_view chave_arranque =
    R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view valor_arranque = "ravoQT";
inline constexpr std::string_view chave_avancado =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
inline constexpr std::string_view valor_teclas_desligadas = "DisabledHotkeys";
inline constexpr std::string_view chave_propria = R"(Software\ravoQT)";
inline constexpr std::string_view valor_tirou_win_z = "TirouWinZ";

// Pause between ending Explorer and looking for it again.
inline constexpr std::chrono::milliseconds pausa_reinicio_explorador{1500};

// A string value as text: REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ (UTF-16LE, trailing NULs
// dropped, the parts of a multi-string joined by line feeds); nothing for any other type.
std::optional<std::string> texto_de_valor(const ValorRegisto& valor);
// A 4-byte REG_DWORD (or REG_DWORD_BIG_ENDIAN); nothing for any other type or size.
std::optional<std::uint32_t> dword_de_valor(const ValorRegisto& valor);

// The Windows integration over the registry and system commands. It speaks only to the registry
// and process interfaces, so it builds on every platform and its tests run against the
// in-memory registry.
class IntegracaoRegisto final : public Integracao {
  public:
    IntegracaoRegisto(Registo& registo, Processos& processos, Relogio& relogio)
        : registo_(registo), processos_(processos), relogio_(relogio) {}

    bool esta_registado() override;
    Resultado<> instalar_integracao() override;
    void remover_integracao() override;
    Resultado<> tirar_win_z() override;
    void reiniciar_gestor_ficheiros() override;

  private:
    Registo& registo_;
    Processos& processos_;
    Relogio& relogio_;
};

}  // namespace ravoqt
