/* A page benchmark inside WebKitGTK 4.1, the engine of the Linux app, with nothing of the app
 * around it: a window that loads the HTML file given as its argument and waits for the page to
 * post one message to the "resultado" handler (window.webkit.messageHandlers.resultado). The
 * message's text goes to standard output and the program ends with status 0; a page that
 * fails to load, a web process that dies, or no message within the time limit (second
 * argument, in seconds; 600 by default) end it with status 1. Built by texto.bench.ts. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static int estado = 1;

static void ao_resultado(WebKitUserContentManager* conteudo, WebKitJavascriptResult* resultado,
                         gpointer dados) {
    (void)conteudo;
    (void)dados;
    JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
    char* texto = jsc_value_to_string(valor);
    printf("%s\n", texto);
    fflush(stdout);
    g_free(texto);
    estado = 0;
    gtk_main_quit();
}

static gboolean ao_falhar_carga(WebKitWebView* vista, WebKitLoadEvent evento, const char* uri,
                                GError* erro, gpointer dados) {
    (void)vista;
    (void)evento;
    (void)dados;
    fprintf(stderr, "webkit-pagina: %s did not load: %s\n", uri, erro->message);
    gtk_main_quit();
    return TRUE;
}

static void ao_cair(WebKitWebView* vista, WebKitWebProcessTerminationReason razao, gpointer dados) {
    (void)vista;
    (void)dados;
    fprintf(stderr, "webkit-pagina: the web process ended (reason %d)\n", (int)razao);
    gtk_main_quit();
}

static gboolean ao_esgotar(gpointer dados) {
    (void)dados;
    fprintf(stderr, "webkit-pagina: no result within the time limit\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PAGE.html [SECONDS]\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    GFile* ficheiro = g_file_new_for_commandline_arg(argv[1]);
    char* uri = g_file_get_uri(ficheiro);
    g_object_unref(ficheiro);

    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    g_signal_connect(conteudo, "script-message-received::resultado", G_CALLBACK(ao_resultado),
                     NULL);
    webkit_user_content_manager_register_script_message_handler(conteudo, "resultado");
    GtkWidget* vista =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", conteudo, NULL));
    g_object_unref(conteudo);
    g_signal_connect(vista, "load-failed", G_CALLBACK(ao_falhar_carga), NULL);
    g_signal_connect(vista, "web-process-terminated", G_CALLBACK(ao_cair), NULL);

    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 800, 600);
    gtk_container_add(GTK_CONTAINER(janela), vista);
    g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(janela);
    g_timeout_add_seconds(argc > 2 ? (guint)atoi(argv[2]) : 600, ao_esgotar, NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), uri);
    g_free(uri);
    gtk_main();
    return estado;
}
