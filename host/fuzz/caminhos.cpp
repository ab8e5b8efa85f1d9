// Paths and command lines: what a later start, a file manager or the page hands over. The path
// rules of both platforms, the switches, the duplicate key of the path batch, the error texts'
// path cut, and the UTF-8/UTF-16 conversions paths go through.
#include "caminhos.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "alvo.hpp"
#include "arranque.hpp"
#include "assinatura_minisign.hpp"
#include "base64.hpp"
#include "definicoes.hpp"
#include "listagem.hpp"
#include "plataforma/texto.hpp"
#include "unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace ravoqt;
    using fuzz::exigir;
    const std::string_view bytes = fuzz::como_texto(dados, tamanho);

    for (const auto estilo : {EstiloCaminho::posix, EstiloCaminho::windows}) {
        const std::string nome = nome_de(bytes, estilo);
        const std::string pasta = pasta_de(bytes, estilo);
        const std::string_view extensao = extensao_de(bytes, estilo);
        exigir(nome.size() <= bytes.size() && pasta.size() <= bytes.size());
        exigir(extensao.empty() || nome.ends_with("." + std::string(extensao)));
        (void)e_relativo(bytes, estilo);
        const std::string junto = juntar(pasta, nome, estilo);
        exigir(junto.size() <= pasta.size() + nome.size() + 1);
    }
    exigir(e_caminho(bytes) == !(bytes.size() >= 2 && bytes.starts_with("--")));

    const std::string reparado = utf8_reparado(bytes);
    exigir(utf8_reparado(reparado) == reparado);
    exigir(utf16_para_utf8(utf8_para_utf16(bytes)) == reparado);
    (void)minusculas(reparado);

    const std::string mensagem = caminho_para_mensagem(bytes);
    exigir(bytes.size() > 4096 ? mensagem.size() < 200 : mensagem == bytes);

    (void)descodificar_base64(bytes);
    (void)ler_chave_publica(bytes);
    return 0;
}
