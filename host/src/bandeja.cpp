#include "bandeja.hpp"

#include "atalho.hpp"
#include "integracao.hpp"

namespace ravoqt {

std::string_view texto_registo(bool registado) {
    return registado ? texto_remover : texto_instalar;
}

std::vector<EntradaMenu> entradas_bandeja(std::string_view rotulo, bool registado) {
    const bool win_z = rotulo == atalho_win_z;
    return {
        {std::string(id_abrir), std::string(texto_abrir), true},
        {std::string(id_registo), std::string(texto_registo(registado)), true},
        {std::string(id_winz), std::string(win_z ? texto_winz_obtido : texto_winz_pedir), !win_z},
        {std::string(id_sair), std::string(texto_sair), true},
    };
}

Resultado<std::string> montar_bandeja(Aplicacao& app, std::string_view rotulo) {
    DescricaoIcone icone;
    icone.id = id_icone_bandeja;
    icone.dica = dica_bandeja(rotulo);
    icone.entradas = entradas_bandeja(rotulo, app.integracao.esta_registado());
    icone.menu_no_clique_esquerdo = false;
    icone.ao_menu = [&app](const std::string& id) { ao_menu(app, id); };
    icone.ao_icone = [&app](const EventoIcone& evento) { ao_icone(app, evento); };
    if (auto feito = app.bandeja.criar_icone(icone); !feito) return feito.falha();
    return std::string(id_winz);
}

namespace {

void mostrar_janela(Aplicacao& app) {
    if (auto* janela = app.shell.janela(plataforma::rotulo_janela_principal)) {
        janela->mostrar();
        janela->focar();
    }
}

}  // namespace

void ao_menu(Aplicacao& app, std::string_view id) {
    if (id == id_abrir) {
        mostrar_janela(app);
    } else if (id == id_registo) {
        if (app.integracao.esta_registado()) {
            app.integracao.remover_integracao();
        } else if (!app.integracao.instalar_integracao()) {
            return;  // the text keeps offering the installation
        }
        (void)app.bandeja.mudar_texto(std::string(id_registo),
                                      std::string(texto_registo(app.integracao.esta_registado())));
    } else if (id == id_winz) {
        reiniciar_explorador(app, std::string(id_winz));
    } else if (id == id_sair) {
        app.shell.sair(0);
    }
}

void ao_icone(Aplicacao& app, const EventoIcone& evento) {
    if (evento.tipo == EventoIcone::Tipo::clique && evento.botao == BotaoRato::esquerdo &&
        evento.estado == EstadoBotao::largado) {
        mostrar_janela(app);
    }
}

}  // namespace ravoqt
