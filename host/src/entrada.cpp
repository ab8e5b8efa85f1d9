/*
 * Turns the records handed to the page into compact JSON text. Escritor appends to a string owned
 * by the caller: entrada picks the overload for the variant's alternative, which writes its fixed
 * keys and passes the values down to itens, item and texto. The general texto_json over a JSON
 * value serves as the fallback for invalid UTF-8 and unusual numbers, so those cases follow the
 * library's own rules. Field order is the order of the append calls, with the commas written by
 * hand between them.
 */
#include "entrada.hpp"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "unicode.hpp"

namespace ravoqt {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string texto_json(const Json& valor) {
    // Paths on Linux are bytes and need not be UTF-8: replace what is not rather than fail.
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Writes the records' compact JSON straight into one string, without building the tree (a
// 20 000-item listing is one document). Byte for byte what nlohmann::json dumps for the same
// values (the tests hold it to that).
class Escritor {
  public:
    explicit Escritor(std::string& saida) : s_(saida) {}

    void texto(std::string_view t) {
        // The fallback writes its own quotes, hence the return before the opening quote below.
        if (!utf8_valido(t)) {
            s_ += texto_json(Json(std::string(t)));
            return;
        }
        s_ += '"';
        std::size_t inicio = 0;
        // Stretches that need no escape are copied in one go. For a"b the loop stops at index 1,
        // appends a, sets inicio to 2 and writes the escaped quote; the append after the loop adds
        // b.
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Unsigned, so that the bytes of multi-byte characters compare above 0x20 and pass
            // through unchanged.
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
            // The bound checked above keeps the cast within int64_t. 1700000000000 is written as
            // 1700000000000.0.
            s_ += std::to_string(static_cast<std::int64_t>(*t));
            s_ += ".0";
        } else if (t) {
            // Fractions and large values land here, and so do NaN and the infinities, which the
            // library dumps as null.
            s_ += texto_json(Json(*t));
        } else {
            s_ += "null";
        }
    }
    // The key is not escaped, so it must be a plain name without quotes, backslashes or control
    // characters.
    void chave(std::string_view k) {
        s_ += '"';
        s_ += k;
        s_ += "\":";
    }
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
    void entrada(const Entrada& e) {
        // Overload resolution chooses the writer, so a new alternative in Entrada does not compile
        // until it has a `variante` of its own.
        std::visit([this](const auto& v) { variante(v); }, e);
    }

  private:
    void variante(const EntradaFicheiros& v) {
        // These raw literals carry the braces, commas and colons around the values; a field added
        // or moved must keep them balanced.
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
        // An empty list is written as [] and an absent one as null, which keeps "no files" apart
        // from "not files".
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

    // Not owned: the string must outlive the writer.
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
        // An estimate to spare repeated growth, not a limit: 20 000 items reserve 5 120 128 bytes,
        // and longer paths still make the string grow.
        s.reserve(256 * lista->itens.size() + 128);
    }
    Escritor(s).entrada(entrada);
    return s;
}

}  // namespace ravoqt
