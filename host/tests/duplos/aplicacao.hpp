#pragma once

// A whole application over the doubles, for the shortcut, capture, tray and integration tests.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "aplicacao.hpp"
#include "canal_comandos.hpp"
#include "duplos/janela.hpp"
#include "duplos/registo.hpp"
#include "duplos/relogio.hpp"
#include "duplos/servicos.hpp"
#include "integracao_registo.hpp"
#include "plataforma/windows/textos_bandeja.hpp"

namespace ravoqt::duplos {

// Everything an Aplicacao needs, with the registry-backed integration and its Portuguese tray
// words, a fake clock, and threads that run when the test says so.
struct Ambiente {
    Estado estado;
    ShellMemoria shell;
    AtalhosFalsos atalhos;
    BandejaFalsa bandeja;
    ClipboardFalso clipboard;
    TecladoFalso teclado;
    RegistoMemoria registo;
    ProcessosFalsos processos;
    RelogioFalso relogio;
    IntegracaoRegisto integracao{registo, processos, relogio};
    Fios fios;
    std::vector<std::string> log;
    std::optional<std::int64_t> nossa;
    std::set<std::string> desaparecidos;
    Aplicacao app{
        .estado = estado,
        .shell = shell,
        .atalhos = atalhos,
        .bandeja = bandeja,
        .clipboard = clipboard,
        .teclado = teclado,
        .integracao = integracao,
        .relogio = relogio,
        .lancar_fio = fios.lancador(),
        .registar_log = [this](std::string_view m) { log.emplace_back(m); },
        .nossa_janela = [this] { return nossa; },
        .item_de_caminho = [this](const std::string& c) -> std::optional<ItemFicheiro> {
            if (desaparecidos.contains(c)) return std::nullopt;
            ItemFicheiro item;
            item.caminho = c;
            item.nome = c.substr(c.find_last_of("/\\") + 1);
            return item;
        },
        .textos = textos_bandeja_windows_pt,
    };
};

}  // namespace ravoqt::duplos
