#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "aplicacao.hpp"
#include "entrada.hpp"
#include "plataforma/atalhos.hpp"
#include "plataforma/clipboard.hpp"
#include "plataforma/teclado.hpp"

namespace ravoqt {

inline constexpr std::string_view motivo_clipboard_ocupado =
    "O clipboard está ocupado por outro programa. Tente outra vez.";
inline constexpr std::string_view motivo_nada_selecionado =
    "Não havia nada selecionado (ou o programa não deixou copiar). Selecione e carregue outra vez "
    "— ou faça Ctrl+C e depois o atalho.";

// What a capture reads from the clipboard is bounded as a file the page reads is (64 MiB): a
// program that keeps sending would otherwise grow the app without end.
inline constexpr std::uint64_t maximo_clipboard = std::uint64_t{64} << 20U;
inline constexpr std::string_view motivo_clipboard_grande =
    "O que foi copiado é grande demais para abrir (mais de 64 MB). Copie menos e carregue outra "
    "vez.";

// The keys sent to the program in front: an unassigned key first (so that releasing Win does not
// open the Start menu), every modifier released, then Ctrl+C.
inline constexpr std::array<EventoTecla, 11> teclas_copiar{{
    {0xE8, true},
    {0xE8, false},
    {0x10, false},
    {0x12, false},
    {0x5B, false},
    {0x5C, false},
    {0x11, false},
    {0x11, true},
    {0x43, true},
    {0x43, false},
    {0x11, false},
}};

// Pacing of a capture.
inline constexpr std::chrono::milliseconds espera_antes_de_copiar{40};
inline constexpr int sondagens_sequencia = 40;
inline constexpr std::chrono::milliseconds pausa_sondagem{20};
inline constexpr std::chrono::milliseconds espera_depois_de_copiar{60};
inline constexpr int tentativas_abrir_clipboard = 21;
inline constexpr std::chrono::milliseconds pausa_abrir_clipboard{5};
// Bound on all attempts to read together, against a clipboard owner that never answers (a
// Windows clipboard that is merely busy fails at once and uses all 21 attempts).
inline constexpr std::chrono::milliseconds limite_leitura_clipboard{3000};

// The press handler of the global-shortcut service: a press of any registered chord starts a
// capture on a detached thread; a release does nothing.
void ao_atalho(Aplicacao& app, const Acorde& acorde, EstadoTecla estado);

// One capture: make the program in front copy, read the clipboard, log one line, deliver.
void capturar(Aplicacao& app);

// The value of a "StartHTML:" header line (the text after the colon): optional '+', then decimal
// digits only, within 64 bits, surrounding white space ignored.
std::optional<std::uint64_t> ler_start_html(std::string_view valor);

// The HTML of the clipboard's HTML block: decoded as UTF-8 (invalid sequences as U+FFFD), cut at
// its StartHTML offset when that is valid, without trailing NULs; nothing when it is blank.
std::optional<std::string> html_do_clipboard(std::string_view bytes);

// The plain text, cut at its first NUL.
std::string texto_do_clipboard(std::string_view texto);

// The entry for what a read found (nothing: the clipboard could not be opened).
Entrada entrada_do_clipboard(
    const std::optional<ConteudoClipboard>& lido,
    const std::function<std::optional<ItemFicheiro>(const std::string&)>& item_de_caminho);

// The log line's summary of what was read: "<n> ficheiros", "html=<bool> texto=<bytes>" or
// "nada".
std::string resumo_captura(const Entrada& entrada);

// "atalho: frente=F nossa=Some(N)|None seq B→A lido=R".
std::string linha_log_captura(std::int64_t frente, std::optional<std::int64_t> nossa,
                              std::uint32_t antes, std::uint32_t depois, std::string_view resumo);

// Surrounding Unicode white space removed.
std::string_view aparar(std::string_view texto);

}  // namespace ravoqt
