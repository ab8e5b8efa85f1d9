/*
 * Turns listings and captured entries into JSON for the page and runs the commands the page calls.
 * The JSON has two producers: para_json builds a tree, while Escritor appends text straight to a
 * string and serves the texto_json overloads for records, so a change of key, order or null
 * handling has to be made in both. entregar stores an entry as pending and then emits it; the
 * entrada_inicial command in despachar takes that stored entry out, and the two meet only through
 * the locked fields of Estado. despachar checks a command's arguments before acting and returns
 * the outcome as a Resposta variant.
 */
#include "ponte.hpp"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "listagem.hpp"

namespace ravoqt {

namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes an explicit null, so the key stays in the object and the page sees the
// same set of keys in each record.
template <typename T>
Json ou_nulo(const std::optional<T>& valor) {
    return valor ? Json(*valor) : Json(nullptr);
}

Json itens_json(const std::vector<ItemFicheiro>& itens) {
    // Starting from Json::array() makes an empty list come out as [] rather than null, and get_ref
    // needs the value to be an array already, or it throws.
    Json lista = Json::array();
    lista.get_ref<Json::array_t&>().reserve(itens.size());
    for (const auto& item : itens) lista.push_back(para_json(item));
    return lista;
}

}  // namespace

// ordered_json keeps insertion order, so the order of these assignments is the order on the wire.
// Escritor::item writes the same keys in the same order by hand.
Json para_json(const ItemFicheiro& item) {
    Json objeto;
    objeto["caminho"] = item.caminho;
    objeto["nome"] = item.nome;
    objeto["pasta"] = item.pasta;
    objeto["extensao"] = item.extensao;
    objeto["ePasta"] = item.e_pasta;
    objeto["bytes"] = ou_nulo(item.bytes);
    objeto["modificado"] = ou_nulo(item.modificado);
    objeto["criado"] = ou_nulo(item.criado);
    return objeto;
}

// The branch is chosen at compile time for each alternative of Entrada, and "tipo" goes in first
// as the tag that tells the page which other keys to expect.
Json para_json(const Entrada& entrada) {
    return std::visit(
        [](const auto& variante) {
            using T = std::decay_t<decltype(variante)>;
            Json objeto;
            if constexpr (std::is_same_v<T, EntradaFicheiros>) {
                objeto["tipo"] = "ficheiros";
                objeto["itens"] = itens_json(variante.itens);
                objeto["pastas"] = variante.pastas;
                objeto["subpastas"] = variante.subpastas;
                objeto["cortado"] = variante.cortado;
            } else if constexpr (std::is_same_v<T, EntradaFicheiro>) {
                objeto["tipo"] = "ficheiro";
                objeto["caminho"] = variante.caminho;
                objeto["nome"] = variante.nome;
            } else if constexpr (std::is_same_v<T, EntradaClipboard>) {
                objeto["tipo"] = "clipboard";
                objeto["html"] = ou_nulo(variante.html);
                objeto["texto"] = ou_nulo(variante.texto);
                objeto["ficheiros"] =
                    variante.ficheiros ? itens_json(*variante.ficheiros) : Json(nullptr);
            } else {
                // Stops the build when a new alternative is added to Entrada without a branch
                // here, instead of letting it be sent as "nada".
                static_assert(std::is_same_v<T, EntradaNada>);
                objeto["tipo"] = "nada";
                objeto["motivo"] = variante.motivo;
            }
            return objeto;
        },
        entrada);
}

std::string texto_json(const Json& valor) {
    // Paths on Linux are bytes and need not be UTF-8: replace what is not rather than fail.
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Writes the records' compact JSON straight into one string, byte for byte what dumping
// para_json gives, without building the tree (a 20 000-item listing is one document).
class Escritor {
  public:
    // Keeps a reference and appends to it, so the string must outlive the writer; text already in
    // it is left in place.
    explicit Escritor(std::string& saida) : s_(saida) {}

    // Copies runs of ordinary bytes in one go and breaks only at a byte that needs escaping. For
    // a"b the quote at index 1 flushes a, sets inicio to 2 and writes \", then the append after
    // the loop adds b.
    void texto(std::string_view t) {
        // The escaping below passes bytes from 0x80 up through untouched, which is right only for
        // valid UTF-8. Other text goes to the library's dump, which puts in the replacement
        // characters and adds the quotes itself, hence the early return.
        if (!utf8_valido(t)) {
            s_ += texto_json(Json(std::string(t)));
            return;
        }
        s_ += '"';
        std::size_t inicio = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            // With a signed char, bytes from 0x80 up would be negative, fail the c >= 0x20 test
            // and be escaped as control characters.
            const auto c = static_cast<unsigned char>(t[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            s_.append(t.substr(inicio, i - inicio));
            inicio = i + 1;
            switch (c) {
                case '"':
                    s_ += "\\\"";
                    break;
                case '\\':
                    s_ += "\\\\";
                    break;
                case '\b':
                    s_ += "\\b";
                    break;
                case '\f':
                    s_ += "\\f";
                    break;
                case '\n':
                    s_ += "\\n";
                    break;
                case '\r':
                    s_ += "\\r";
                    break;
                case '\t':
                    s_ += "\\t";
                    break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    s_ += "\\u00";
                    s_ += hex[c >> 4U];
                    s_ += hex[c & 0xFU];
                }
            }
        }
        // Writes the run after the last escape. When the text ends in an escaped character inicio
        // equals t.size(), which substr accepts and answers with an empty view.
        s_.append(t.substr(inicio));
        s_ += '"';
    }
    void texto_ou_nulo(const std::optional<std::string>& t) {
        if (t) {
            texto(*t);
        } else {
            s_ += "null";
        }
    }
    void logico(bool v) { s_ += v ? "true" : "false"; }
    void numero(const std::optional<std::uint64_t>& n) {
        s_ += n ? std::to_string(*n) : std::string("null");
    }
    void tempo(const std::optional<double>& t) {
        // Whole numbers below 10^15 (every file time) are written as the integer with ".0", as
        // the dump does; anything else goes through the dump itself.
        if (t && std::isfinite(*t) && *t == std::trunc(*t) && std::fabs(*t) < 1e15) {
            s_ += std::to_string(static_cast<std::int64_t>(*t));
            s_ += ".0";
        } else if (t) {
            s_ += texto_json(Json(*t));
        } else {
            s_ += "null";
        }
    }
    // The key is copied without escaping, so pass only literals free of quotes, backslashes and
    // control characters.
    void chave(std::string_view k) {
        s_ += '"';
        s_ += k;
        s_ += "\":";
    }
    // Commas are written by hand between fields, so a field added here needs its own separator,
    // and the same key at the same place in para_json.
    void item(const ItemFicheiro& i) {
        s_ += '{';
        chave("caminho");
        texto(i.caminho);
        s_ += ',';
        chave("nome");
        texto(i.nome);
        s_ += ',';
        chave("pasta");
        texto(i.pasta);
        s_ += ',';
        chave("extensao");
        texto(i.extensao);
        s_ += ',';
        chave("ePasta");
        logico(i.e_pasta);
        s_ += ',';
        chave("bytes");
        numero(i.bytes);
        s_ += ',';
        chave("modificado");
        tempo(i.modificado);
        s_ += ',';
        chave("criado");
        tempo(i.criado);
        s_ += '}';
    }
    void itens(const std::vector<ItemFicheiro>& lista) {
        s_ += '[';
        for (std::size_t i = 0; i < lista.size(); ++i) {
            if (i > 0) s_ += ',';
            item(lista[i]);
        }
        s_ += ']';
    }
    void textos(const std::vector<std::string>& lista) {
        s_ += '[';
        for (std::size_t i = 0; i < lista.size(); ++i) {
            if (i > 0) s_ += ',';
            texto(lista[i]);
        }
        s_ += ']';
    }
    // The alternative held picks the variante overload, so a new alternative of Entrada does not
    // compile until it has one.
    void entrada(const Entrada& e) {
        std::visit([this](const auto& v) { variante(v); }, e);
    }

  private:
    void variante(const EntradaFicheiros& v) {
        s_ += R"({"tipo":"ficheiros","itens":)";
        itens(v.itens);
        s_ += R"(,"pastas":)";
        textos(v.pastas);
        s_ += R"(,"subpastas":)";
        logico(v.subpastas);
        s_ += R"(,"cortado":)";
        logico(v.cortado);
        s_ += '}';
    }
    void variante(const EntradaFicheiro& v) {
        s_ += R"({"tipo":"ficheiro","caminho":)";
        texto(v.caminho);
        s_ += R"(,"nome":)";
        texto(v.nome);
        s_ += '}';
    }
    void variante(const EntradaClipboard& v) {
        s_ += R"({"tipo":"clipboard","html":)";
        texto_ou_nulo(v.html);
        s_ += R"(,"texto":)";
        texto_ou_nulo(v.texto);
        s_ += R"(,"ficheiros":)";
        // A present but empty list is written as [] and an absent one as null; the page can tell
        // "no files" from "not a file clipboard" by this.
        if (v.ficheiros) {
            itens(*v.ficheiros);
        } else {
            s_ += "null";
        }
        s_ += '}';
    }
    void variante(const EntradaNada& v) {
        s_ += R"({"tipo":"nada","motivo":)";
        texto(v.motivo);
        s_ += '}';
    }

    // Decodes each sequence to its code point, because correct lead and continuation bytes alone
    // do not make it valid. E2 82 AC gives 0x2, then 0x82, then 0x20AC, and is accepted; ED A0 80
    // gives 0xD800, a surrogate, and is refused. Empty text is valid.
    static bool utf8_valido(std::string_view t) {
        std::size_t i = 0;
        while (i < t.size()) {
            const auto c = static_cast<unsigned char>(t[i]);
            if (c < 0x80) {
                ++i;
                continue;
            }
            std::size_t n = 0;
            std::uint32_t cp = 0;
            // Leads C0 and C1 could only start overlong two-byte forms, so they are left out here
            // and the range check further down needs no case for n == 1.
            if (c >= 0xC2 && c <= 0xDF) {
                n = 1;
                cp = c & 0x1FU;
            } else if (c >= 0xE0 && c <= 0xEF) {
                n = 2;
                cp = c & 0x0FU;
            } else if (c >= 0xF0 && c <= 0xF4) {
                n = 3;
                cp = c & 0x07U;
            } else {
                return false;
            }
            // The last continuation byte sits at i + n, so a sequence cut off by the end of the
            // text is refused before t[i + k] is read.
            if (i + n >= t.size()) return false;
            for (std::size_t k = 1; k <= n; ++k) {
                const auto d = static_cast<unsigned char>(t[i + k]);
                if ((d & 0xC0U) != 0x80U) return false;
                cp = (cp << 6U) | (d & 0x3FU);
            }
            // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
            if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF)) {
                return false;
            }
            i += n + 1;
        }
        return true;
    }

    std::string& s_;
};

}  // namespace

std::string texto_json(const ItemFicheiro& item) {
    std::string s;
    Escritor(s).item(item);
    return s;
}

std::string texto_json(const Entrada& entrada) {
    std::string s;
    if (const auto* lista = std::get_if<EntradaFicheiros>(&entrada)) {
        // A size estimate to avoid repeated regrowth while a long listing is written: 20 000 items
        // reserve 5 120 128 bytes. It is no limit, as the string still grows if the paths are
        // longer.
        s.reserve(256 * lista->itens.size() + 128);
    }
    Escritor(s).entrada(entrada);
    return s;
}

void entregar(Estado& estado, Shell& shell, const Entrada& entrada) {
    // Stored before it is emitted, so a page that was not listening yet can still fetch the entry
    // with entrada_inicial. por releases its lock before returning, so the shell calls below run
    // with no lock of Estado held.
    estado.entrada_pendente.por(entrada);
    shell.emitir(evento_entrada, texto_json(entrada));
    // Without a main window the entry just stays pending.
    if (auto* janela = shell.janela(rotulo_janela_principal)) {
        janela->restaurar();
        janela->mostrar();
        janela->focar();
    }
}

namespace {

// Builds the one message shape used for both a missing argument and one of the wrong type, since
// the page gets no distinction between them.
ErroShell argumento_em_falta(std::string_view comando, std::string_view chave,
                             std::string_view tipo) {
    return ErroShell{"invalid args `" + std::string(chave) + "` for command `" +
                     std::string(comando) + "`: expected " + std::string(tipo)};
}

}  // namespace

Resposta despachar(Estado& estado, Shell& shell, std::string_view comando,
                   std::string_view argumentos_json) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // it falls into the same error as a valid array or number.
    Json argumentos = argumentos_json.empty()
                          ? Json::object()
                          : Json::parse(argumentos_json, nullptr, /*allow_exceptions=*/false);
    if (!argumentos.is_object()) {
        return ErroShell{"invalid args for command `" + std::string(comando) +
                         "`: expected a JSON object"};
    }

    if (comando == "entrada_inicial") {
        // Taking the entry out makes this a one-time read: a second call answers null until
        // another entry is delivered.
        auto pendente = estado.entrada_pendente.tirar();
        return RespostaJson{pendente ? texto_json(*pendente) : std::string("null")};
    }
    if (comando == "listar") {
        const auto caminhos = argumentos.find("caminhos");
        if (caminhos == argumentos.end() || !caminhos->is_array()) {
            return argumento_em_falta(comando, "caminhos", "an array of strings");
        }
        std::vector<std::string> lista;
        lista.reserve(caminhos->size());
        // The whole request is checked before any listing starts: one element that is not a
        // string, or a missing subpastas, refuses the call instead of listing part of it. An empty
        // array passes.
        for (const auto& caminho : *caminhos) {
            if (!caminho.is_string()) {
                return argumento_em_falta(comando, "caminhos", "an array of strings");
            }
            lista.push_back(caminho.get<std::string>());
        }
        const auto subpastas = argumentos.find("subpastas");
        if (subpastas == argumentos.end() || !subpastas->is_boolean()) {
            return argumento_em_falta(comando, "subpastas", "a boolean");
        }
        // Wrapped in Entrada so that the text carries the "tipo" tag, the same form the page gets
        // from an event.
        return RespostaJson{texto_json(Entrada{listar(lista, subpastas->get<bool>())})};
    }
    if (comando == "ler_ficheiro") {
        const auto caminho = argumentos.find("caminho");
        if (caminho == argumentos.end() || !caminho->is_string()) {
            return argumento_em_falta(comando, "caminho", "a string");
        }
        auto lido = ler_ficheiro(caminho->get<std::string>());
        // The result holds either the file's bytes, moved out to spare a copy, or a text, which
        // becomes a Rejeicao: the command ran and said no, unlike ErroShell for calls that were
        // never run.
        if (auto* bytes = std::get_if<std::vector<unsigned char>>(&lido)) {
            return RespostaBytes{std::move(*bytes)};
        }
        return Rejeicao{std::move(std::get<std::string>(lido))};
    }
    if (comando == "esconder") {
        // The answer is null whether or not there was a window to hide.
        if (auto* janela = shell.janela(rotulo_janela_principal)) janela->esconder();
        return RespostaJson{"null"};
    }
    if (comando == "atalho_ativo") {
        // Passed through Json so that the shortcut arrives as a quoted and escaped JSON string
        // rather than bare text.
        return RespostaJson{texto_json(Json(estado.atalho.ler()))};
    }
    return ErroShell{"command " + std::string(comando) + " not found"};
}

}  // namespace ravoqt
