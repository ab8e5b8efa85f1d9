#include "plataforma/linux/servicos_x11.hpp"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <string_view>

#include "atalho.hpp"
#include "captura.hpp"
#include "listagem.hpp"
#include "log.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "ravoqt_ganchos.hpp"

namespace ravoqt {

namespace {

// The application's icon, drawn for the window and the tray when nothing else set one.
constexpr std::string_view icone_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 32 32">)svg"
    R"svg(<rect x="0.5" y="0.5" width="31" height="31" rx="6.4" fill="#FFFFFF" )svg"
    R"svg(stroke="#D9D3C7"/><g transform="scale(2)"><path d="M6.5 10.5V5a1.5 1.5 0 0 1 )svg"
    R"svg(3 0v7a3 3 0 0 1-6 0V5.5a4.5 4.5 0 0 1 9 0V11" fill="none" stroke="#1C1A17" )svg"
    R"svg(stroke-width="0.75" stroke-linecap="round" stroke-linejoin="round"/></g></svg>)svg";

}  // namespace

void garantir_icone_da_aplicacao() {
    if (GList* icones = gtk_window_get_default_icon_list()) {
        g_list_free(icones);
        return;
    }
    GdkPixbufLoader* leitor = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (leitor == nullptr) {
        return;
    }
    if (gdk_pixbuf_loader_write(leitor, reinterpret_cast<const guchar*>(icone_svg.data()),
                                icone_svg.size(), nullptr) != 0 &&
        gdk_pixbuf_loader_close(leitor, nullptr) != 0) {
        if (GdkPixbuf* imagem = gdk_pixbuf_loader_get_pixbuf(leitor)) {
            gtk_window_set_default_icon(imagem);
        }
    } else {
        gdk_pixbuf_loader_close(leitor, nullptr);
    }
    g_object_unref(leitor);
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
    atalhos_.ao_evento(
        [this](const Acorde& acorde, EstadoTecla estado) { ao_atalho(app_, acorde, estado); });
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
