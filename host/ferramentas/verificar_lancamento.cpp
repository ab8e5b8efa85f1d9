// Checks a release folder as the updater will: reads latest.json, and for each platform released
// finds its file beside the document (by the address's file name), checks that the address lies
// under the given base, that the trusted comment names the version and the file, and verifies
// the signature with the given public key.
//
//   verificar_lancamento <release folder> <base address> <public-key file> [platform]...
//
// The platforms are the document's keys (linux-x86_64, windows-x86_64; default: both), and the
// document must offer exactly those. Prints one line per platform; exits 0 when every platform
// verifies, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "atualizador.hpp"
#include "base64.hpp"
#include "definicoes.hpp"
#include "documento_atualizacao.hpp"

namespace {

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ravoqt;
    if (argc < 4) {
        std::cerr << "usage: verificar_lancamento <release folder> <base address> <public-key "
                     "file> [platform]...\n";
        return 2;
    }
    const std::filesystem::path pasta = argv[1];
    std::string base = argv[2];
    if (!base.ends_with('/')) base += '/';
    const std::string chave = codificar_base64(ler(argv[3]));
    const std::string documento = ler(pasta / "latest.json");
    std::vector<std::string> plataformas(argv + 4, argv + argc);
    if (plataformas.empty()) {
        plataformas = {std::string(plataforma_linux), std::string(plataforma_windows)};
    }
    bool tudo_certo = true;
    // A platform the document offers beyond those released would be offered unchecked.
    const auto raiz = nlohmann::json::parse(documento, nullptr, false);
    if (raiz.is_object() && raiz.contains("platforms") && raiz.at("platforms").is_object()) {
        for (const auto& item : raiz.at("platforms").items()) {
            if (std::find(plataformas.begin(), plataformas.end(), item.key()) ==
                plataformas.end()) {
                std::cout << "FAILED " << item.key() << ": offered, but not released\n";
                tudo_certo = false;
            }
        }
    }
    for (const auto& plataforma : plataformas) {
        auto oferta = ler_documento(documento, plataforma);
        std::string erro;
        if (!oferta) {
            erro = oferta.falha().texto;
        } else if (oferta.valor().endereco != base + oferta.valor().nome_ficheiro) {
            erro = "the address " + oferta.valor().endereco + " is not under " + base;
        } else if (auto verificacao = preparar_verificacao(chave, oferta.valor()); !verificacao) {
            erro = verificacao.falha().texto;
        } else if (auto feito = verificar_descarga(verificacao.valor(),
                                                   pasta / oferta.valor().nome_ficheiro);
                   !feito) {
            erro = feito.falha().texto;
        }
        if (erro.empty()) {
            std::cout << "ok " << plataforma << " " << oferta.valor().versao << " "
                      << oferta.valor().nome_ficheiro << "\n";
        } else {
            std::cout << "FAILED " << plataforma << ": " << erro << "\n";
            tudo_certo = false;
        }
    }
    return tudo_certo ? 0 : 1;
}
