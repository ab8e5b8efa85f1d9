#include "plataforma/linux/shell_gtk.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <utility>

#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "plataforma/linux/idioma.hpp"
#include "plataforma/linux/sonda.hpp"
#include "ravoqt_ganchos.hpp"

namespace ravoqt {
namespace {

// WebKitGTK serves custom schemes: the page under ravoqt://localhost/, the channel under
// ipc://localhost/.
constexpr OrigensWeb origens_gtk{"ravoqt://localhost", "ipc://localhost/"};

// A response whose body is `corpo`, taken over without a copy, with every header of `web`.
WebKitURISchemeResponse* resposta(RespostaWeb web) {
    auto dono = std::make_unique<std::string>(std::move(web.corpo));
    const auto tamanho = static_cast<gint64>(dono->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        dono->data(), dono->size(),
        [](gpointer dados) { delete static_cast<std::string*>(dados); },  // NOLINT
        dono.get());
    dono.release();  // NOLINT(bugprone-unused-return-value): owned by the GBytes
    GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(fluxo, tamanho);
    g_object_unref(fluxo);
    const std::string razao(razao_estado(web.estado));
    webkit_uri_scheme_response_set_status(r, static_cast<guint>(web.estado), razao.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [nome, valor] : web.cabecalhos) {
        // WebKitGTK's set_content_type alone does not reach fetch(): send the header too.
        if (nome == "Content-Type") webkit_uri_scheme_response_set_content_type(r, valor.c_str());
        soup_message_headers_replace(h, nome.c_str(), valor.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(r, h);  // takes the headers
    return r;
}

// The request's body, read up to one byte past the channel's limit (enough to refuse it).
std::string ler_corpo(WebKitURISchemeRequest* pedido) {
    std::string corpo;
    GInputStream* fluxo = webkit_uri_scheme_request_get_http_body(pedido);
    if (fluxo == nullptr) return corpo;
    char bloco[65536];
    while (corpo.size() <= maximo_corpo_ipc) {
        gsize lidos = 0;
        if (!g_input_stream_read_all(fluxo, bloco, sizeof bloco, &lidos, nullptr, nullptr)) break;
        corpo.append(bloco, lidos);
        if (lidos < sizeof bloco) break;
    }
    g_object_unref(fluxo);
    return corpo;
}

}  // namespace

// ---- JanelaGtk ----

JanelaGtk::JanelaGtk(ShellGtk& shell, GtkWidget* janela) : shell_(shell), janela_(janela) {
    g_signal_connect(janela_, "delete-event", G_CALLBACK(ao_fechar), this);
}

void JanelaGtk::no_ciclo(std::function<void()> tarefa) {
    if (no_ciclo_principal()) {
        tarefa();
    } else {
        shell_.no_ciclo(std::move(tarefa));
    }
}

JanelaGtk::~JanelaGtk() {
    if (prazo_aquecimento_ != 0) g_source_remove(prazo_aquecimento_);
}

void JanelaGtk::aquecer_fora_do_ecra() {
    gtk_widget_realize(janela_);
    GdkWindow* gdk = gtk_widget_get_window(janela_);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
    gdk_window_set_override_redirect(gdk, TRUE);
    gint largura = 0;
    gint altura = 0;
    gtk_window_get_size(GTK_WINDOW(janela_), &largura, &altura);
    // Left of and above the virtual screen's origin: no monitor reaches there.
    gtk_window_move(GTK_WINDOW(janela_), -largura - 1000, -altura - 1000);
    aquecendo_ = true;
    if (auto* sonda = Sonda::ativa()) sonda->registar("aquecimento", {"inicio"});
    gtk_widget_show(janela_);
    prazo_aquecimento_ = g_timeout_add_seconds(
        20,
        [](gpointer dados) -> gboolean {
            auto* self = static_cast<JanelaGtk*>(dados);
            self->prazo_aquecimento_ = 0;
            self->fim_do_aquecimento();
            return G_SOURCE_REMOVE;
        },
        this);
}

void JanelaGtk::fim_do_aquecimento() {
    if (!aquecendo_) return;
    aquecendo_ = false;
    if (prazo_aquecimento_ != 0) {
        g_source_remove(prazo_aquecimento_);
        prazo_aquecimento_ = 0;
    }
    gtk_widget_hide(janela_);
    GdkWindow* gdk = gtk_widget_get_window(janela_);
    if (gdk != nullptr) gdk_window_set_override_redirect(gdk, FALSE);
    // Where a first show would have put it: centred on the primary monitor's work area.
    GdkDisplay* ecra = gtk_widget_get_display(janela_);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(ecra);
    if (monitor == nullptr && gdk_display_get_n_monitors(ecra) > 0) {
        monitor = gdk_display_get_monitor(ecra, 0);
    }
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        gint largura = 0;
        gint altura = 0;
        gtk_window_get_size(GTK_WINDOW(janela_), &largura, &altura);
        gtk_window_move(GTK_WINDOW(janela_), area.x + std::max(0, (area.width - largura) / 2),
                        area.y + std::max(0, (area.height - altura) / 2));
    }
    if (auto* sonda = Sonda::ativa()) sonda->registar("aquecimento", {"fim"});
}

void JanelaGtk::mostrar() {
    no_ciclo([this] {
        fim_do_aquecimento();
        gtk_widget_show(janela_);
    });
}

void JanelaGtk::restaurar() {
    no_ciclo([this] {
        fim_do_aquecimento();
        gtk_window_deiconify(GTK_WINDOW(janela_));
    });
}

void JanelaGtk::focar() {
    no_ciclo([this] {
        fim_do_aquecimento();
        auto* janela = GTK_WINDOW(janela_);
        if (!id_arranque_.empty()) {
            // The later start's id carries the time of the user's action, which is what lets a
            // window manager with focus-stealing prevention hand us the foreground.
            const std::string id = std::exchange(id_arranque_, {});
            gtk_window_set_startup_id(janela, id.c_str());
            gdk_notify_startup_complete_with_id(id.c_str());
        }
        guint32 instante = GDK_CURRENT_TIME;
        GdkWindow* gdk = gtk_widget_get_window(janela_);
        if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) instante = gdk_x11_get_server_time(gdk);
        gtk_window_present_with_time(janela, instante);
    });
}

void JanelaGtk::esconder() {
    no_ciclo([this] {
        fim_do_aquecimento();
        gtk_widget_hide(janela_);
    });
}

void JanelaGtk::ao_pedir_fecho(std::function<bool()> tratador) {
    no_ciclo([this, tratador = std::move(tratador)]() mutable {
        tratador_fecho_ = std::move(tratador);
    });
}

void JanelaGtk::usar_id_arranque(std::string id) {
    no_ciclo([this, id = std::move(id)]() mutable { id_arranque_ = std::move(id); });
}

gboolean JanelaGtk::ao_fechar(GtkWidget* janela, GdkEvent* /*evento*/, gpointer dados) {
    auto* self = static_cast<JanelaGtk*>(dados);
    if (self->tratador_fecho_) return self->tratador_fecho_() ? TRUE : FALSE;
    // Without a handler the window is still never destroyed while the program runs.
    gtk_widget_hide(janela);
    return TRUE;
}

// ---- ShellGtk ----

ShellGtk::ShellGtk(Estado& estado)
    : servidor_(estado, *this, origens_gtk, ficheiro_da_pagina, lancar_fio_solto()),
      ciclo_(g_main_loop_new(nullptr, FALSE)) {
    if (auto* sonda = Sonda::ativa()) {
        servidor_.observar([sonda](std::string_view comando, const RespostaWeb& r) {
            const bool binaria = r.cabecalho("Content-Type") == "application/octet-stream";
            sonda->registar("resposta",
                            {std::string(comando), std::to_string(r.estado),
                             binaria ? "<" + std::to_string(r.corpo.size()) + " bytes>" : r.corpo});
        });
    }
}

ShellGtk::~ShellGtk() {
    janela_.reset();
    if (ciclo_ != nullptr) g_main_loop_unref(ciclo_);
}

std::optional<std::string> ShellGtk::construir(const DefinicoesJanela& definicoes) {
    if (recursos_embutidos().empty()) return "the page is not in the executable";
    rotulo_ = std::string(definicoes.rotulo);

    WebKitWebContext* contexto = webkit_web_context_get_default();
    const std::string idioma = idioma_preferido();
    const char* idiomas[] = {idioma.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(contexto, idiomas);
    webkit_web_context_register_uri_scheme(contexto, "ravoqt", ao_pedido, this, nullptr);
    webkit_web_context_register_uri_scheme(contexto, "ipc", ao_pedido, this, nullptr);
    WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto);
    for (const char* esquema : {"ravoqt", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(seguranca, esquema);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, esquema);
    }

    const auto ponte = script_ponte();
    if (!ponte) return "the bridge script is not in the executable";
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(ponte->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(conteudo, script);
    webkit_user_script_unref(script);

    vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                          "user-content-manager", conteudo, nullptr));
    g_object_unref(conteudo);
    WebKitSettings* ajustes = webkit_web_view_get_settings(vista_);
    webkit_settings_set_enable_back_forward_navigation_gestures(ajustes, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
    g_signal_connect(vista_, "load-changed", G_CALLBACK(ao_carregar), this);
    g_signal_connect(vista_, "decide-policy", G_CALLBACK(ao_decidir), this);
    g_signal_connect(vista_, "context-menu", G_CALLBACK(ao_menu), this);
    g_signal_connect(vista_, "web-process-terminated", G_CALLBACK(ao_cair), this);

    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(janela), std::string(definicoes.titulo).c_str());
    gtk_window_set_default_size(GTK_WINDOW(janela), definicoes.largura, definicoes.altura);
    GdkGeometry geometria{};
    geometria.min_width = definicoes.largura_minima;
    geometria.min_height = definicoes.altura_minima;
    gtk_window_set_geometry_hints(GTK_WINDOW(janela), nullptr, &geometria, GDK_HINT_MIN_SIZE);
    if (definicoes.centrada) gtk_window_set_position(GTK_WINDOW(janela), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(janela), GTK_WIDGET(vista_));
    gtk_widget_show(GTK_WIDGET(vista_));
    janela_ = std::make_unique<JanelaGtk>(*this, janela);

    // The desktop tests run script in the page through the probe (test builds only).
    if (RAVOQT_GANCHOS_TESTE && Sonda::ativa() != nullptr) {
        g_unix_signal_add(SIGUSR1, ao_sinal_sonda, this);
    }
    const std::string endereco =
        std::string(origens_gtk.pagina) + "/" + std::string(definicoes.pagina);
    webkit_web_view_load_uri(vista_, endereco.c_str());
    if (definicoes.visivel) {
        gtk_widget_show(janela);
    } else {
        // After the load, so that the frames drawn off screen do not slow the start itself.
        aquecer_ao_carregar_ = true;
    }
    return std::nullopt;
}

int ShellGtk::correr() {
    if (!a_sair_) g_main_loop_run(ciclo_);
    return codigo_saida_;
}

Janela* ShellGtk::janela(std::string_view rotulo) {
    return rotulo == rotulo_ ? janela_.get() : nullptr;
}

void ShellGtk::emitir(std::string_view evento, std::string payload_json) {
    auto tarefa = [this, evento = std::string(evento), payload = std::move(payload_json)] {
        if (auto* sonda = Sonda::ativa()) sonda->registar("evento", {evento, payload});
        if (vista_ == nullptr) return;
        const std::string script = script_entrega(evento, payload);
        webkit_web_view_evaluate_javascript(vista_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    };
    if (no_ciclo_principal()) {
        tarefa();
    } else {
        no_ciclo(std::move(tarefa));
    }
}

void ShellGtk::no_ciclo(std::function<void()> tarefa) { agendar_no_ciclo(std::move(tarefa)); }

void ShellGtk::sair(int codigo) {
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
    static_cast<ShellGtk*>(dados)->atender(pedido);
}

void ShellGtk::atender(WebKitURISchemeRequest* pedido) {
    PedidoWeb web;
    const char* metodo = webkit_uri_scheme_request_get_http_method(pedido);
    if (metodo != nullptr) web.metodo = metodo;
    web.endereco = webkit_uri_scheme_request_get_uri(pedido);
    if (servidor_.e_do_canal(web.endereco)) {
        web.corpo = ler_corpo(pedido);
        const char* documento = vista_ != nullptr ? webkit_web_view_get_uri(vista_) : nullptr;
        if (webkit_uri_scheme_request_get_web_view(pedido) == vista_ && documento != nullptr) {
            web.documento = documento;
        }
    }
    g_object_ref(pedido);
    servidor_.atender(std::move(web), [pedido](RespostaWeb r) {
        WebKitURISchemeResponse* resposta_gtk = resposta(std::move(r));
        webkit_uri_scheme_request_finish_with_response(pedido, resposta_gtk);
        g_object_unref(resposta_gtk);
        g_object_unref(pedido);
    });
}

void ShellGtk::ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados) {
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
    if (!self->janela_ || !self->janela_->aquecendo()) return;
    // Once the page is up (its effects run after its first frames), it draws a sample grid: its
    // first grid costs the engine more than the waiting screen did. A later animation frame
    // runs once the one before has been drawn.
    constexpr std::string_view ensaio =
        "const quadro = () => new Promise((r) => requestAnimationFrame(() => r()));\n"
        "await quadro(); await quadro();\n"
        "window.__RAVOQT__?.receber?.('ravoqt:aquecer', null);\n"
        "await quadro(); await quadro(); await quadro();";
    webkit_web_view_call_async_javascript_function(
        vista, ensaio.data(), static_cast<gssize>(ensaio.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* fonte, GAsyncResult* resultado, gpointer dados) {
            GError* erro = nullptr;
            JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(fonte), resultado, &erro);
            g_clear_error(&erro);
            if (valor != nullptr) g_object_unref(valor);
            auto* self = static_cast<ShellGtk*>(dados);
            if (self->janela_) self->janela_->fim_do_aquecimento();
        },
        self);
}

gboolean ShellGtk::ao_decidir(WebKitWebView* /*vista*/, WebKitPolicyDecision* decisao,
                              WebKitPolicyDecisionType tipo, gpointer dados) {
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* navegacao = WEBKIT_NAVIGATION_POLICY_DECISION(decisao);
    WebKitNavigationAction* acao =
        webkit_navigation_policy_decision_get_navigation_action(navegacao);
    WebKitURIRequest* pedido = webkit_navigation_action_get_request(acao);
    const std::string_view uri = webkit_uri_request_get_uri(pedido);
    auto* self = static_cast<ShellGtk*>(dados);
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->servidor_.e_da_pagina(uri)) {
        return FALSE;
    }
    // The window shows our page only. A link the user follows to the web opens in the browser.
    webkit_policy_decision_ignore(decisao);
    if (webkit_navigation_action_is_user_gesture(acao) &&
        (uri.starts_with("https://") || uri.starts_with("http://"))) {
        GtkWindow* janela = self->janela_ ? self->janela_->gtk() : nullptr;
        gtk_show_uri_on_window(janela, std::string(uri).c_str(), GDK_CURRENT_TIME, nullptr);
    }
    return TRUE;
}

gboolean ShellGtk::ao_menu(WebKitWebView* /*vista*/, WebKitContextMenu* /*menu*/,
                           GdkEvent* /*evento*/, WebKitHitTestResult* alvo, gpointer /*dados*/) {
    // Browser entries (reload, back, open link) make no sense in an app window; cut, copy and
    // paste in text fields stay.
    return webkit_hit_test_result_context_is_editable(alvo) ? FALSE : TRUE;
}

void ShellGtk::ao_cair(WebKitWebView* vista, WebKitWebProcessTerminationReason /*razao*/,
                       gpointer /*dados*/) {
    // The page lives in another process; when it dies, start it again rather than leave a blank
    // window (the pending entry, if any, is asked for again by the page). A page that keeps dying
    // is not restarted in a loop: at most once every ten seconds.
    static gint64 ultima = 0;
    const gint64 agora = g_get_monotonic_time();
    if (ultima != 0 && agora - ultima < gint64{10} * G_USEC_PER_SEC) return;
    ultima = agora;
    webkit_web_view_reload(vista);
}

gboolean ShellGtk::ao_sinal_sonda(gpointer dados) {
#if RAVOQT_GANCHOS_TESTE
    auto* self = static_cast<ShellGtk*>(dados);
    auto* sonda = Sonda::ativa();
    if (sonda == nullptr || self->vista_ == nullptr) return G_SOURCE_CONTINUE;
    std::ifstream entrada(sonda->ficheiro().string() + ".js", std::ios::binary);
    const std::string corpo((std::istreambuf_iterator<char>(entrada)),
                            std::istreambuf_iterator<char>());
    webkit_web_view_call_async_javascript_function(
        self->vista_, corpo.c_str(), static_cast<gssize>(corpo.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* fonte, GAsyncResult* resultado, gpointer /*dados*/) {
            auto* sonda = Sonda::ativa();
            GError* erro = nullptr;
            JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(fonte), resultado, &erro);
            if (valor == nullptr) {
                sonda->registar("erro", {erro != nullptr ? erro->message : "?"});
                g_clear_error(&erro);
                return;
            }
            char* json = jsc_value_to_json(valor, 0);
            sonda->registar("resultado", {json != nullptr ? json : "undefined"});
            g_free(json);
            g_object_unref(valor);
        },
        nullptr);
#else
    (void)dados;
#endif
    return G_SOURCE_CONTINUE;
}

}  // namespace ravoqt
