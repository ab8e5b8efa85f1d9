#pragma once

// Key pairs and signatures made at test time with the minisign tool: no key is ever committed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pasta_temporaria.hpp"

namespace ravoqt::teste {

class MinisignTeste {
  public:
    // Makes the key pairs "a" and "b" (without password).
    MinisignTeste() {
        for (const char* nome : {"a", "b"}) {
            correr("minisign -G -W -p '" + pasta_.caminho(std::string(nome) + ".pub") + "' -s '" +
                   pasta_.caminho(std::string(nome) + ".sec") + "' </dev/null >/dev/null");
        }
    }

    // The public key as the build setting holds it: Base64 of the public-key file.
    [[nodiscard]] std::string chave(std::string_view nome = "a") const {
        const auto b64 = pasta_.caminho("chave.b64");
        correr("base64 -w0 '" + pasta_.caminho(std::string(nome) + ".pub") + "' > '" + b64 + "'");
        return ler(b64);
    }

    // The .minisig text of `conteudo` signed with key `nome` and this trusted comment; legacy
    // ("Ed") signatures when asked, pre-hashed ("ED") ones otherwise.
    [[nodiscard]] std::string assinar(std::string_view conteudo, std::string_view comentario,
                                      bool legado = false, std::string_view nome = "a") const {
        const auto ficheiro = pasta_.ficheiro("assinado", conteudo);
        const auto assinatura = pasta_.caminho("assinado.minisig");
        const auto comentario_ficheiro = pasta_.ficheiro("comentario", comentario);
        correr("minisign -S " + std::string(legado ? "-l " : "") + "-s '" +
               pasta_.caminho(std::string(nome) + ".sec") + "' -m '" + ficheiro + "' -x '" +
               assinatura + "' -t \"$(cat '" + comentario_ficheiro + "')\" </dev/null >/dev/null");
        return ler(assinatura);
    }

    static std::string ler(const std::string& caminho) {
        std::ifstream entrada(caminho, std::ios::binary);
        std::ostringstream texto;
        texto << entrada.rdbuf();
        return texto.str();
    }

  private:
    static void correr(const std::string& comando) {
        if (std::system(comando.c_str()) != 0) {  // NOLINT(concurrency-mt-unsafe,cert-env33-c)
            throw std::runtime_error("failed: " + comando);
        }
    }

    PastaTemporaria pasta_;
};

// Tests that sign with the key pairs: made once per suite, the minisign tool being slow to start.
class ComChavesMinisign : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { chaves_ = std::make_unique<MinisignTeste>(); }
    static void TearDownTestSuite() { chaves_.reset(); }
    static const MinisignTeste& chaves() { return *chaves_; }

  private:
    static inline std::unique_ptr<MinisignTeste> chaves_;
};

}  // namespace ravoqt::teste
