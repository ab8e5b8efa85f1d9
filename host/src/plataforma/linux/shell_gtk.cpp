/*
 * Builds the GTK window around one WebKit view and runs the main loop that drives both.
 * `construir` prepares the web context, the bridge script and the view before it asks for the
 * page; requests from the page then go through `ao_pedido` to the web server member, and events go
 * back as scripts run in the view. `emitir` and `sair` may be called from other threads, since
 * they move their work to the main loop. `construir` comes before `correr`, which blocks until
 * `sair`.
 */
#include "plataforma/linux/shell_gtk.hpp"

#include <utility>

#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "plataforma/linux/idioma.hpp"
#include "plataforma/linux/navegacao_gtk.hpp"
#include "plataforma/linux/pedidos_gtk.hpp"
#include "plataforma/linux/recarga_gtk.hpp"
#include "plataforma/linux/sonda.hpp"
#include "plataforma/linux/sonda_gtk.hpp"

namespace ravoqt {

ShellGtk::ShellGtk(Estado& estado)
    : servidor_(estado, *this, origens_gtk, ficheiro_da_pagina, lancar_fio_solto()),
      ciclo_(g_main_loop_new(nullptr, FALSE)) {
    sondar_respostas(servidor_);
}

ShellGtk::~ShellGtk() {
    // The release helper holds plain pointers to the window and the view, so it goes before the
    // window that owns them.
    libertacao_.reset();
    janela_.reset();
    if (ciclo_ != nullptr) g_main_loop_unref(ciclo_);
}

std::optional<std::string> ShellGtk::construir(const DefinicoesJanela& definicoes) {
    if (recursos_embutidos().empty()) return "a página não foi incluída no programa";
    rotulo_ = std::string(definicoes.rotulo);

    WebKitWebContext* contexto = webkit_web_context_get_default();
    const std::string idioma = idioma_preferido();
    // WebKit expects a list of strings ended by a null pointer.
    const char* idiomas[] = {idioma.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(contexto, idiomas);
    registar_esquemas(contexto, ao_pedido, this);
    usar_extensao_web(contexto);

    const auto ponte = script_ponte();
    if (!ponte) return "o script da ponte não foi incluído no programa";
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(ponte->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(conteudo, script);
    webkit_user_script_unref(script);

    // The context and the content manager can only be given to a view while it is constructed,
    // hence g_object_new with both properties. The view keeps its own reference to the manager, so
    // ours is dropped next.
    vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                          "user-content-manager", conteudo, nullptr));
    g_object_unref(conteudo);
    marcar_etapa("vista");
    WebKitSettings* ajustes = webkit_web_view_get_settings(vista_);
    webkit_settings_set_enable_back_forward_navigation_gestures(ajustes, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
    g_signal_connect(vista_, "load-changed", G_CALLBACK(ao_carregar), this);
    limitar_navegacao(vista_, servidor_);
    recarregar_ao_cair(vista_);

    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(janela), std::string(definicoes.titulo).c_str());
    gtk_window_set_default_size(GTK_WINDOW(janela), definicoes.largura, definicoes.altura);
    GdkGeometry geometria{};
    geometria.min_width = definicoes.largura_minima;
    geometria.min_height = definicoes.altura_minima;
    // Only the minimum size is marked as set; GTK ignores the other fields of the geometry.
    gtk_window_set_geometry_hints(GTK_WINDOW(janela), nullptr, &geometria, GDK_HINT_MIN_SIZE);
    if (definicoes.centrada) gtk_window_set_position(GTK_WINDOW(janela), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(janela), GTK_WIDGET(vista_));
    // gtk_widget_show does not reach children, so the view is shown now and showing the window
    // later is enough to reveal it.
    gtk_widget_show(GTK_WIDGET(vista_));
    janela_ = std::make_unique<JanelaGtk>(janela);
    libertacao_ = std::make_unique<LibertacaoGtk>(janela, vista_);
    janela_->ao_esconder([this] {
        // The pointer is already null if the window hides while it is being destroyed, because the
        // destructor resets the helper first.
        if (libertacao_) libertacao_->agendar();
    });

    // The desktop tests run script in the page through the probe (test builds only).
    sondar_scripts(vista_);
    const std::string endereco =
        std::string(origens_gtk.pagina) + "/" + std::string(definicoes.pagina);
    webkit_web_view_load_uri(vista_, endereco.c_str());
    marcar_etapa("pedida");
    if (definicoes.visivel) {
        gtk_widget_show(janela);
    } else {
        // After the load, so that the frames drawn off screen do not slow the start itself.
        aquecer_ao_carregar_ = true;
    }
    return std::nullopt;
}

int ShellGtk::correr() {
    marcar_etapa("ciclo");
    // Quitting a loop that is not yet running has no effect, so a `sair` that came before this
    // call is remembered in the flag and the loop is not entered.
    if (!a_sair_) g_main_loop_run(ciclo_);
    return codigo_saida_;
}

Janela* ShellGtk::janela(std::string_view rotulo) {
    // Also null before `construir` has made the window, whatever the label.
    return rotulo == rotulo_ ? janela_.get() : nullptr;
}

void ShellGtk::emitir(std::string_view evento, std::string payload_json) {
    // The task owns copies of the name and the payload, because it may run after the caller's text
    // is gone.
    auto tarefa = [this, evento = std::string(evento), payload = std::move(payload_json)] {
        if (auto* sonda = Sonda::ativa()) sonda->registar("evento", {evento, payload});
        // An event sent before the view exists is dropped, not kept for later; the probe has
        // recorded it by then.
        if (vista_ == nullptr) return;
        const std::string script = script_entrega(evento, payload);
        webkit_web_view_evaluate_javascript(vista_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    };
    // On the main loop the script is handed over at once; from elsewhere it is queued, so this
    // call returns before delivery.
    if (no_ciclo_principal()) {
        tarefa();
    } else {
        no_ciclo(std::move(tarefa));
    }
}

void ShellGtk::no_ciclo(std::function<void()> tarefa) { agendar_no_ciclo(std::move(tarefa)); }

void ShellGtk::sair(int codigo) {
    // The code and the flag are written on the main loop, where `correr` reads them, so they need
    // no lock. If `sair` is called more than once before the loop ends, the last code to run wins.
    auto tarefa = [this, codigo] {
        codigo_saida_ = codigo;
        a_sair_ = true;
        g_main_loop_quit(ciclo_);
    };
    if (no_ciclo_principal()) {
        tarefa();
    } else {
        no_ciclo(std::move(tarefa));
    }
}

void ShellGtk::ao_pedido(WebKitURISchemeRequest* pedido, gpointer dados) {
    auto* self = static_cast<ShellGtk*>(dados);
    atender_pedido(pedido, self->servidor_, self->vista_);
}

void ShellGtk::ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados) {
    // This also comes after a reload, so the steps below can run several times in the life of the
    // window, except the warm-up, whose flag is cleared at the first finished load even if the
    // window is already visible.
    if (evento != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<ShellGtk*>(dados);
    // Once, and only while nothing has shown the window yet.
    if (std::exchange(self->aquecer_ao_carregar_, false) && self->janela_ &&
        !gtk_widget_get_visible(GTK_WIDGET(self->janela_->gtk()))) {
        self->janela_->aquecer_fora_do_ecra();
    }
    if (auto* sonda = Sonda::ativa()) {
        const char* uri = webkit_web_view_get_uri(vista);
        sonda->registar("carregada", {uri != nullptr ? uri : ""});
    }
    if (self->janela_) self->janela_->desenhar_ensaio(vista);
}

}  // namespace ravoqt
