/*
 * Turns the text of an update document into the one offer meant for the given platform.
 * ler_documento checks the size, parses under a depth guard, then checks the fields one after
 * another and returns at the first that does not fit, so a caller gets either a filled record or a
 * reason. The address passes through endereco_https and then nome_do_ficheiro, which repeats the
 * https check because it can also be called alone. The signature is parsed here, not verified
 * against any data.
 */
#include "documento_atualizacao.hpp"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "assinatura_minisign.hpp"
#include "versao_semantica.hpp"

namespace ravoqt {

namespace {

using json = nlohmann::json;

// Far deeper than the document's own three levels, far shallower than anything that hurts.
constexpr std::size_t profundidade_maxima = 32;
constexpr std::size_t limite_nome = 128;

// ASCII ranges spelled out, so the locale has no say. '/' and '%' are outside the set, which means
// a percent-encoded name is refused rather than decoded.
bool caracter_de_nome(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '_' || c == '-' || c == '+';
}

// The pointer looks into `objeto` and lasts as long as that tree. A field that is present with a
// JSON null gives a non-null pointer, so callers test the type as well.
const json* campo(const json& objeto, std::string_view nome) {
    const auto it = objeto.find(nome);
    return it == objeto.end() ? nullptr : &*it;
}

}  // namespace

bool endereco_https(std::string_view endereco) {
    constexpr std::string_view esquema = "https://";
    // Being longer than the scheme also keeps endereco[i] in range in the loop below.
    if (endereco.size() <= esquema.size() || endereco.size() > 2048) return false;
    // The scheme is case-insensitive; nothing else is accepted, not even "http".
    for (std::size_t i = 0; i < esquema.size(); ++i) {
        const char c = endereco[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != esquema[i]) {
            return false;
        }
    }
    if (std::any_of(endereco.begin(), endereco.end(), [](char c) {
            // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed
            // and would count as control characters.
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7F || c == '\\';
        })) {
        return false;
    }
    const auto resto = endereco.substr(esquema.size());
    // With no delimiter this is npos, and substr then takes the whole rest as the authority.
    const auto fim_autoridade = resto.find_first_of("/?#");
    const auto autoridade = resto.substr(0, fim_autoridade);
    // A host is required; credentials in the address are not.
    return !autoridade.empty() && autoridade.find('@') == std::string_view::npos &&
           autoridade.front() != ':';
}

std::optional<std::string> nome_do_ficheiro(std::string_view endereco) {
    if (!endereco_https(endereco)) return std::nullopt;
    auto caminho = endereco.substr(std::string_view("https://").size());
    caminho = caminho.substr(0, caminho.find_first_of("?#"));
    const auto barra = caminho.find('/');
    // An address with a host and no path stops here; otherwise rfind would find no slash and the
    // host itself would pass for a file name.
    if (barra == std::string_view::npos) return std::nullopt;
    const auto nome = caminho.substr(caminho.rfind('/') + 1);
    // Refusing a leading dot also rules out "." and "..".
    if (nome.empty() || nome.size() > limite_nome || nome.front() == '.' ||
        !std::all_of(nome.begin(), nome.end(), caracter_de_nome)) {
        return std::nullopt;
    }
    return std::string(nome);
}

Resultado<DocumentoAtualizacao> ler_documento(std::string_view texto, std::string_view plataforma) {
    if (texto.size() > limite_documento) return Falha{"documento grande demais"};
    bool fundo_demais = false;
    // Refusing a value makes the parser discard it, which could look like a malformed document.
    // The flag stays set once raised and is tested before the result, so the failure names the
    // depth.
    const json::parser_callback_t vigiar = [&](int profundidade, json::parse_event_t, json&) {
        if (static_cast<std::size_t>(profundidade) > profundidade_maxima) fundo_demais = true;
        return !fundo_demais;
    };
    // The last argument turns parse exceptions off: malformed text comes back as a discarded
    // value.
    const json raiz = json::parse(texto.begin(), texto.end(), vigiar, false);
    if (fundo_demais) return Falha{"documento aninhado fundo demais"};
    if (raiz.is_discarded() || !raiz.is_object()) return Falha{"o documento não é um objeto JSON"};

    DocumentoAtualizacao d;
    const json* versao = campo(raiz, "version");
    if (versao == nullptr || !versao->is_string()) return Falha{"documento: sem version"};
    d.versao = versao->get<std::string>();
    if (!ler_versao(d.versao)) return Falha{"documento: version não é uma versão semântica"};

    if (const json* notas = campo(raiz, "notes"); notas != nullptr && !notas->is_null()) {
        if (!notas->is_string()) return Falha{"documento: notes não é texto"};
        if (!notas->get_ref<const std::string&>().empty()) d.notas = notas->get<std::string>();
    }
    // The date is checked for its type and not kept.
    if (const json* data = campo(raiz, "pub_date");
        data != nullptr && !data->is_string() && !data->is_null()) {
        return Falha{"documento: pub_date não é texto"};
    }

    const json* plataformas = campo(raiz, "platforms");
    if (plataformas == nullptr || !plataformas->is_object()) {
        return Falha{"documento: sem platforms"};
    }
    const json* entrada = campo(*plataformas, plataforma);
    if (entrada == nullptr) return Falha{"documento: nada para " + std::string(plataforma)};
    if (!entrada->is_object()) return Falha{"documento: a entrada da plataforma não é um objeto"};
    const json* endereco = campo(*entrada, "url");
    const json* assinatura = campo(*entrada, "signature");
    if (endereco == nullptr || !endereco->is_string()) return Falha{"documento: sem url"};
    if (assinatura == nullptr || !assinatura->is_string()) return Falha{"documento: sem signature"};
    d.endereco = endereco->get<std::string>();
    if (!endereco_https(d.endereco)) return Falha{"documento: o url não é https"};
    auto nome = nome_do_ficheiro(d.endereco);
    if (!nome) return Falha{"documento: o url não acaba num nome de ficheiro simples"};
    d.nome_ficheiro = std::move(*nome);
    auto lida = ler_assinatura(assinatura->get_ref<const std::string&>());
    if (!lida) return lida.falha();
    d.assinatura = std::move(lida.valor());
    return d;
}

}  // namespace ravoqt
