#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// One entry of the tray menu: no accelerator, no separator.
struct EntradaMenu {
    std::string id;
    std::string texto;
    bool ativa = true;
};

enum class BotaoRato { esquerdo, direito, meio };
enum class EstadoBotao { premido, largado };

// What happened on the tray icon. Services report what they can; only a completed left click
// (button released) matters to the program.
struct EventoIcone {
    enum class Tipo { clique, duplo_clique, entrar, mover, sair };
    Tipo tipo = Tipo::clique;
    BotaoRato botao = BotaoRato::esquerdo;
    EstadoBotao estado = EstadoBotao::largado;
};

// Everything the tray icon is created with, in one go.
struct DescricaoIcone {
    std::string id;
    std::string dica;  // the tooltip (the indicator's title where tooltips do not exist)
    std::vector<EntradaMenu> entradas;
    bool menu_no_clique_esquerdo = false;
    std::function<void(const std::string& id_entrada)> ao_menu;
    std::function<void(const EventoIcone&)> ao_icone;
};

// The notification-area service. Handlers run on the event-loop thread; the change calls may
// come from any thread (implementations apply them on the event-loop thread).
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
