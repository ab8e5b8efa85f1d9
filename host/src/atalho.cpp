/*
 * Claims Win+Z, or a fallback chord while Win+Z is taken, and publishes the label of the choice to
 * Estado, the page and the tray tooltip. Startup code and both waiting loops can share
 * registar_atalho, since it first asks which chords are already registered. The loops compare its
 * returned label with atalho_win_z to know when to stop and update the tray entry.
 */
#include "atalho.hpp"

#include <nlohmann/json.hpp>

#include "bandeja.hpp"
#include "entrega.hpp"

namespace ravoqt {

std::string dica_bandeja(const TextosBandeja& textos, std::string_view rotulo) {
    return "ravoQT — " + std::string(rotulo == atalho_win_z ? textos.dica_win_z : rotulo);
}

std::string registar_atalho(Aplicacao& app) {
    bool win_z = app.atalhos.registado(acorde_win_z);
    if (!win_z) {
        // Taken by another program: silently fall back.
        win_z = app.atalhos.registar(acorde_win_z).ok();
    }
    std::string rotulo;
    if (win_z) {
        // The fallback goes only once Win+Z is held, so a chord already in force is not dropped
        // for a failed attempt.
        if (app.atalhos.registado(acorde_reserva)) {
            (void)app.atalhos.desregistar(acorde_reserva);
        }
        rotulo = atalho_win_z;
    } else {
        // Repeated calls from the loops find the fallback still registered and leave it alone.
        if (!app.atalhos.registado(acorde_reserva)) {
            const auto feito = app.atalhos.registar(acorde_reserva);
            if (!feito) {
                app.registar_log("atalho " + std::string(atalho_reserva) +
                                 " ocupado: " + feito.falha().texto);
            }
        }
        rotulo = atalho_reserva;
    }
    anunciar_atalho(app, rotulo);
    return rotulo;
}

void anunciar_atalho(Aplicacao& app, const std::string& rotulo) {
    app.estado.atalho.por(rotulo);
    // dump() turns the label into a quoted JSON string.
    app.shell.emitir(evento_atalho, nlohmann::json(rotulo).dump());
    const std::string icone(id_icone_bandeja);
    if (app.bandeja.existe_icone(icone)) {
        (void)app.bandeja.mudar_dica(icone, dica_bandeja(app.textos, rotulo));
    }
}

namespace {

void marcar_win_z_obtido(Aplicacao& app) {
    const std::string winz = id_de(EntradaBandeja::winz);
    (void)app.bandeja.mudar_texto(winz, std::string(app.textos.winz_obtido));
    (void)app.bandeja.ativar(winz, false);
}

}  // namespace

void tentar_win_z(Aplicacao& app) {
    for (int tentativa = 0; tentativa < tentativas_win_z; ++tentativa) {
        app.relogio.dormir(pausa_tentativa_win_z);
        if (registar_atalho(app) == atalho_win_z) {
            marcar_win_z_obtido(app);
            return;
        }
    }
    app.registar_log(mensagem_win_z_preso);
}

void vigiar_win_z(Aplicacao& app) {
    for (;;) {
        app.relogio.dormir(pausa_vigia_win_z);
        // tentar_win_z may have obtained the chord during the sleep.
        if (app.estado.atalho.ler() == atalho_win_z) break;
        if (registar_atalho(app) == atalho_win_z) break;
    }
    marcar_win_z_obtido(app);
}

void reiniciar_explorador(Aplicacao& app) {
    app.integracao.reiniciar_gestor_ficheiros();
    // The thread keeps a reference to app, which must outlive it.
    app.lancar_fio([&app] { tentar_win_z(app); });
}

}  // namespace ravoqt
