#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ravoqt {

// One window of the window shell. It lives as long as the shell: it is hidden and shown, never
// destroyed while the program runs. Every operation may be called from any thread; a call from
// a worker is queued to the event loop. Operations are fire-and-forget: a failure is swallowed.
class Janela {
  public:
    Janela() = default;
    Janela(const Janela&) = delete;
    Janela& operator=(const Janela&) = delete;
    Janela(Janela&&) = delete;
    Janela& operator=(Janela&&) = delete;
    virtual ~Janela() = default;

    virtual void mostrar() = 0;
    // Bring it back from the minimised state.
    virtual void restaurar() = 0;
    // Give it the keyboard focus (and the foreground, where the system allows it).
    virtual void focar() = 0;
    virtual void esconder() = 0;
    // Called on the event-loop thread when the user asks to close the window; returning true
    // cancels the close. A later call replaces the handler.
    virtual void ao_pedir_fecho(std::function<bool()> tratador) = 0;
};

// The window shell: the native windows with their web views, the command channel (which calls
// `despachar` of canal_comandos.hpp) and the event channel toward the pages. Thread-safe.
class Shell {
  public:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    Shell(Shell&&) = delete;
    Shell& operator=(Shell&&) = delete;
    virtual ~Shell() = default;

    // The window with this label ("main"), or nullptr when there is none. Not owning: the shell
    // keeps it for as long as it runs.
    virtual Janela* janela(std::string_view rotulo) = 0;
    // Broadcast an event to every page; `payload_json` is one compact JSON value.
    virtual void emitir(std::string_view evento, std::string payload_json) = 0;
    // Run a task on the event-loop thread (later, in the order queued).
    virtual void no_ciclo(std::function<void()> tarefa) = 0;
    // Ask the application to leave its event loop and end with this exit code.
    virtual void sair(int codigo) = 0;
};

inline constexpr std::string_view rotulo_janela_principal = "main";

}  // namespace ravoqt
