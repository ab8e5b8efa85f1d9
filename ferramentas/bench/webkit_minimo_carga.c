/* The floor of the start benchmark: a bare WebKitGTK 4.1 window, hidden as the app's is when it
 * starts in the background, loading an empty page with the same toolkit and engine and nothing
 * of its own. It prints the time its page finished loading (milliseconds since 1970 UTC) and
 * ends. Built by arranque.sh in the run that measures it. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static void ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados) {
    (void)vista;
    (void)dados;
    if (evento != WEBKIT_LOAD_FINISHED) return;
    printf("%lld\n", (long long)(g_get_real_time() / 1000));
    fflush(stdout);
    exit(0);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 1100, 680);
    GtkWidget* vista = webkit_web_view_new();
    g_signal_connect(vista, "load-changed", G_CALLBACK(ao_carregar), NULL);
    gtk_container_add(GTK_CONTAINER(janela), vista);
    gtk_widget_show(vista);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(vista), "<!doctype html><title>minimo</title>", NULL);
    gtk_main();
    return 0;
}
