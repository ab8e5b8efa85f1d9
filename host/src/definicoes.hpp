#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravoqt {

// The program's fixed settings: built in, never changed at run time.

// Identity.
inline constexpr std::string_view nome_produto = "ravoQT";
inline constexpr std::string_view identificador_aplicacao = "pt.tinlex.ravoqt";
inline constexpr std::string_view nome_pacote = "ravoqt";
inline constexpr std::string_view fabricante = "Tinlex";
inline constexpr std::string_view descricao_produto =
    "ravoQT — copiar, transformar e exportar o que estiver selecionado";
std::string_view versao_produto();
// The file-manager entry on folders, folder backgrounds and files.
inline constexpr std::string_view texto_menu = "Abrir no ravoQT";

// The one window. Everything not listed keeps the window shell's defaults (resizable,
// maximisable, minimisable, closable, framed, in the taskbar, takes focus when created).
struct DefinicoesJanela {
    std::string_view rotulo;
    std::string_view pagina;
    std::string_view titulo;
    int largura;
    int altura;
    int largura_minima;
    int altura_minima;
    bool centrada;
    bool visivel;
};
inline constexpr DefinicoesJanela janela_principal{
    .rotulo = "main",
    .pagina = "index.html",
    .titulo = "ravoQT",
    .largura = 1100,
    .altura = 680,
    .largura_minima = 520,
    .altura_minima = 320,
    .centrada = true,
    .visivel = false,
};

// The content security policy of the page, sent with the entry document. The command channel is
// reached as "ipc:" on Linux and as http://ipc.localhost under WebView2.
inline constexpr std::string_view politica_conteudo =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost";

// What the page may invoke through the command channel: the application's five commands and
// the window-shell operations it uses. Everything else is refused by the shell.
inline constexpr std::array<std::string_view, 5> comandos_aplicacao{
    "entrada_inicial", "listar", "ler_ficheiro", "esconder", "atalho_ativo"};
inline constexpr std::array<std::string_view, 6> operacoes_shell_pagina{
    "shell/atualizador/verificar",  "shell/atualizador/descarregar_e_instalar",
    "shell/processo/reiniciar",     "shell/area_transferencia/escrever",
    "shell/transferencias/guardar", "shell/area_transferencia/ficheiros"};
bool pagina_pode_invocar(std::string_view nome);

// Updates: one document, whatever the installed version or platform. The host and the key are
// build settings (RAVOQT_ATUALIZACAO_HOST, RAVOQT_ATUALIZACAO_CHAVE).
std::string_view anfitriao_atualizacoes();
std::string endereco_atualizacoes();  // "https://" host "/ravoqt/latest.json"
// Base64 of the minisign public-key file, as ler_chave_publica (assinatura_minisign.hpp) reads it.
std::string_view chave_atualizacoes();

}  // namespace ravoqt
