#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "estado.hpp"
#include "plataforma/atalhos.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/clipboard.hpp"
#include "plataforma/integracao.hpp"
#include "plataforma/janela.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/teclado.hpp"

namespace ravoqt {

// The application: everything start-up, the path batch, the shortcut, the capture, the tray and
// the file-manager integration reach, wired once by the platform's main. It must outlive every
// thread they start (in the program it lives until the process ends).
struct Aplicacao {
    Estado& estado;
    Shell& shell;
    ServicoAtalhos& atalhos;
    ServicoBandeja& bandeja;
    Clipboard& clipboard;
    Teclado& teclado;
    Integracao& integracao;
    Relogio& relogio;
    // Starts a detached thread (tests pass one they can join).
    LancarFio lancar_fio;
    // One line to the host's log (escrever_log in the program).
    std::function<void(std::string_view)> registar_log;
    // The native handle of the window "main" (HWND, X window id), comparable with the clipboard
    // service's foreground window; nothing when the window or its handle does not exist.
    std::function<std::optional<std::int64_t>()> nossa_janela;
    // item_de_caminho in the program.
    std::function<std::optional<ItemFicheiro>(const std::string&)> item_de_caminho;
    // The tray's words, in the user's language, as the platform says them.
    TextosBandeja textos;
};

}  // namespace ravoqt
