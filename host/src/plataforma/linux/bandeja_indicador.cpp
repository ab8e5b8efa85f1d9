/*
 * Shows one tray icon with a menu and lets its title and entries be changed later. Creation runs
 * on the main loop: it saves the icon image to disk, builds the menu and the indicator in a local
 * state, and publishes that state under the mutex only once everything has worked. Later changes
 * look up their target under the mutex, then queue the GTK call to the loop with a shared
 * reference to the state. A menu choice travels the other way, from the item's signal to the
 * ao_menu callback with the entry's id.
 */
#include "plataforma/linux/bandeja_indicador.hpp"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include "plataforma/linux/ciclo_principal.hpp"

namespace ravoqt {

namespace {

// Used both as the PNG's file name without its extension and as the icon name given to the
// indicator, so the two must stay equal.
constexpr const char* nome_imagem = "ravoqt-bandeja";

// Writes the application's icon where the indicator can find it by name; the folder, or
// nothing when the application has no icon or it cannot be written.
std::string gravar_imagem() {
    // The caller owns the list but not the images in it, hence g_list_free alone at the end.
    GList* icones = gtk_window_get_default_icon_list();
    if (icones == nullptr) {
        return {};
    }
    // The largest image: the host scales it down.
    GdkPixbuf* melhor = nullptr;
    for (GList* i = icones; i != nullptr; i = i->next) {
        auto* imagem = static_cast<GdkPixbuf*>(i->data);
        // Widths 16, 48 and 32 select the 48 image; on equal widths the earlier one stays.
        if (melhor == nullptr || gdk_pixbuf_get_width(imagem) > gdk_pixbuf_get_width(melhor)) {
            melhor = imagem;
        }
    }
    gchar* pasta = g_build_filename(g_get_user_runtime_dir(), "ravoqt", "icones", nullptr);
    std::string resultado;
    // An existing folder also counts as success, so a later run writes over the same PNG. The
    // result stays empty unless both the folder and the save succeed, and criar_no_ciclo takes
    // empty as failure.
    if (g_mkdir_with_parents(pasta, 0700) == 0) {
        gchar* ficheiro = g_strconcat(pasta, "/", nome_imagem, ".png", nullptr);
        if (gdk_pixbuf_save(melhor, ficheiro, "png", nullptr, nullptr) != 0) {
            resultado = pasta;
        }
        g_free(ficheiro);
    }
    g_free(pasta);
    g_list_free(icones);
    return resultado;
}

}  // namespace

struct BandejaIndicador::Estado {
    AppIndicator* indicador = nullptr;
    GtkWidget* menu = nullptr;
    std::function<void(const std::string&)> ao_menu;

    // The tests matter for a creation that stopped halfway: an early return leaves the indicator
    // null while the menu already exists.
    ~Estado() {
        if (indicador != nullptr) {
            g_object_unref(indicador);
        }
        if (menu != nullptr) {
            g_object_unref(menu);
        }
    }
};

BandejaIndicador::BandejaIndicador() = default;
BandejaIndicador::~BandejaIndicador() = default;

Resultado<> BandejaIndicador::criar_icone(const DescricaoIcone& descricao) {
    auto resultado =
        no_ciclo_e_esperar<Resultado<>>([this, &descricao] { return criar_no_ciclo(descricao); });
    // Two failures are kept apart: an empty optional means the loop did not answer in time, while
    // a Falha inside it comes from the creation itself.
    if (!resultado) {
        return Falha{"o ciclo de eventos não respondeu"};
    }
    return *resultado;
}

Resultado<> BandejaIndicador::criar_no_ciclo(const DescricaoIcone& descricao) {
    // There is a single icon per object; a second creation is refused, whatever its id.
    if (estado_) {
        return Falha{"o ícone da bandeja já existe"};
    }
    const std::string pasta_imagem = gravar_imagem();
    if (pasta_imagem.empty()) {
        return Falha{"ícone"};
    }
    auto estado = std::make_shared<Estado>();
    estado->ao_menu = descricao.ao_menu;

    estado->menu = gtk_menu_new();
    // A new widget starts with a floating reference. Sinking it makes the state a real owner,
    // matching the unref in its destructor.
    g_object_ref_sink(estado->menu);
    std::map<std::string, GtkWidget*, std::less<>> entradas;
    GtkWidget* entrada_do_clique = nullptr;
    for (const EntradaMenu& entrada : descricao.entradas) {
        GtkWidget* item = gtk_menu_item_new_with_label(entrada.texto.c_str());
        if (item == nullptr) {
            return Falha{"entrada do menu: " + entrada.id};
        }
        gtk_widget_set_sensitive(item, entrada.ativa ? TRUE : FALSE);
        // The item owns this copy of the id, freed along with it, so the handler does not depend
        // on the description outliving the call.
        g_object_set_data_full(G_OBJECT(item), "ravoqt-id", g_strdup(entrada.id.c_str()), g_free);
        // The handler holds the tray state weakly: a choice after the tray is gone does nothing.
        auto* fraco = new std::weak_ptr<Estado>(estado);  // NOLINT: freed with the signal
        // A strong pointer here would close a cycle (state, menu, item, signal, state) and nothing
        // would be freed. The heap copy of the weak pointer is deleted by the closure's destroy
        // function.
        g_signal_connect_data(
            item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer dados) {
                // The locked pointer also keeps the state alive while the callback runs.
                auto estado = static_cast<std::weak_ptr<Estado>*>(dados)->lock();
                if (!estado || !estado->ao_menu) {
                    return;
                }
                const char* id =
                    static_cast<const char*>(g_object_get_data(G_OBJECT(item), "ravoqt-id"));
                estado->ao_menu(id != nullptr ? id : "");
            }),
            fraco,
            [](gpointer dados, GClosure* /*fecho*/) {
                delete static_cast<std::weak_ptr<Estado>*>(dados);  // NOLINT
            },
            GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(estado->menu), item);
        // These are plain pointers, valid as long as the state holds the menu. With a repeated id
        // the map keeps the first item, though the menu shows both.
        entradas.emplace(entrada.id, item);
        if (entrada.id == descricao.entrada_do_clique) {
            entrada_do_clique = item;
        }
    }
    gtk_widget_show_all(estado->menu);

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    estado->indicador = app_indicator_new_with_path(descricao.id.c_str(), nome_imagem,
                                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                    pasta_imagem.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (estado->indicador == nullptr) {
        return Falha{"o indicador da bandeja não foi criado"};
    }
    app_indicator_set_title(estado->indicador, descricao.dica.c_str());
    app_indicator_set_menu(estado->indicador, GTK_MENU(estado->menu));
    if (entrada_do_clique != nullptr) {
        // The one click an indicator passes on (middle click, or a host's secondary activation)
        // counts as a click on the icon.
        app_indicator_set_secondary_activate_target(estado->indicador, entrada_do_clique);
    }
    // A new indicator is passive, that is hidden, so it is activated last, with its title and menu
    // in place.
    app_indicator_set_status(estado->indicador, APP_INDICATOR_STATUS_ACTIVE);

    // All three members change under one lock, so another thread sees either no icon or a complete
    // one. A failure above leaves them untouched, and creation can be tried again.
    const std::lock_guard trava(trinco_);
    id_icone_ = descricao.id;
    entradas_ = std::move(entradas);
    estado_ = std::move(estado);
    return {};
}

bool BandejaIndicador::existe_icone(const std::string& id_icone) {
    const std::lock_guard trava(trinco_);
    return estado_ && id_icone == id_icone_;
}

Resultado<> BandejaIndicador::mudar_dica(const std::string& id_icone, const std::string& dica) {
    std::shared_ptr<Estado> estado;
    {
        const std::lock_guard trava(trinco_);
        if (!estado_ || id_icone != id_icone_) {
            return Falha{"não há ícone " + id_icone};
        }
        estado = estado_;
    }
    // Success means the change was queued, not yet shown. The text is copied into the task because
    // the caller's string may be gone by then.
    agendar_no_ciclo([estado, dica] { app_indicator_set_title(estado->indicador, dica.c_str()); });
    return {};
}

Resultado<> BandejaIndicador::mudar_texto(const std::string& id_entrada, const std::string& texto) {
    return na_entrada(id_entrada, [texto](GtkWidget* item) {
        gtk_menu_item_set_label(GTK_MENU_ITEM(item), texto.c_str());
    });
}

Resultado<> BandejaIndicador::ativar(const std::string& id_entrada, bool ativa) {
    return na_entrada(id_entrada, [ativa](GtkWidget* item) {
        gtk_widget_set_sensitive(item, ativa ? TRUE : FALSE);
    });
}

// An unknown id fails at once on the calling thread; a known one queues the change. Entries and
// state are published together, so a found item comes with a non-null state.
Resultado<> BandejaIndicador::na_entrada(const std::string& id_entrada,
                                         std::function<void(GtkWidget*)> mudar) {
    GtkWidget* item = nullptr;
    std::shared_ptr<Estado> estado;
    {
        const std::lock_guard trava(trinco_);
        const auto it = entradas_.find(id_entrada);
        if (it == entradas_.end()) {
            return Falha{"não há entrada " + id_entrada};
        }
        item = it->second;
        estado = estado_;
    }
    // The state keeps the menu, and with it the item, alive until the change is applied.
    agendar_no_ciclo([estado, item, mudar = std::move(mudar)] { mudar(item); });
    return {};
}

}  // namespace ravoqt
