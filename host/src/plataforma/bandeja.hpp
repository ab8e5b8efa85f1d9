#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// One entry of the tray menu: no accelerator, no separator.
struct EntradaMenu {
    std::string id;
    std::string texto;
    bool ativa = true;
};

// What the tray says, in one language. Each platform says what is true on it
// (<platform>/textos_bandeja.hpp).
struct TextosBandeja {
    std::string_view abrir;
    std::string_view instalar;  // the `integracao` entry while the integration is absent
    std::string_view remover;   // the `integracao` entry while it is present
    std::string_view winz_obtido;
    std::string_view winz_pedir;
    std::string_view sair;
    // How the tooltip names the shortcut while Win+Z is held: the key the user presses there.
    std::string_view dica_win_z;
};

// Everything the tray icon is created with, in one go.
struct DescricaoIcone {
    std::string id;
    std::string dica;  // the tooltip (the indicator's title where tooltips do not exist)
    std::vector<EntradaMenu> entradas;
    // The entry that the icon's own activation stands for: the completed left click on Windows,
    // the one click an indicator passes on (middle click, secondary activation) on Linux. The
    // menu itself opens on the platform's menu gesture (the right click) only.
    std::string entrada_do_clique;
    std::function<void(const std::string& id_entrada)> ao_menu;
};

// The notification-area service. `ao_menu` runs on the event-loop thread, for a menu choice and
// for the icon's activation (with `entrada_do_clique`); the change calls may come from any thread
// (implementations apply them on the event-loop thread).
class ServicoBandeja {
  public:
    ServicoBandeja() = default;
    ServicoBandeja(const ServicoBandeja&) = delete;
    ServicoBandeja& operator=(const ServicoBandeja&) = delete;
    virtual ~ServicoBandeja() = default;

    // Builds the menu and the icon (with the application's own image). Fails when an entry, the
    // menu or the icon cannot be created; without an application icon the failure reads "ícone".
    virtual Resultado<> criar_icone(const DescricaoIcone& descricao) = 0;
    virtual bool existe_icone(const std::string& id_icone) = 0;
    virtual Resultado<> mudar_dica(const std::string& id_icone, const std::string& dica) = 0;
    virtual Resultado<> mudar_texto(const std::string& id_entrada, const std::string& texto) = 0;
    virtual Resultado<> ativar(const std::string& id_entrada, bool ativa) = 0;
};

}  // namespace ravoqt
