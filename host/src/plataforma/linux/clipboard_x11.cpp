#include "plataforma/linux/clipboard_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <utility>

#include "captura.hpp"
#include "listagem.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "plataforma/linux/ligacao_x11.hpp"
#include "unicode.hpp"

namespace ravoqt {

namespace {

constexpr std::string_view alvo_uris = "text/uri-list";
constexpr std::string_view alvo_gnome = "x-special/gnome-copied-files";
constexpr std::string_view alvo_html = "text/html";

// UTF-16 as UTF-8, whatever arrives: an unpaired surrogate becomes U+FFFD, a last byte without
// its pair too (a NUL there ends the data). Converting through iconv would refuse such data whole,
// and the UTF-16 bytes would then reach the page as text full of NULs.
std::string de_utf16(std::string_view dados, bool little_endian) {
    std::u16string unidades;
    unidades.reserve(dados.size() / 2);
    for (std::size_t i = 0; i + 1 < dados.size(); i += 2) {
        const auto a = static_cast<unsigned char>(dados[i]);
        const auto b = static_cast<unsigned char>(dados[i + 1]);
        unidades.push_back(static_cast<char16_t>(little_endian ? a | (b << 8U) : (a << 8U) | b));
    }
    if (dados.size() % 2 != 0 && dados.back() != '\0') unidades.push_back(u'\uFFFD');
    return utf16_para_utf8(unidades);
}

Window janela_ativa(Display* x, Window raiz) {
    const Atom ativa = XInternAtom(x, "_NET_ACTIVE_WINDOW", True);
    if (ativa == 0) {
        return 0;
    }
    Atom tipo = 0;
    int formato = 0;
    unsigned long quantos = 0;  // NOLINT(google-runtime-int): Xlib's type
    unsigned long resto = 0;    // NOLINT(google-runtime-int)
    unsigned char* valor = nullptr;
    Window janela = 0;
    if (XGetWindowProperty(x, raiz, ativa, 0, 1, False, XA_WINDOW, &tipo, &formato, &quantos,
                           &resto, &valor) == Success &&
        valor != nullptr) {
        if (tipo == XA_WINDOW && formato == 32 && quantos == 1) {
            std::memcpy(&janela, valor, sizeof janela);
        }
    }
    if (valor != nullptr) {
        XFree(valor);
    }
    return janela;
}

bool tem_estado_wm(Display* x, Window janela, Atom estado_wm) {
    Atom tipo = 0;
    int formato = 0;
    unsigned long quantos = 0;  // NOLINT(google-runtime-int)
    unsigned long resto = 0;    // NOLINT(google-runtime-int)
    unsigned char* valor = nullptr;
    const bool tem = XGetWindowProperty(x, janela, estado_wm, 0, 0, False, AnyPropertyType, &tipo,
                                        &formato, &quantos, &resto, &valor) == Success &&
                     tipo != 0;
    if (valor != nullptr) {
        XFree(valor);
    }
    return tem;
}

// Without a window manager that publishes the active window: the application window that holds
// the input focus (the first ancestor with WM_STATE), else its top-level.
Window janela_do_foco(Display* x, Window raiz) {
    Window foco = 0;
    int reversao = 0;
    XGetInputFocus(x, &foco, &reversao);
    if (foco == None || foco == PointerRoot || foco == raiz) {
        return 0;
    }
    const Atom estado_wm = XInternAtom(x, "WM_STATE", True);
    Window atual = foco;
    for (int profundidade = 0; profundidade < 64; ++profundidade) {
        if (estado_wm != 0 && tem_estado_wm(x, atual, estado_wm)) {
            return atual;
        }
        Window raiz_arvore = 0;
        Window pai = 0;
        Window* filhos = nullptr;
        unsigned quantos = 0;
        if (XQueryTree(x, atual, &raiz_arvore, &pai, &filhos, &quantos) == 0) {
            return foco;
        }
        if (filhos != nullptr) {
            XFree(filhos);
        }
        if (pai == raiz || pai == 0) {
            return atual;
        }
        atual = pai;
    }
    return foco;
}

}  // namespace

std::vector<std::string> caminhos_de_uris(std::string_view dados, std::size_t maximo,
                                          bool* cortado) {
    std::vector<std::string> caminhos;
    if (cortado != nullptr) *cortado = false;
    bool primeira = true;
    // Line by line, so that a list of a million paths costs nothing past the ones read.
    for (std::string_view resto = dados; !resto.empty();) {
        const auto fim = resto.find('\n');
        std::string_view linha = resto.substr(0, fim);
        resto.remove_prefix(fim == std::string_view::npos ? resto.size() : fim + 1);
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        if (std::exchange(primeira, false) && (linha == "copy" || linha == "cut")) continue;
        if (linha.empty() || linha.front() == '#') {
            continue;
        }
        if (caminhos.size() >= maximo) {
            if (cortado != nullptr) *cortado = true;
            break;
        }
        const std::string uri(linha);
        gchar* caminho = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (caminho == nullptr) {
            return {};
        }
        caminhos.emplace_back(caminho);
        g_free(caminho);
    }
    return caminhos;
}

std::string html_em_utf8(std::string_view dados) {
    if (dados.size() >= 2) {
        const auto a = static_cast<unsigned char>(dados[0]);
        const auto b = static_cast<unsigned char>(dados[1]);
        if (a == 0xFF && b == 0xFE) return de_utf16(dados.substr(2), true);
        if (a == 0xFE && b == 0xFF) return de_utf16(dados.substr(2), false);
        // Markup starts with ASCII: a NUL in the second byte means UTF-16 without a mark.
        if (a != 0 && b == 0) return de_utf16(dados, true);
    }
    return std::string(dados);
}

struct ClipboardX11::Leitura {
    std::uint32_t sequencia = 0;
    // Set on the main loop when the owner sent more than a capture reads.
    std::atomic<bool> grande_demais{false};
    std::mutex trinco;
    std::condition_variable sinal;
    bool pronta = false;
    ConteudoClipboard conteudo;
    // Touched only on the main loop.
    std::vector<std::string> alvos;
};

namespace {

using Leitura = ClipboardX11::Leitura;

// Each GtkClipboard request carries one reference to its read; GTK always calls back (with
// empty data when the owner gives up or times out), and the callback drops the reference.
using Ref = std::shared_ptr<Leitura>;

bool oferecido(const Leitura& leitura, std::string_view alvo) {
    return std::ranges::find(leitura.alvos, alvo) != leitura.alvos.end();
}

void concluir(const Ref& leitura) {
    {
        const std::lock_guard trava(leitura->trinco);
        leitura->pronta = true;
    }
    leitura->sinal.notify_all();
}

void ler_texto(GtkClipboard* clipboard, Ref leitura) {
    // UTF-8 text is read as bytes and repaired, as the readers do: GTK's own text request gives
    // nothing at all for bytes that are not valid UTF-8, and the capture would then say that
    // nothing was selected.
    for (const char* utf8 : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        if (!oferecido(*leitura, utf8)) continue;
        gtk_clipboard_request_contents(
            clipboard, gdk_atom_intern(utf8, FALSE),
            [](GtkClipboard* /*clipboard*/, GtkSelectionData* dados_selecao, gpointer dados) {
                const std::unique_ptr<Ref> leitura(static_cast<Ref*>(dados));
                const gint tamanho = gtk_selection_data_get_length(dados_selecao);
                if (tamanho >= 0) {
                    const auto* bytes =
                        reinterpret_cast<const char*>(gtk_selection_data_get_data(dados_selecao));
                    (*leitura)->conteudo.texto =
                        utf8_reparado(std::string_view(bytes, static_cast<std::size_t>(tamanho)));
                }
                concluir(*leitura);
            },
            new Ref(std::move(leitura)));  // NOLINT(cppcoreguidelines-owning-memory): GTK data
        return;
    }
    const bool ha_texto = std::ranges::any_of(leitura->alvos, [](const std::string& alvo) {
        GdkAtom atomo = gdk_atom_intern(alvo.c_str(), FALSE);
        return gtk_targets_include_text(&atomo, 1) != 0;
    });
    if (!ha_texto) {
        concluir(leitura);
        return;
    }
    gtk_clipboard_request_text(
        clipboard,
        [](GtkClipboard* /*clipboard*/, const gchar* texto, gpointer dados) {
            const std::unique_ptr<Ref> leitura(static_cast<Ref*>(dados));
            if (texto != nullptr) {
                (*leitura)->conteudo.texto = texto;
            }
            concluir(*leitura);
        },
        new Ref(std::move(leitura)));  // NOLINT(cppcoreguidelines-owning-memory): GTK user data
}

void ler_html(GtkClipboard* clipboard, Ref leitura) {
    if (!oferecido(*leitura, alvo_html)) {
        ler_texto(clipboard, std::move(leitura));
        return;
    }
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern_static_string("text/html"),
        [](GtkClipboard* clipboard, GtkSelectionData* dados_selecao, gpointer dados) {
            const std::unique_ptr<Ref> leitura(static_cast<Ref*>(dados));
            const gint tamanho = gtk_selection_data_get_length(dados_selecao);
            if (tamanho >= 0) {
                const auto* bytes =
                    reinterpret_cast<const char*>(gtk_selection_data_get_data(dados_selecao));
                (*leitura)->conteudo.html =
                    html_em_utf8(std::string_view(bytes, static_cast<std::size_t>(tamanho)));
            }
            ler_texto(clipboard, std::move(*leitura));
        },
        new Ref(std::move(leitura)));  // NOLINT(cppcoreguidelines-owning-memory): GTK user data
}

void ler_ficheiros(GtkClipboard* clipboard, Ref leitura) {
    const char* alvo = oferecido(*leitura, alvo_uris)    ? alvo_uris.data()
                       : oferecido(*leitura, alvo_gnome) ? alvo_gnome.data()
                                                         : nullptr;
    if (alvo == nullptr) {
        ler_html(clipboard, std::move(leitura));
        return;
    }
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern(alvo, FALSE),
        [](GtkClipboard* clipboard, GtkSelectionData* dados_selecao, gpointer dados) {
            const std::unique_ptr<Ref> leitura(static_cast<Ref*>(dados));
            const gint tamanho = gtk_selection_data_get_length(dados_selecao);
            if (tamanho > 0) {
                const auto* bytes =
                    reinterpret_cast<const char*>(gtk_selection_data_get_data(dados_selecao));
                (*leitura)->conteudo.ficheiros =
                    caminhos_de_uris(std::string_view(bytes, static_cast<std::size_t>(tamanho)),
                                     limite_da_listagem, &(*leitura)->conteudo.ficheiros_cortados);
            }
            if (!(*leitura)->conteudo.ficheiros.empty()) {
                concluir(*leitura);
                return;
            }
            ler_html(clipboard, std::move(*leitura));
        },
        new Ref(std::move(leitura)));  // NOLINT(cppcoreguidelines-owning-memory): GTK user data
}

void comecar(GtkClipboard* clipboard, Ref leitura) {
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern_static_string("TARGETS"),
        [](GtkClipboard* clipboard, GtkSelectionData* dados_selecao, gpointer dados) {
            const std::unique_ptr<Ref> leitura(static_cast<Ref*>(dados));
            GdkAtom* atomos = nullptr;
            gint quantos = 0;
            if (gtk_selection_data_get_targets(dados_selecao, &atomos, &quantos) != 0) {
                for (gint i = 0; i < quantos; ++i) {
                    gchar* nome = gdk_atom_name(atomos[i]);
                    (*leitura)->alvos.emplace_back(nome);
                    g_free(nome);
                }
                g_free(atomos);
            }
            // No targets (an empty clipboard, or an owner that refused): nothing to read.
            ler_ficheiros(clipboard, std::move(*leitura));
        },
        new Ref(std::move(leitura)));  // NOLINT(cppcoreguidelines-owning-memory): GTK user data
}

}  // namespace

ClipboardX11::ClipboardX11(GdkDisplay* ecra)
    : clipboard_(gtk_clipboard_get_for_display(ecra, GDK_SELECTION_CLIPBOARD)),
      ligacao_frente_(std::make_unique<LigacaoX11>(gdk_display_get_name(ecra))) {
    ligacao_sinal_ = g_signal_connect(
        clipboard_, "owner-change",
        G_CALLBACK(+[](GtkClipboard* /*clipboard*/, GdkEvent* /*evento*/, gpointer dados) {
            static_cast<std::atomic<std::uint32_t>*>(dados)->fetch_add(1);
        }),
        &sequencia_);
    gdk_window_add_filter(nullptr, &ClipboardX11::filtrar, this);
}

ClipboardX11::~ClipboardX11() {
    gdk_window_remove_filter(nullptr, &ClipboardX11::filtrar, this);
    g_signal_handler_disconnect(clipboard_, ligacao_sinal_);
}

// GTK reads a selection whole, an incremental (INCR) one chunk after chunk for as long as the
// owner sends, with no bound. Every X event passes here first: a transfer to our selection
// property that has brought more than a capture reads is stopped by holding back its further
// chunks (GTK never deletes the property, so the owner, waiting on that, sends nothing more, and
// GTK gives the transfer up on its own after its idle time); the read waiting on it ends with the
// limit's message at once.
GdkFilterReturn ClipboardX11::filtrar(GdkXEvent* evento_x, GdkEvent* /*evento*/, gpointer dados) {
    auto* eu = static_cast<ClipboardX11*>(dados);
    auto* x = static_cast<XEvent*>(evento_x);
    if (x->type != SelectionNotify && x->type != PropertyNotify) return GDK_FILTER_CONTINUE;
    Display* ligacao = x->xany.display;
    const Atom propriedade = XInternAtom(ligacao, "GDK_SELECTION", False);
    const Window janela =
        x->type == SelectionNotify ? x->xselection.requestor : x->xproperty.window;
    if (x->type == SelectionNotify && x->xselection.property != propriedade) {
        return GDK_FILTER_CONTINUE;
    }
    if (x->type == PropertyNotify &&
        (x->xproperty.atom != propriedade || x->xproperty.state != PropertyNewValue)) {
        return GDK_FILTER_CONTINUE;
    }
    // The size waiting in the property, without reading it.
    Atom tipo = 0;
    int formato = 0;
    unsigned long quantos = 0;  // NOLINT(google-runtime-int): Xlib's type
    unsigned long resto = 0;    // NOLINT(google-runtime-int)
    unsigned char* valor = nullptr;
    const bool lida = XGetWindowProperty(ligacao, janela, propriedade, 0, 0, False, AnyPropertyType,
                                         &tipo, &formato, &quantos, &resto, &valor) == Success;
    if (valor != nullptr) XFree(valor);
    if (!lida) return GDK_FILTER_CONTINUE;

    auto excedida = [eu] {
        const std::lock_guard trava(eu->trinco_);
        if (eu->em_curso_) {
            eu->em_curso_->grande_demais = true;
            eu->em_curso_->sinal.notify_all();
        }
    };
    if (x->type == SelectionNotify) {
        Transferencia& t = eu->transferencias_[janela];
        t = Transferencia{};
        t.incremental = tipo == XInternAtom(ligacao, "INCR", False);
        if (!t.incremental && resto > maximo_clipboard) {
            // Too large in one piece: GTK would read it all. It finds the property gone.
            XDeleteProperty(ligacao, janela, propriedade);
            excedida();
        }
        return GDK_FILTER_CONTINUE;
    }
    const auto achada = eu->transferencias_.find(janela);
    if (achada == eu->transferencias_.end() || !achada->second.incremental) {
        return GDK_FILTER_CONTINUE;
    }
    Transferencia& t = achada->second;
    if (t.parada) return GDK_FILTER_REMOVE;
    if (resto == 0) {  // the last, empty chunk: the transfer is whole
        eu->transferencias_.erase(achada);
        return GDK_FILTER_CONTINUE;
    }
    t.bytes += resto;
    if (t.bytes > maximo_clipboard) {
        t.parada = true;
        excedida();
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

std::uint32_t ClipboardX11::numero_sequencia() { return sequencia_.load(); }

std::int64_t ClipboardX11::janela_da_frente() {
    return ligacao_frente_
        ->com([](Display* x) {
            const Window raiz = DefaultRootWindow(x);
            Window janela = janela_ativa(x, raiz);
            if (janela == 0) {
                janela = janela_do_foco(x, raiz);
            }
            return static_cast<std::int64_t>(janela);
        })
        .value_or(0);
}

std::shared_ptr<ClipboardX11::Leitura> ClipboardX11::leitura_de(std::uint32_t sequencia) {
    std::shared_ptr<Leitura> leitura;
    {
        const std::lock_guard trava(trinco_);
        const bool reaproveitar = em_curso_ && em_curso_->sequencia == sequencia && [&] {
            const std::lock_guard trava_leitura(em_curso_->trinco);
            return !em_curso_->pronta;
        }();
        if (reaproveitar) {
            return em_curso_;
        }
        leitura = std::make_shared<Leitura>();
        leitura->sequencia = sequencia;
        em_curso_ = leitura;
    }
    agendar_no_ciclo([clipboard = clipboard_, leitura] { comecar(clipboard, leitura); });
    return leitura;
}

std::optional<ConteudoClipboard> ClipboardX11::ler(std::chrono::milliseconds limite) {
    // How often a wait looks for a new owner: one may take the clipboard while an earlier owner
    // keeps silent (a program slow to copy, behind one that never answers). Its content is what
    // the caller wants, and the silent owner's read would only run out the bound.
    constexpr auto pausa_dono_novo = std::chrono::milliseconds(20);
    const auto prazo = std::chrono::steady_clock::now() + limite;
    const bool no_ciclo = no_ciclo_principal();
    std::shared_ptr<Leitura> leitura = leitura_de(numero_sequencia());
    for (;;) {
        if (no_ciclo) {
            // Nobody else turns the loop while we wait on it: turn it here, still within the bound.
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        const auto agora = std::chrono::steady_clock::now();
        const auto ate = no_ciclo ? agora : std::min(prazo, agora + pausa_dono_novo);
        {
            std::unique_lock trava(leitura->trinco);
            if (leitura->sinal.wait_until(
                    trava, ate, [&] { return leitura->pronta || leitura->grande_demais; })) {
                if (!leitura->grande_demais) return leitura->conteudo;
                ConteudoClipboard grande;
                grande.grande_demais = true;
                return grande;
            }
        }
        if (std::chrono::steady_clock::now() >= prazo) {
            return std::nullopt;
        }
        if (const std::uint32_t sequencia = numero_sequencia(); sequencia != leitura->sequencia) {
            leitura = leitura_de(sequencia);
        }
    }
}

namespace {

constexpr guint alvo_copia_texto = 0;
constexpr guint alvo_copia_html = 1;
constexpr guint alvo_copia_utf8 = 2;

void dar_copia(GtkClipboard* /*clipboard*/, GtkSelectionData* selecao, guint info, gpointer dados) {
    const auto* pedido = static_cast<const PedidoCopia*>(dados);
    const std::string* exato = info == alvo_copia_html   ? (pedido->html ? &*pedido->html : nullptr)
                               : info == alvo_copia_utf8 ? &pedido->texto
                                                         : nullptr;
    if (exato != nullptr) {
        gtk_selection_data_set(selecao, gtk_selection_data_get_target(selecao), 8,
                               reinterpret_cast<const guchar*>(exato->data()),  // NOLINT
                               static_cast<gint>(exato->size()));
        return;
    }
    gtk_selection_data_set_text(selecao, pedido->texto.data(),
                                static_cast<gint>(pedido->texto.size()));
}

void largar_copia(GtkClipboard* /*clipboard*/, gpointer dados) {
    delete static_cast<PedidoCopia*>(dados);  // NOLINT(cppcoreguidelines-owning-memory): ours
}

}  // namespace

std::string html_com_codificacao(std::string html) {
    constexpr std::string_view marca = "<meta charset=\"utf-8\">";
    if (!html.starts_with(marca)) html.insert(0, marca);
    return html;
}

bool escrever_copia(GdkDisplay* ecra, PedidoCopia pedido) {
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(ecra, GDK_SELECTION_CLIPBOARD);
    if (pedido.html) pedido.html = html_com_codificacao(std::move(*pedido.html));
    GtkTargetList* lista = gtk_target_list_new(nullptr, 0);
    if (pedido.html) {
        gtk_target_list_add(lista, gdk_atom_intern_static_string(alvo_html.data()), 0,
                            alvo_copia_html);
    }
    // GTK's text targets (UTF8_STRING as given; STRING, TEXT and COMPOUND_TEXT converted), except
    // that GTK would turn the line feeds of text/plain;charset=utf-8 into CR LF: that one is
    // served as the bytes given too.
    gtk_target_list_add_text_targets(lista, alvo_copia_texto);
    GdkAtom utf8 = gdk_atom_intern_static_string("text/plain;charset=utf-8");
    gtk_target_list_remove(lista, utf8);
    gtk_target_list_add(lista, utf8, 0, alvo_copia_utf8);
    gint quantos = 0;
    GtkTargetEntry* alvos = gtk_target_table_new_from_list(lista, &quantos);
    gtk_target_list_unref(lista);
    auto dono = std::make_unique<PedidoCopia>(std::move(pedido));
    const bool aceite = gtk_clipboard_set_with_data(clipboard, alvos, static_cast<guint>(quantos),
                                                    dar_copia, largar_copia, dono.get()) != 0;
    gtk_target_table_free(alvos, quantos);
    // From here GTK owns the copy and hands it back to largar_copia when another owner comes.
    if (aceite) {
        dono.release();  // NOLINT(bugprone-unused-return-value)
        // Every target may go to a clipboard manager when the program ends.
        gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    }
    return aceite;
}

void guardar_copia_ao_sair(GdkDisplay* ecra) {
    // Does nothing unless a manager runs and the clipboard is still our copy; GTK bounds the wait.
    gtk_clipboard_store(gtk_clipboard_get_for_display(ecra, GDK_SELECTION_CLIPBOARD));
}

}  // namespace ravoqt
