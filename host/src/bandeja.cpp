/*
 * Builds the tray menu from the app's texts, the active shortcut label and the integration's
 * state, then turns a chosen id back into an action. Both directions go through id_de: the menu is
 * built with its ids and entrada_de searches by them, so the two cannot disagree. montar_bandeja
 * hands the icon a callback into ao_menu, which acts on the window shell, the integration or
 * Explorer.
 */
#include "bandeja.hpp"

#include "atalho.hpp"

namespace ravoqt {

std::string id_de(EntradaBandeja entrada) {
    switch (entrada) {
        case EntradaBandeja::abrir:
            return std::string(id_abrir);
        case EntradaBandeja::integracao:
            return std::string(id_integracao);
        case EntradaBandeja::winz:
            return std::string(id_winz);
        case EntradaBandeja::sair:
            return std::string(id_sair);
    }
    return {};
}

std::optional<EntradaBandeja> entrada_de(std::string_view id) {
    // An enumerator added to the enum must join this list as well as the switch in id_de; left out
    // here, its id gives nullopt and ao_menu silently ignores the choice.
    for (const auto entrada : {EntradaBandeja::abrir, EntradaBandeja::integracao,
                               EntradaBandeja::winz, EntradaBandeja::sair}) {
        if (id == id_de(entrada)) return entrada;
    }
    return std::nullopt;
}

std::string_view texto_integracao(const TextosBandeja& textos, bool registado) {
    return registado ? textos.remover : textos.instalar;
}

std::vector<EntradaMenu> entradas_bandeja(const TextosBandeja& textos, std::string_view rotulo,
                                          bool registado) {
    // A label equal to atalho_win_z shows winz_obtido and disables the entry; any other label
    // shows winz_pedir and leaves it enabled.
    const bool win_z = rotulo == atalho_win_z;
    return {
        {id_de(EntradaBandeja::abrir), std::string(textos.abrir), true},
        {id_de(EntradaBandeja::integracao), std::string(texto_integracao(textos, registado)), true},
        {id_de(EntradaBandeja::winz), std::string(win_z ? textos.winz_obtido : textos.winz_pedir),
         !win_z},
        {id_de(EntradaBandeja::sair), std::string(textos.sair), true},
    };
}

Resultado<> montar_bandeja(Aplicacao& app, std::string_view rotulo) {
    DescricaoIcone icone;
    icone.id = id_icone_bandeja;
    icone.dica = dica_bandeja(app.textos, rotulo);
    icone.entradas = entradas_bandeja(app.textos, rotulo, app.integracao.esta_registado());
    icone.entrada_do_clique = id_de(EntradaBandeja::abrir);
    // The callback holds app by reference, so app must outlive every call the tray can make.
    icone.ao_menu = [&app](const std::string& id) { ao_menu(app, id); };
    return app.bandeja.criar_icone(icone);
}

namespace {

void mostrar_janela(Aplicacao& app) {
    if (auto* janela = app.shell.janela(rotulo_janela_principal)) {
        janela->mostrar();
        janela->focar();
    }
}

}  // namespace

void ao_menu(Aplicacao& app, std::string_view id) {
    const auto entrada = entrada_de(id);
    if (!entrada) return;
    switch (*entrada) {
        case EntradaBandeja::abrir:
            mostrar_janela(app);
            break;
        case EntradaBandeja::integracao:
            // The state is asked for at each choice and again after the change, so the new text
            // follows what is registered then, not what the menu last showed.
            if (app.integracao.esta_registado()) {
                app.integracao.remover_integracao();
            } else if (!app.integracao.instalar_integracao()) {
                return;  // the text keeps offering the installation
            }
            (void)app.bandeja.mudar_texto(
                id_de(EntradaBandeja::integracao),
                std::string(texto_integracao(app.textos, app.integracao.esta_registado())));
            break;
        case EntradaBandeja::winz:
            reiniciar_explorador(app);
            break;
        case EntradaBandeja::sair:
            app.shell.sair(0);
            break;
    }
}

}  // namespace ravoqt
