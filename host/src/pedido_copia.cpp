#include "pedido_copia.hpp"

#include <nlohmann/json.hpp>

namespace ravoqt {
namespace {

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), as the
// general parser demands of a string's bytes.
bool utf8_valido(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80U) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned minimo = 0;
        unsigned cp = 0;
        if (c >= 0xC2U && c <= 0xDFU) {
            extra = 1;
            minimo = 0x80U;
            cp = c & 0x1FU;
        } else if (c >= 0xE0U && c <= 0xEFU) {
            extra = 2;
            minimo = 0x800U;
            cp = c & 0x0FU;
        } else if (c >= 0xF0U && c <= 0xF4U) {
            extra = 3;
            minimo = 0x10000U;
            cp = c & 0x07U;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(t[i + k]);
            if ((d & 0xC0U) != 0x80U) return false;
            cp = (cp << 6U) | (d & 0x3FU);
        }
        if (cp < minimo || cp > 0x10FFFFU || (cp >= 0xD800U && cp <= 0xDFFFU)) return false;
        i += extra + 1;
    }
    return true;
}

// A copy of a whole listing is several megabytes of JSON, nearly all of it two strings: read
// here in one pass, far faster than a general parser. Anything this reader does not expect
// (another key, a raw control character, an unpaired surrogate, bad syntax) makes it give up,
// and the general parser below decides, with its own error.
class Leitor {
  public:
    explicit Leitor(std::string_view texto) : t_(texto) {}

    std::optional<PedidoCopia> objeto() {
        PedidoCopia pedido;
        bool com_texto = false;
        bool com_html = false;
        espacos();
        if (!consumir('{')) return std::nullopt;
        espacos();
        if (consumir('}')) return std::nullopt;  // no "texto": the general path's error
        while (true) {
            espacos();
            std::string chave;
            if (!cadeia(chave)) return std::nullopt;
            espacos();
            if (!consumir(':')) return std::nullopt;
            espacos();
            if (chave == "texto" && !com_texto) {
                if (!cadeia(pedido.texto)) return std::nullopt;
                com_texto = true;
            } else if (chave == "html" && !com_html) {
                if (t_.substr(i_, 4) == "null") {
                    i_ += 4;
                } else {
                    pedido.html.emplace();
                    if (!cadeia(*pedido.html)) return std::nullopt;
                }
                com_html = true;
            } else {
                return std::nullopt;
            }
            espacos();
            if (consumir('}')) break;
            if (!consumir(',')) return std::nullopt;
        }
        espacos();
        if (i_ != t_.size() || !com_texto) return std::nullopt;
        return pedido;
    }

  private:
    void espacos() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) {
            ++i_;
        }
    }

    bool consumir(char c) {
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    std::optional<unsigned> hex4() {
        if (t_.size() - i_ < 4) return std::nullopt;
        unsigned valor = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t_[i_++];
            valor <<= 4U;
            if (c >= '0' && c <= '9') {
                valor |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                valor |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                valor |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return valor;
    }

    static void utf8(std::string& saida, unsigned cp) {
        if (cp < 0x80U) {
            saida += static_cast<char>(cp);
        } else if (cp < 0x800U) {
            saida += static_cast<char>(0xC0U | (cp >> 6U));
            saida += static_cast<char>(0x80U | (cp & 0x3FU));
        } else if (cp < 0x10000U) {
            saida += static_cast<char>(0xE0U | (cp >> 12U));
            saida += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
            saida += static_cast<char>(0x80U | (cp & 0x3FU));
        } else {
            saida += static_cast<char>(0xF0U | (cp >> 18U));
            saida += static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU));
            saida += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
            saida += static_cast<char>(0x80U | (cp & 0x3FU));
        }
    }

    // A JSON string, decoded into `saida` (which it replaces). The bytes between escapes are
    // copied in runs; the page sends UTF-8, which the general parser would take as it is too.
    bool cadeia(std::string& saida) {
        if (!consumir('"')) return false;
        saida.clear();
        saida.reserve(t_.size() - i_);
        while (true) {
            std::size_t fim = i_;
            while (fim < t_.size()) {
                const auto c = static_cast<unsigned char>(t_[fim]);
                if (c == '"' || c == '\\' || c < 0x20U) break;
                ++fim;
            }
            saida.append(t_.data() + i_, fim - i_);
            i_ = fim;
            if (i_ >= t_.size()) return false;
            const char c = t_[i_++];
            if (c == '"') {
                saida.shrink_to_fit();
                return true;
            }
            if (c != '\\' || i_ >= t_.size()) return false;  // a raw control character
            const char e = t_[i_++];
            switch (e) {
                case '"':
                    saida += '"';
                    break;
                case '\\':
                    saida += '\\';
                    break;
                case '/':
                    saida += '/';
                    break;
                case 'b':
                    saida += '\b';
                    break;
                case 'f':
                    saida += '\f';
                    break;
                case 'n':
                    saida += '\n';
                    break;
                case 'r':
                    saida += '\r';
                    break;
                case 't':
                    saida += '\t';
                    break;
                case 'u': {
                    const auto alto = hex4();
                    if (!alto) return false;
                    unsigned cp = *alto;
                    if (cp >= 0xDC00U && cp <= 0xDFFFU) return false;
                    if (cp >= 0xD800U && cp <= 0xDBFFU) {
                        if (t_.substr(i_, 2) != "\\u") return false;
                        i_ += 2;
                        const auto baixo = hex4();
                        if (!baixo || *baixo < 0xDC00U || *baixo > 0xDFFFU) return false;
                        cp = 0x10000U + ((cp - 0xD800U) << 10U) + (*baixo - 0xDC00U);
                    }
                    utf8(saida, cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

std::variant<PedidoCopia, ErroShell> ler_pedido_copia(std::string_view argumentos_json) {
    if (utf8_valido(argumentos_json)) {
        if (auto rapido = Leitor(argumentos_json).objeto()) return std::move(*rapido);
    }

    const std::string nome(operacao_escrever_clipboard);
    const auto argumentos = nlohmann::json::parse(argumentos_json.empty() ? "{}" : argumentos_json,
                                                  nullptr, /*allow_exceptions=*/false);
    if (!argumentos.is_object()) {
        return ErroShell{"invalid args for command `" + nome + "`: expected a JSON object"};
    }
    const auto texto = argumentos.find("texto");
    if (texto == argumentos.end() || !texto->is_string()) {
        return ErroShell{"invalid args `texto` for command `" + nome + "`: expected a string"};
    }
    PedidoCopia pedido{texto->get<std::string>(), std::nullopt};
    const auto html = argumentos.find("html");
    if (html != argumentos.end() && !html->is_null()) {
        if (!html->is_string()) {
            return ErroShell{"invalid args `html` for command `" + nome +
                             "`: expected a string or null"};
        }
        pedido.html = html->get<std::string>();
    }
    return pedido;
}

}  // namespace ravoqt
