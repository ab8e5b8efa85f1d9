// Commands from the page: a command name, a line feed, then its arguments as JSON text, exactly
// as the channel hands them to the bridge (despachar), plus the clipboard write's binary body.
// Commands that touch the file system run in a folder of their own and never on a path with a
// '/'.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "alvo.hpp"
#include "canal_comandos.hpp"
#include "duplos/janela.hpp"
#include "pedido_copia.hpp"

namespace {

// Whether any string in the JSON value could name something outside the current folder.
bool sai_da_pasta(const nlohmann::json& valor) {
    if (valor.is_string()) {
        const auto& t = valor.get_ref<const std::string&>();
        return t.find('/') != std::string::npos || t.starts_with("..") || t.starts_with("~");
    }
    if (valor.is_structured()) {
        for (const auto& item : valor) {
            if (sai_da_pasta(item)) return true;
        }
    }
    return false;
}

// The working folder of the run: a fresh temporary folder holding one small CSV file and one
// subfolder, so that listar and ler_ficheiro find something behind the names they are given.
struct PastaDeTrabalho {
    PastaDeTrabalho() {
        std::string modelo =
            (std::filesystem::temp_directory_path() / "ravoqt-fuzz-XXXXXX").string();
        if (::mkdtemp(modelo.data()) == nullptr || ::chdir(modelo.c_str()) != 0) std::abort();
        std::ofstream("a.csv") << "x;y\n1;2\n";
        std::filesystem::create_directory("d");
        std::ofstream("d/b.txt") << "b";
        pasta = modelo;
    }
    ~PastaDeTrabalho() {
        std::error_code erro;
        std::filesystem::remove_all(pasta, erro);
    }
    PastaDeTrabalho(const PastaDeTrabalho&) = delete;
    PastaDeTrabalho& operator=(const PastaDeTrabalho&) = delete;
    std::string pasta;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace ravoqt;
    using fuzz::exigir;
    static const PastaDeTrabalho pasta;
    const std::string_view bytes = fuzz::como_texto(dados, tamanho);
    const auto fim = bytes.find('\n');
    const std::string_view comando = bytes.substr(0, fim);
    const std::string_view argumentos =
        fim == std::string_view::npos ? std::string_view() : bytes.substr(fim + 1);

    const auto copia = ler_pedido_copia(argumentos);
    if (const auto* pedido = std::get_if<PedidoCopia>(&copia)) {
        // What is accepted is exactly the body it came from.
        exigir(corpo_pedido_copia(pedido->texto, pedido->html) == argumentos);
    }

    if (comando == "listar" || comando == "ler_ficheiro") {
        const auto json = nlohmann::json::parse(argumentos, nullptr, false);
        if (json.is_discarded() || sai_da_pasta(json)) return 0;
    }
    Estado estado;
    duplos::ShellMemoria shell;
    const auto resposta = despachar(estado, shell, comando, argumentos);
    if (const auto* json = std::get_if<RespostaJson>(&resposta)) {
        // Every JSON answer is one well-formed document.
        exigir(!nlohmann::json::parse(json->texto, nullptr, false).is_discarded());
    }
    return 0;
}
