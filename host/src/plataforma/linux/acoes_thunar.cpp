/*
 * Edits the text of Thunar's action list in memory: callers pass the text in and get the new text
 * back, and no file is touched here. Removal searches for our id and erases the element around it
 * until none is left. Adding runs that same removal first, then inserts a fresh element before the
 * closing tag, so an updated action moves to the end of the list.
 */
#include "plataforma/linux/acoes_thunar.hpp"

namespace ravoqt {

namespace {

// Works character by character, so the "&" of an entity just written is not escaped again: "a&<b"
// becomes "a&amp;&lt;b". UTF-8 bytes pass through unchanged.
std::string em_xml(std::string_view texto) {
    std::string r;
    for (const char c : texto) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&apos;";
                break;
            default:
                r.push_back(c);
        }
    }
    return r;
}

// Where our <action> element starts and ends (past its "</action>" and the line break after it).
struct Trecho {
    std::size_t inicio;
    std::size_t fim;
};

// Searches outwards from the id: back to the nearest "<action>", forward to the next "</action>".
// The root "<actions>" cannot match, because its "s" stands where ">" is expected. In
// "<actions>\n\t<action>" the element starts at 11 and the cut at 10, taking the tab.
std::optional<Trecho> trecho_nosso(const std::string& texto) {
    const std::string marca = "<unique-id>" + std::string(id_acao_thunar) + "</unique-id>";
    const auto id = texto.find(marca);
    if (id == std::string::npos) return std::nullopt;
    const auto inicio = texto.rfind("<action>", id);
    const auto fecho = texto.find("</action>", id);
    if (inicio == std::string::npos || fecho == std::string::npos) return std::nullopt;
    // Its own indentation and line break go with it.
    std::size_t de = inicio;
    while (de > 0 && (texto[de - 1] == ' ' || texto[de - 1] == '\t')) --de;
    std::size_t ate = fecho + std::string_view("</action>").size();
    if (ate < texto.size() && texto[ate] == '\n') ++ate;
    return Trecho{de, ate};
}

}  // namespace

std::optional<std::string> com_acao_thunar(const std::optional<std::string>& existente,
                                           std::string_view nome, std::string_view comando) {
    const std::string acao =
        "<action>\n"
        "\t<icon>ravoqt</icon>\n"
        "\t<name>" +
        em_xml(nome) +
        "</name>\n"
        "\t<submenu></submenu>\n"
        "\t<unique-id>" +
        std::string(id_acao_thunar) +
        "</unique-id>\n"
        "\t<command>" +
        em_xml(comando) +
        "</command>\n"
        "\t<description>" +
        em_xml(nome) +
        "</description>\n"
        "\t<range></range>\n"
        "\t<patterns>*</patterns>\n"
        "\t<directories/>\n"
        "\t<audio-files/>\n"
        "\t<image-files/>\n"
        "\t<other-files/>\n"
        "\t<text-files/>\n"
        "\t<video-files/>\n"
        "</action>\n";
    if (!existente) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + acao + "</actions>\n";
    }
    std::string texto = sem_acao_thunar(*existente);
    const auto fim = texto.rfind("</actions>");
    // An empty text or a self-closed "<actions/>" has no closing tag to insert before, so it gives
    // nothing. The opening tag is matched without its ">" so that it may carry attributes.
    if (fim == std::string::npos || texto.find("<actions") == std::string::npos) {
        return std::nullopt;
    }
    texto.insert(fim, acao);
    return texto;
}

std::string sem_acao_thunar(const std::string& existente) {
    std::string texto = existente;
    // Offsets are found again after each erase, since the text has shifted. Every pass removes one
    // id, so the loop ends, and duplicates go too.
    while (const auto trecho = trecho_nosso(texto)) {
        texto.erase(trecho->inicio, trecho->fim - trecho->inicio);
    }
    return texto;
}

}  // namespace ravoqt
