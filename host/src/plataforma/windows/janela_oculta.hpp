#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ravoqt::win32 {

// A window that is never shown, owned by the thread that runs the message loop: where the
// services receive their system messages (WM_HOTKEY, the tray's callbacks, WM_COPYDATA) and
// where calls from other threads are carried out. Create and destroy it on the loop's thread.
class JanelaOculta {
  public:
    // Handles one message; nothing lets the default handling run.
    using Tratador = std::function<std::optional<LRESULT>(UINT mensagem, WPARAM, LPARAM)>;
    enum class Tipo {
        // Receives messages sent to it only (no broadcasts, not found by FindWindow).
        so_mensagens,
        // A hidden top-level window: it also receives broadcasts (TaskbarCreated) and can be
        // found by its class name.
        topo,
    };

    JanelaOculta(const std::wstring& classe, Tipo tipo, Tratador tratador);
    ~JanelaOculta();
    JanelaOculta(const JanelaOculta&) = delete;
    JanelaOculta& operator=(const JanelaOculta&) = delete;
    JanelaOculta(JanelaOculta&&) = delete;
    JanelaOculta& operator=(JanelaOculta&&) = delete;

    // NULL when the window could not be created (the reason is in `erro`).
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    [[nodiscard]] DWORD erro() const { return erro_; }
    // Whether the calling thread is the window's own.
    [[nodiscard]] bool no_fio() const;

    // Runs the task on the window's thread and waits for it; directly when already there. The
    // window's thread must be pumping messages (or reach its loop later): never call this from a
    // thread the loop waits for.
    void executar(const std::function<void()>& tarefa);
    // Queues the task to the window's thread and returns at once. Tasks still queued when the
    // window goes are dropped.
    void enfileirar(std::function<void()> tarefa);

  private:
    static LRESULT CALLBACK procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l);
    void correr_fila();

    Tratador tratador_;
    HWND hwnd_ = nullptr;
    DWORD erro_ = 0;
    DWORD fio_ = 0;
    std::mutex trinco_;
    std::deque<std::function<void()>> fila_;
};

}  // namespace ravoqt::win32
