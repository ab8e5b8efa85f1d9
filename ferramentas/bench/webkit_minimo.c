/* The floor of the footprint benchmark: a bare WebKitGTK 4.1 window showing an empty page, with
 * the same toolkit and engine the app uses and nothing of its own. Built by memoria.sh in the
 * run that measures it. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 1100, 680);
    GtkWidget* vista = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(janela), vista);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(vista), "<!doctype html><title>minimo</title>", NULL);
    g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(janela);
    gtk_main();
    return 0;
}
