#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ravoqt {

// The GTK main loop runs on the process's main thread: GTK is initialised there and every GTK
// call is made there, before the loop runs, while it runs and after it stops. These two calls
// are the one way the Linux layer asks "am I on the loop?" and "queue this on the loop".

// Whether the calling thread is the main loop's (the process's main thread), whether or not the
// loop is running at the moment.
bool no_ciclo_principal();

// Queues a task to the main loop from any thread. It never runs on the caller's thread, not
// even when the loop is not running: it runs on the main thread once the loop runs, in the
// order queued (a task queued after the loop stopped for good never runs).
void agendar_no_ciclo(std::function<void()> tarefa);

// Runs `tarefa` on the main loop and hands its result back. Called on the main thread it runs
// at once. From another thread it waits for the loop; a loop that is not running (not started
// yet, or the app shutting down) would leave the caller waiting, so the wait is bounded by
// `limite`, and nothing is returned when it runs out (the task may still run later).
template <class T>
std::optional<T> no_ciclo_e_esperar(std::function<T()> tarefa,
                                    std::chrono::milliseconds limite = std::chrono::seconds(5)) {
    if (no_ciclo_principal()) {
        return tarefa();
    }
    struct Partilha {
        std::mutex trinco;
        std::condition_variable sinal;
        std::optional<T> valor;
    };
    auto partilha = std::make_shared<Partilha>();
    agendar_no_ciclo([partilha, tarefa = std::move(tarefa)] {
        T valor = tarefa();
        {
            const std::lock_guard trava(partilha->trinco);
            partilha->valor = std::move(valor);
        }
        partilha->sinal.notify_all();
    });
    std::unique_lock trava(partilha->trinco);
    partilha->sinal.wait_for(trava, limite, [&] { return partilha->valor.has_value(); });
    return std::move(partilha->valor);
}

}  // namespace ravoqt
