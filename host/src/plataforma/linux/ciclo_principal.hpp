#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ravoqt::x11 {

// Whether the calling thread is the GTK main loop's.
inline bool no_ciclo_principal() { return g_main_context_is_owner(g_main_context_default()) != 0; }

// Queues a task to the GTK main loop; it runs later, in the order queued.
inline void agendar_no_ciclo(std::function<void()> tarefa) {
    auto* caixa = new std::function<void()>(std::move(tarefa));  // NOLINT: handed to GLib
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer dados) -> gboolean {
            (*static_cast<std::function<void()>*>(dados))();
            return G_SOURCE_REMOVE;
        },
        caixa,
        [](gpointer dados) {
            delete static_cast<std::function<void()>*>(dados);  // NOLINT: GLib hands it back
        });
}

// Runs `tarefa` on the main loop and hands its result back. Called on the main loop itself it
// runs at once. From another thread it waits for the loop; a loop that is not running (the app
// shutting down) would leave the caller waiting, so the wait is bounded by `limite`, and nothing
// is returned when it runs out.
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

}  // namespace ravoqt::x11
