#include "plataforma/linux/ficheiros_largados.hpp"

#include <memory>
#include <utility>

#include "plataforma/linux/clipboard_x11.hpp"

namespace ravoqt {

namespace {

struct Escuta {
    std::function<void(std::vector<std::string>)> ao_largar;
    // The web view asks for the drag's data while it moves over the view and keeps it for the
    // drop: the files of the drag under way, read then.
    GdkDragContext* arrasto = nullptr;
    std::vector<std::string> caminhos;
    bool largou = false;  // dropped before its data came: the data that comes is the drop's
};

void entregar_se_largado(Escuta& escuta) {
    if (!escuta.largou || escuta.caminhos.empty()) return;
    escuta.largou = false;
    escuta.arrasto = nullptr;
    escuta.ao_largar(std::exchange(escuta.caminhos, {}));
}

gboolean ao_soltar(GtkWidget* /*vista*/, GdkDragContext* contexto, gint /*x*/, gint /*y*/,
                   guint /*instante*/, gpointer dados) {
    auto& escuta = *static_cast<Escuta*>(dados);
    if (escuta.arrasto != contexto) escuta.caminhos.clear();
    escuta.arrasto = contexto;
    escuta.largou = true;
    entregar_se_largado(escuta);
    return FALSE;  // the web view handles the drop as ever
}

void ao_receber(GtkWidget* /*vista*/, GdkDragContext* contexto, gint /*x*/, gint /*y*/,
                GtkSelectionData* selecao, guint /*info*/, guint /*instante*/, gpointer dados) {
    auto& escuta = *static_cast<Escuta*>(dados);
    gchar** uris = gtk_selection_data_get_uris(selecao);
    if (uris == nullptr) return;  // another target of the same drag
    std::string lista;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        lista += *uri;
        lista += '\n';
    }
    g_strfreev(uris);
    if (escuta.arrasto != contexto) escuta.largou = false;
    escuta.arrasto = contexto;
    escuta.caminhos = caminhos_de_uris(lista);
    entregar_se_largado(escuta);
}

}  // namespace

void ouvir_ficheiros_largados(GtkWidget* vista,
                              std::function<void(std::vector<std::string>)> ao_largar) {
    auto escuta = std::make_unique<Escuta>();
    escuta->ao_largar = std::move(ao_largar);
    // Connected before the view's own handlers run (theirs are the class's), so both see the drop.
    g_signal_connect(vista, "drag-drop", G_CALLBACK(ao_soltar), escuta.get());
    g_signal_connect_data(
        vista, "drag-data-received", G_CALLBACK(ao_receber), escuta.release(),
        [](gpointer dados, GClosure* /*fecho*/) { delete static_cast<Escuta*>(dados); },  // NOLINT
        G_CONNECT_DEFAULT);
}

}  // namespace ravoqt
