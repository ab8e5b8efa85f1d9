#include "captura.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "entrega.hpp"
#include "listagem.hpp"
#include "unicode.hpp"

namespace ravoqt {

void ao_atalho(Aplicacao& app, const Acorde& /*acorde*/, EstadoTecla estado) {
    if (estado != EstadoTecla::premida) return;
    app.lancar_fio([&app] { capturar(app); });
}

namespace {

// Length of the white-space character starting at `i`, or 0 when there is none there.
std::size_t espaco_em(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    const std::string_view resto = t.substr(i);
    for (std::string_view s : {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                               "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                               "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"}) {
        if (resto.starts_with(s)) return s.size();
    }
    return 0;
}

bool inicio_de_caractere(std::string_view t, std::size_t i) {
    return i >= t.size() || (static_cast<unsigned char>(t[i]) & 0xC0U) != 0x80U;
}

}  // namespace

std::string_view aparar(std::string_view texto) {
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        const std::size_t n = espaco_em(texto, inicio);
        if (n == 0) break;
        inicio += n;
    }
    std::size_t fim = texto.size();
    while (fim > inicio) {
        // Step back to the start of the last character and see whether it is white space.
        std::size_t k = fim - 1;
        while (k > inicio && !inicio_de_caractere(texto, k)) --k;
        if (espaco_em(texto.substr(0, fim), k) != fim - k) break;
        fim = k;
    }
    return texto.substr(inicio, fim - inicio);
}

std::optional<std::uint64_t> ler_start_html(std::string_view valor) {
    valor = aparar(valor);
    if (valor.starts_with('+')) valor.remove_prefix(1);
    if (valor.empty()) return std::nullopt;
    std::uint64_t numero = 0;
    constexpr auto maximo = std::numeric_limits<std::uint64_t>::max();
    for (const char c : valor) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digito = static_cast<std::uint64_t>(c - '0');
        if (numero > (maximo - digito) / 10) return std::nullopt;
        numero = numero * 10 + digito;
    }
    return numero;
}

std::optional<std::string> html_do_clipboard(std::string_view bytes) {
    const std::string texto = utf8_reparado(bytes);
    const std::string_view t = texto;
    constexpr std::string_view cabecalho = "StartHTML:";
    std::string_view html = t;
    for (std::size_t inicio = 0; inicio <= t.size();) {
        const std::size_t fim = std::min(t.find('\n', inicio), t.size());
        std::string_view linha = t.substr(inicio, fim - inicio);
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        if (linha.starts_with(cabecalho)) {
            const auto posicao = ler_start_html(linha.substr(cabecalho.size()));
            if (posicao && *posicao != 0 && *posicao <= t.size() &&
                inicio_de_caractere(t, static_cast<std::size_t>(*posicao))) {
                html = t.substr(static_cast<std::size_t>(*posicao));
            }
            break;
        }
        if (fim == t.size()) break;
        inicio = fim + 1;
    }
    while (html.ends_with('\0')) html.remove_suffix(1);
    if (aparar(html).empty()) return std::nullopt;
    return std::string(html);
}

std::string texto_do_clipboard(std::string_view texto) {
    return std::string(texto.substr(0, texto.find('\0')));
}

Entrada entrada_do_clipboard(
    const std::optional<ConteudoClipboard>& lido,
    const std::function<std::optional<ItemFicheiro>(const std::string&)>& item_de_caminho) {
    if (!lido) return EntradaNada{std::string(motivo_clipboard_ocupado)};
    if (lido->grande_demais || (lido->html && lido->html->size() > maximo_clipboard) ||
        (lido->texto && lido->texto->size() > maximo_clipboard)) {
        return EntradaNada{std::string(motivo_clipboard_grande)};
    }
    if (!lido->ficheiros.empty()) {
        // As many copied files as a listing shows; a longer list is a listing cut there, with
        // the listing's notice.
        const std::size_t quantos = std::min(lido->ficheiros.size(), limite_da_listagem);
        const bool cortado = lido->ficheiros_cortados || quantos < lido->ficheiros.size();
        std::vector<ItemFicheiro> itens;
        for (std::size_t i = 0; i < quantos; ++i) {
            // Copied files that vanished since are left out.
            if (auto item = item_de_caminho(lido->ficheiros[i])) itens.push_back(std::move(*item));
        }
        if (cortado) {
            EntradaFicheiros listagem;
            listagem.itens = std::move(itens);
            listagem.cortado = true;
            return listagem;
        }
        return EntradaClipboard{std::nullopt, std::nullopt, std::move(itens)};
    }
    std::optional<std::string> html;
    if (lido->html) html = html_do_clipboard(*lido->html);
    std::string texto = texto_do_clipboard(lido->texto.value_or(""));
    if (html) return EntradaClipboard{std::move(html), std::move(texto), std::nullopt};
    if (!aparar(texto).empty()) {
        return EntradaClipboard{std::nullopt, std::move(texto), std::nullopt};
    }
    return EntradaNada{std::string(motivo_nada_selecionado)};
}

std::string resumo_captura(const Entrada& entrada) {
    if (const auto* clip = std::get_if<EntradaClipboard>(&entrada)) {
        if (clip->ficheiros) return std::to_string(clip->ficheiros->size()) + " ficheiros";
    }
    if (const auto* listagem = std::get_if<EntradaFicheiros>(&entrada)) {
        return std::to_string(listagem->itens.size()) + " ficheiros";
    }
    if (const auto* clip = std::get_if<EntradaClipboard>(&entrada)) {
        return std::string("html=") + (clip->html ? "true" : "false") +
               " texto=" + std::to_string(clip->texto ? clip->texto->size() : 0);
    }
    return "nada";
}

std::string linha_log_captura(std::int64_t frente, std::optional<std::int64_t> nossa,
                              std::uint32_t antes, std::uint32_t depois, std::string_view resumo) {
    return "atalho: frente=" + std::to_string(frente) +
           " nossa=" + (nossa ? "Some(" + std::to_string(*nossa) + ")" : std::string("None")) +
           " seq " + std::to_string(antes) + "→" + std::to_string(depois) +
           " lido=" + std::string(resumo);
}

namespace {

// Captures now making the program in front copy, from their decision to send the keys until the
// copy has been waited for. The keys go to whichever window has the focus when they arrive: a
// capture that delivers meanwhile leaves the window where it is, or the copy would land in our
// own window (whose engine, with nothing selected there, empties the clipboard) instead of the
// program the user pressed the shortcut over. The capture still copying brings it forward.
std::atomic<int> copias_em_curso{0};

}  // namespace

void capturar(Aplicacao& app) {
    const std::optional<std::int64_t> nossa = app.nossa_janela ? app.nossa_janela() : std::nullopt;
    const std::uint32_t antes = app.clipboard.numero_sequencia();
    // Counted before the front window is read: a delivery between the two would otherwise see
    // no copy under way and bring our window over the program this capture is about to copy.
    copias_em_curso.fetch_add(1);
    const std::int64_t frente_antes = app.clipboard.janela_da_frente();
    const auto nossa_em_frente = [&](std::int64_t frente) { return nossa && *nossa == frente; };

    // With our own window in front there is nothing to copy from: read what is there.
    if (nossa_em_frente(frente_antes)) {
        copias_em_curso.fetch_sub(1);
    } else {
        app.relogio.dormir(espera_antes_de_copiar);
        // An earlier capture may have brought our window forward during the wait.
        if (!nossa_em_frente(app.clipboard.janela_da_frente())) {
            (void)app.teclado.enviar(teclas_copiar);
            for (int i = 0; i < sondagens_sequencia; ++i) {
                app.relogio.dormir(pausa_sondagem);
                if (app.clipboard.numero_sequencia() != antes) break;
            }
            app.relogio.dormir(espera_depois_de_copiar);
        }
        copias_em_curso.fetch_sub(1);
    }

    std::optional<ConteudoClipboard> lido;
    const auto inicio = app.relogio.agora();
    for (int tentativa = 1; tentativa <= tentativas_abrir_clipboard; ++tentativa) {
        const auto gasto =
            std::chrono::duration_cast<std::chrono::milliseconds>(app.relogio.agora() - inicio);
        const auto resta = limite_leitura_clipboard - gasto;
        if (resta <= std::chrono::milliseconds::zero()) break;
        lido = app.clipboard.ler(resta);
        if (lido || tentativa == tentativas_abrir_clipboard) break;
        app.relogio.dormir(pausa_abrir_clipboard);
    }
    const Entrada entrada = entrada_do_clipboard(lido, app.item_de_caminho);

    const std::int64_t frente = app.clipboard.janela_da_frente();
    const std::uint32_t depois = app.clipboard.numero_sequencia();
    app.registar_log(linha_log_captura(frente, nossa, antes, depois, resumo_captura(entrada)));
    entregar(app.estado, app.shell, entrada,
             copias_em_curso.load() == 0 ? Trazer::janela : Trazer::nada);
}

}  // namespace ravoqt
