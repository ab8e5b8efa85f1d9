#include "pedido_copia.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace ravoqt {
namespace {

// What the arguments say, read by the general parser alone: the reference the fast reader
// must agree with.
std::variant<PedidoCopia, std::string> referencia(const std::string& json) {
    const auto a = nlohmann::json::parse(json, nullptr, false);
    if (!a.is_object() || !a.contains("texto") || !a["texto"].is_string()) return "erro";
    PedidoCopia p{a["texto"].get<std::string>(), std::nullopt};
    if (a.contains("html") && !a["html"].is_null()) {
        if (!a["html"].is_string()) return "erro";
        p.html = a["html"].get<std::string>();
    }
    return p;
}

std::variant<PedidoCopia, std::string> lido(const std::string& json) {
    auto r = ler_pedido_copia(json);
    if (std::holds_alternative<ErroShell>(r)) return "erro";
    return std::get<PedidoCopia>(r);
}

TEST(LerPedidoCopia, AgreesWithTheGeneralParserOnEveryShapeOfArguments) {
    const char* casos[] = {
        R"({"texto":"a\tb\nc","html":"<table><tr><td>a</td></tr></table>"})",
        R"({"texto":"só texto","html":null})",
        R"({"texto":"sem html"})",
        R"({"html":"<p>","texto":"ordem trocada"})",
        R"(  { "texto" : "espaços" , "html" : null }  )",
        R"({"texto":"\"aspas\" \\ \/ \b\f\r\u00e9\u20ac\ud83d\ude00 \u0000"})",
        R"({"texto":"Pão de ló\t\t","html":"<td>Pão de ló</td><td></td><td></td>"})",
        R"({"texto":""})",
        // Errors, and shapes the fast reader leaves to the general one.
        R"({"texto":"a","extra":1})",
        R"({"texto":"a","texto":"b"})",
        R"({"texto":5})",
        R"({"texto":"a","html":7})",
        R"({"html":"<p>"})",
        R"({})",
        R"([])",
        R"({"texto":"sem fim)",
        R"({"texto":"a"} lixo)",
        R"({"texto":"\ud83d sozinho"})",
        R"({"texto":"\ude00 sozinho"})",
        R"({"texto":"\x"})",
        "{\"texto\":\"controlo \x01 cru\"}",
        "{\"texto\":\"utf-8 partido \xC3\"}",
        "{\"texto\":\"longa \xC0\x80\"}",
        "",
    };
    for (const char* caso : casos) {
        EXPECT_EQ(lido(caso), referencia(caso)) << caso;
    }
}

TEST(LerPedidoCopia, ReadsALargeCopyExactly) {
    std::string texto;
    std::string html = "<table>";
    for (int i = 0; i < 5000; ++i) {
        texto += "ficheiro-" + std::to_string(i) + "\t\"€\"\t\xF0\x9F\x98\x80\n";
        html += "<tr><td>ficheiro-" + std::to_string(i) + "</td><td>&quot;€&quot;</td></tr>";
    }
    const std::string json = nlohmann::json({{"texto", texto}, {"html", html}}).dump();
    EXPECT_EQ(lido(json), (std::variant<PedidoCopia, std::string>(PedidoCopia{texto, html})));
}

}  // namespace
}  // namespace ravoqt
