/*
 * Gives unused memory back to the system after a delay, in the web page's process and in this one.
 * Scheduling starts a single timer; if the window is shown before it fires, the release is
 * dropped. When it fires, a message goes to the page for the web extension to answer, and this
 * process then empties its own allocators without waiting for that answer.
 */
#include "plataforma/linux/memoria_gtk.hpp"

#include <dlfcn.h>
#include <malloc.h>

#include <filesystem>
#include <system_error>

#include "plataforma/linux/sonda.hpp"

namespace ravoqt {

namespace {
// The message the helper answers (extensao_web/extensao_web.cpp).
constexpr const char* mensagem_libertar = "ravoqt:libertar";
}  // namespace

// Without an "extensao-web" folder beside the executable the context is left as it was, and a
// release then covers this process only.
void usar_extensao_web(WebKitWebContext* contexto) {
    std::error_code erro;
    const auto proprio = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (erro) return;
    const auto pasta = proprio.parent_path() / "extensao-web";
    if (std::filesystem::is_directory(pasta, erro)) {
        webkit_web_context_set_web_extensions_directory(contexto, pasta.c_str());
    }
}

LibertacaoGtk::LibertacaoGtk(GtkWidget* janela, WebKitWebView* vista)
    : janela_(janela), vista_(vista) {
    g_signal_connect(janela_, "show", G_CALLBACK(ao_mostrar), this);
}

// The signal and the timer both hold a raw `this`, so neither may outlive the object.
LibertacaoGtk::~LibertacaoGtk() {
    g_signal_handlers_disconnect_by_data(janela_, this);
    if (prazo_ != 0) g_source_remove(prazo_);
}

void LibertacaoGtk::agendar() {
    // A repeated call restarts the wait instead of adding a second timer.
    if (prazo_ != 0) g_source_remove(prazo_);
    prazo_ = g_timeout_add(
        espera_ms,
        [](gpointer dados) -> gboolean {
            auto* self = static_cast<LibertacaoGtk*>(dados);
            // Returning G_SOURCE_REMOVE ends this source, so its id must not stay behind for a
            // later g_source_remove.
            self->prazo_ = 0;
            self->libertar();
            return G_SOURCE_REMOVE;
        },
        this);
}

void LibertacaoGtk::ao_mostrar(GtkWidget* /*janela*/, gpointer dados) {
    auto* self = static_cast<LibertacaoGtk*>(dados);
    if (self->prazo_ != 0) g_source_remove(self->prazo_);
    self->prazo_ = 0;
}

void LibertacaoGtk::libertar() {
    // The callback gets no `this`, so an answer may arrive after this object is gone.
    webkit_web_view_send_message_to_page(
        vista_, webkit_user_message_new(mensagem_libertar, nullptr), nullptr,
        [](GObject* fonte, GAsyncResult* resultado, gpointer /*dados*/) {
            GError* erro = nullptr;
            WebKitUserMessage* resposta = webkit_web_view_send_message_to_page_finish(
                WEBKIT_WEB_VIEW(fonte), resultado, &erro);
            if (auto* sonda = Sonda::ativa()) {
                sonda->registar("memoria", {resposta != nullptr ? "libertada" : "sem extensao"});
            }
            g_clear_error(&erro);
            if (resposta != nullptr) g_object_unref(resposta);
        },
        nullptr);
    // The event's script and the answers' bodies went through WebKit's own allocator here too
    // (WTF::releaseFastMallocFreeMemory, looked up: it has no public name).
    using Libertacao = void (*)();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym yields an object pointer
    static const auto devolver =
        reinterpret_cast<Libertacao>(dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv"));
    // Null when the loaded WebKit does not export the symbol; the C heap is still trimmed.
    if (devolver != nullptr) devolver();
    malloc_trim(0);
}

}  // namespace ravoqt
