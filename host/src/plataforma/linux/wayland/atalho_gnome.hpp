#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "plataforma/integracao.hpp"

namespace ravoqt {

// GNOME's per-user custom shortcuts: a list of paths in the media-keys settings, each path a
// relocatable entry with a name, a command and a binding.
inline constexpr std::string_view esquema_teclas_gnome =
    "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr std::string_view esquema_atalho_gnome =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
inline constexpr std::string_view caminho_atalho_gnome =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/ravoqt/";
inline constexpr std::string_view combinacao_atalho_gnome = "<Super>z";

// Whether the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list) is GNOME.
bool ambiente_gnome(std::string_view desktop_atual);

// Our entry, running `<lancador> --capturar` on Super+Z, added to the user's list (the user's
// other entries stay as they were). An entry already there keeps the binding the user gave it.
// Fails with a text when GNOME's settings schemas are not installed.
Resultado<> instalar_atalho_gnome(const std::filesystem::path& lancador);

// Our entry taken out of the list and its keys cleared; nothing else is touched. Nothing to do
// without the schemas or the entry.
void remover_atalho_gnome();

// The integration of a GNOME session under Wayland: the file-manager entries and autostart of
// `base`, plus GNOME's own shortcut for the capture.
class IntegracaoGnome final : public Integracao {
  public:
    IntegracaoGnome(Integracao& base, std::filesystem::path lancador)
        : base_(base), lancador_(std::move(lancador)) {}

    bool esta_registado() override { return base_.esta_registado(); }
    Resultado<> instalar_integracao() override;
    void remover_integracao() override;
    Resultado<> tirar_win_z() override { return base_.tirar_win_z(); }
    void reiniciar_gestor_ficheiros() override { base_.reiniciar_gestor_ficheiros(); }

  private:
    Integracao& base_;
    std::filesystem::path lancador_;
};

}  // namespace ravoqt
