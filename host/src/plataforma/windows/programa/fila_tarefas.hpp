#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace ravoqt {

// Work handed to a window's thread from any thread: the tasks wait behind a lock, and a message
// posted to the window has its thread run them, in order.
class FilaTarefas {
  public:
    // The window's message that runs the queue: it calls `executar`.
    static constexpr UINT mensagem = WM_APP + 1;

    // Queues the task and posts the message to `janela`. Before the window exists (NULL) the
    // task only waits: the window posts the message itself once it is made.
    void enfileirar(HWND janela, std::function<void()> tarefa);
    // Runs every queued task, and those queued meanwhile; on the window's thread.
    void executar();

  private:
    std::mutex trinco_;
    std::deque<std::function<void()>> tarefas_;
};

}  // namespace ravoqt
