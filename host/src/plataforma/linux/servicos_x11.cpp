#include "plataforma/linux/servicos_x11.hpp"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <string_view>

#include "atalho.hpp"
#include "captura.hpp"
#include "listagem.hpp"
#include "log.hpp"
#include "plataforma/linux/aviso_captura.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "ravoqt_ganchos.hpp"

namespace ravoqt {

namespace {

// The application's icon, drawn for the window and the tray when nothing else set one: a white
// tile with a paper clip, 64 × 64. Drawn with cairo, which GTK has loaded already; reading it
// from SVG would load the SVG renderer (some 6 MiB resident) for this one image.
GdkPixbuf* desenhar_icone() {
    constexpr int lado = 64;
    cairo_surface_t* superficie = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, lado, lado);
    cairo_t* cr = cairo_create(superficie);
    const auto cor = [cr](unsigned rgb) {
        cairo_set_source_rgb(cr, ((rgb >> 16U) & 0xFFU) / 255.0, ((rgb >> 8U) & 0xFFU) / 255.0,
                             (rgb & 0xFFU) / 255.0);
    };
    constexpr double pi = G_PI;
    // The tile: 1 px in from the edges, corners of radius 12.8, a 2 px light border.
    constexpr double x0 = 1;
    constexpr double x1 = lado - 1;
    constexpr double raio = 12.8;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - raio, x0 + raio, raio, -pi / 2, 0);
    cairo_arc(cr, x1 - raio, x1 - raio, raio, 0, pi / 2);
    cairo_arc(cr, x0 + raio, x1 - raio, raio, pi / 2, pi);
    cairo_arc(cr, x0 + raio, x0 + raio, raio, pi, 3 * pi / 2);
    cairo_close_path(cr);
    cor(0xFFFFFF);
    cairo_fill_preserve(cr);
    cor(0xD9D3C7);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The clip, on a grid of 16 (a quarter of the tile's side): three half circles joined by
    // straight strokes, from the inner end to the outer one.
    cairo_scale(cr, 4, 4);
    cairo_move_to(cr, 6.5, 10.5);
    cairo_line_to(cr, 6.5, 5);
    cairo_arc(cr, 8, 5, 1.5, pi, 2 * pi);
    cairo_line_to(cr, 9.5, 12);
    cairo_arc(cr, 6.5, 12, 3, 0, pi);
    cairo_line_to(cr, 3.5, 5.5);
    cairo_arc(cr, 8, 5.5, 4.5, pi, 2 * pi);
    cairo_line_to(cr, 12.5, 11);
    cor(0x1C1A17);
    cairo_set_line_width(cr, 0.75);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_destroy(cr);
    GdkPixbuf* imagem = gdk_pixbuf_get_from_surface(superficie, 0, 0, lado, lado);
    cairo_surface_destroy(superficie);
    return imagem;
}

}  // namespace

void garantir_icone_da_aplicacao() {
    if (GList* icones = gtk_window_get_default_icon_list()) {
        g_list_free(icones);
        return;
    }
    if (GdkPixbuf* imagem = desenhar_icone()) {
        gtk_window_set_default_icon(imagem);
        g_object_unref(imagem);
    }
}

namespace {

std::optional<std::chrono::milliseconds> vigia_de_teste() {
#if RAVOQT_GANCHOS_TESTE
    const char* valor = std::getenv("RAVOQT_TESTE_VIGIA_MS");  // NOLINT(concurrency-mt-unsafe)
    if (valor == nullptr || *valor == '\0') {
        return std::nullopt;
    }
    char* fim = nullptr;
    const long ms = std::strtol(valor, &fim, 10);  // NOLINT(google-runtime-int)
    if (*fim != '\0' || ms <= 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(ms);
#else
    return std::nullopt;  // compiled out of a build without the test hooks
#endif
}

}  // namespace

RelogioX11::RelogioX11() : vigia_(vigia_de_teste()) {}

void RelogioX11::dormir(std::chrono::milliseconds duracao) {
    if (vigia_ && duracao == pausa_vigia_win_z) {
        duracao = *vigia_;
    }
    relogio_do_sistema().dormir(duracao);
}

std::chrono::system_clock::time_point RelogioX11::agora() { return relogio_do_sistema().agora(); }

ServicosX11::ServicosX11(Estado& estado, Shell& shell, GtkWindow* janela, Integracao& integracao,
                         const TextosBandeja& textos)
    : janela_(janela),
      atalhos_(gtk_widget_get_display(GTK_WIDGET(janela))),
      clipboard_(gtk_widget_get_display(GTK_WIDGET(janela))),
      app_{.estado = estado,
           .shell = shell,
           .atalhos = atalhos_,
           .bandeja = bandeja_,
           .clipboard = clipboard_,
           .teclado = teclado_,
           .integracao = integracao,
           .relogio = relogio_,
           .lancar_fio = lancar_fio_solto(),
           .registar_log = [](std::string_view linha) { escrever_log(linha); },
           .nossa_janela = [this] { return id_da_janela(); },
           .item_de_caminho = [](const std::string& caminho) { return item_de_caminho(caminho); },
           .textos = textos} {
    garantir_icone_da_aplicacao();
    // A hidden window has no X window until it is realised; the capture compares with it.
    gtk_widget_realize(GTK_WIDGET(janela_));
    (void)id_da_janela();
    atalhos_.ao_evento([this](const Acorde& acorde, EstadoTecla estado) {
        // The page hears of the capture at the press, its entry only some 130 ms later: time to
        // have its frames running (a page idle for a while draws its next change a frame late).
        if (estado == EstadoTecla::premida) avisar_captura(app_.shell);
        ao_atalho(app_, acorde, estado);
    });
}

std::optional<std::int64_t> ServicosX11::id_da_janela() {
    if (const std::int64_t id = id_janela_.load(); id != 0) {
        return id;
    }
    const auto id = no_ciclo_e_esperar<std::int64_t>(
        [this]() -> std::int64_t {
            GdkWindow* janela = gtk_widget_get_window(GTK_WIDGET(janela_));
            if (janela == nullptr || !GDK_IS_X11_WINDOW(janela)) {
                return 0;
            }
            return static_cast<std::int64_t>(GDK_WINDOW_XID(janela));
        },
        std::chrono::seconds(1));
    if (!id || *id == 0) {
        return std::nullopt;
    }
    id_janela_.store(*id);
    return *id;
}

}  // namespace ravoqt
