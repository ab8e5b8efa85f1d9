#include "plataforma/linux/ciclo_principal.hpp"

#include <glib.h>
#include <unistd.h>

namespace ravoqt {

bool no_ciclo_principal() { return ::gettid() == ::getpid(); }

void agendar_no_ciclo(std::function<void()> tarefa) {
    auto caixa = std::make_unique<std::function<void()>>(std::move(tarefa));
    // An idle source of the default context: unlike g_main_context_invoke, it is never run at
    // once on the calling thread when nobody owns the context.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer dados) -> gboolean {
            (*static_cast<std::function<void()>*>(dados))();
            return G_SOURCE_REMOVE;
        },
        caixa.release(),  // owned by the source from here on
        [](gpointer dados) { delete static_cast<std::function<void()>*>(dados); });  // NOLINT
}

}  // namespace ravoqt
