#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aplicacao.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/registo.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/resultado.hpp"

namespace ravoqt {

// The file-manager integration: the "Abrir no ravoQT" entry, the start at sign-in, and Win+Z
// taken from the file manager. Windows keeps it in the registry (IntegracaoRegisto); Linux in
// freedesktop files under the user's folders.
class Integracao {
  public:
    Integracao() = default;
    Integracao(const Integracao&) = delete;
    Integracao& operator=(const Integracao&) = delete;
    virtual ~Integracao() = default;

    // Whether the entry on folders exists.
    virtual bool esta_registado() = 0;
    // Writes the menu entries and the start at sign-in, then takes Win+Z; stops at the first
    // error (what was written stays).
    virtual Resultado<> instalar_integracao() = 0;
    // Deletes what the installation wrote and gives Win+Z back when this program took it.
    // Never fails: each missing piece is skipped.
    virtual void remover_integracao() = 0;
    virtual Resultado<> tirar_win_z() = 0;
    // Takes Win+Z and restarts the file manager, blocking the caller; reports nothing.
    virtual void reiniciar_gestor_ficheiros() = 0;
};

inline constexpr std::string_view texto_menu = "Abrir no ravoQT";

// The tray's `winz` action: restart the file manager (on the caller's thread), then try for
// Win+Z on a thread of its own (tentar_win_z).
void reiniciar_explorador(Aplicacao& app, const std::string& id_winz);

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

// The Windows integration over the registry and system commands.
class IntegracaoRegisto final : public Integracao {
  public:
    IntegracaoRegisto(Registo& registo, Processos& processos, plataforma::Relogio& relogio)
        : registo_(registo), processos_(processos), relogio_(relogio) {}

    bool esta_registado() override;
    Resultado<> instalar_integracao() override;
    void remover_integracao() override;
    Resultado<> tirar_win_z() override;
    void reiniciar_gestor_ficheiros() override;

  private:
    Registo& registo_;
    Processos& processos_;
    plataforma::Relogio& relogio_;
};

}  // namespace ravoqt
