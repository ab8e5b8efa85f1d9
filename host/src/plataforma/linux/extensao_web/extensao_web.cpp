// The window's helper inside WebKit's web process, where the page's JavaScript heap lives: the
// only place from which that heap can be collected on our schedule. WebKit loads it from the
// folder the window program names (ShellGtk) into every web process it starts.
//
// On the message "ravoqt:libertar" (the window was hidden and the page has let go of its grid)
// it collects the whole JavaScript heap at once and hands the freed memory back to the system;
// left to itself, the engine collects only when the page allocates again, and a hidden page
// does not. JavaScriptCore's full collection and WebKit's allocator release have no public
// name: they are looked up by symbol, and what is missing is skipped (an idle page is then left
// to the engine, as before). The compiled code is kept: the next grid would pay for it.

#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr const char* mensagem_libertar = "ravoqt:libertar";

using Recolha = void (*)(JSContextRef);
using Libertacao = void (*)();

template <typename F>
F simbolo(const char* nome) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym yields an object pointer
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, nome));
}

void libertar(WebKitWebPage* pagina) {
    // The frame's global context as the C API knows it (the GLib API has no collection).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* quadro = webkit_web_page_get_main_frame(pagina);
    JSGlobalContextRef contexto =
        quadro != nullptr ? webkit_frame_get_javascript_global_context(quadro) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS {
        // A full, synchronous collection: JSGarbageCollect only hints that one would pay off.
        static const auto recolher = simbolo<Recolha>("JSSynchronousGarbageCollectForDebugging");
        if (contexto != nullptr) {
            if (recolher != nullptr) {
                recolher(contexto);
            } else {
                JSGarbageCollect(contexto);
            }
        }
    }
    // WTF::releaseFastMallocFreeMemory(): the engine's allocator returns its free pages now.
    static const auto devolver = simbolo<Libertacao>("_ZN3WTF27releaseFastMallocFreeMemoryEv");
    if (devolver != nullptr) devolver();
    malloc_trim(0);
}

gboolean ao_receber(WebKitWebPage* pagina, WebKitUserMessage* mensagem, gpointer /*dados*/) {
    if (g_strcmp0(webkit_user_message_get_name(mensagem), mensagem_libertar) != 0) return FALSE;
    libertar(pagina);
    // The answer says it is done (the desktop tests wait for it).
    webkit_user_message_send_reply(mensagem, webkit_user_message_new(mensagem_libertar, nullptr));
    return TRUE;
}

void ao_criar_pagina(WebKitWebExtension* /*extensao*/, WebKitWebPage* pagina, gpointer /*dados*/) {
    g_signal_connect(pagina, "user-message-received", G_CALLBACK(ao_receber), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extensao) {
    g_signal_connect(extensao, "page-created", G_CALLBACK(ao_criar_pagina), nullptr);
}
