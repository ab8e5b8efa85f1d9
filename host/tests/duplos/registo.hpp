/*
 * Stands in for the registry and for started programs, so that the registry integration can be
 * tested in memory. Opening or creating a key hands out a handle that holds a lower-case path and
 * looks its node up in the shared map on each call, so handles to one key see the same values and
 * notice when it is deleted. Tests seed and inspect that map through the helpers, and make chosen
 * keys or values fail by listing them in the refusal sets. Commands are only written down as text,
 * in call order, and answered with fixed results.
 */
#pragma once

// Doubles of the Windows registry and of system commands, for the registry integration.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "integracao_registo.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/registo.hpp"
#include "unicode.hpp"

namespace ravoqt::duplos {

// The HKEY_CURRENT_USER hive in memory. Key and value names compare without regard to case.
class RegistoMemoria final : public Registo {
  public:
    // Holds the values of one key under lower-case names. Subkeys are not nested here; they are
    // separate entries whose path begins with the parent's.
    struct No {
        std::map<std::string, ValorRegisto> valores;
    };

    // Keeps a reference to the registry, so it must not outlive it. It stores the path instead of
    // a node pointer, so using a handle after apagar_arvore gives a failure and not a dangling
    // access.
    class ChaveMemoria final : public ChaveRegisto {
      public:
        ChaveMemoria(RegistoMemoria& r, std::string caminho, AcessoRegisto acesso)
            : r_(r), caminho_(std::move(caminho)), acesso_(acesso) {}
        Resultado<> escrever_texto(std::string_view nome, std::string_view texto) override {
            // Stored as Windows stores a string: UTF-16, low byte first, with a closing zero. "A"
            // becomes the four bytes 41 00 00 00.
            std::u16string u = utf8_para_utf16(texto);
            u.push_back(u'\0');
            std::vector<std::uint8_t> bytes;
            for (char16_t c : u) {
                bytes.push_back(static_cast<std::uint8_t>(c & 0xFFU));
                bytes.push_back(static_cast<std::uint8_t>(c >> 8U));
            }
            return escrever(nome, ValorRegisto{TipoValor::sz, std::move(bytes)});
        }
        Resultado<> escrever_dword(std::string_view nome, std::uint32_t v) override {
            // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
            return escrever(nome, ValorRegisto{TipoValor::dword,
                                               {static_cast<std::uint8_t>(v & 0xFFU),
                                                static_cast<std::uint8_t>((v >> 8U) & 0xFFU),
                                                static_cast<std::uint8_t>((v >> 16U) & 0xFFU),
                                                static_cast<std::uint8_t>(v >> 24U)}});
        }
        std::optional<ValorRegisto> ler(std::string_view nome) override {
            // A handle opened for writing alone reads as if the value were absent, so code that
            // asks for too little access shows up in a test.
            if (acesso_ == AcessoRegisto::escrita) return std::nullopt;
            auto* no = r_.no(caminho_);
            if (!no) return std::nullopt;
            auto it = no->valores.find(minusculas(nome));
            if (it == no->valores.end()) return std::nullopt;
            return it->second;
        }
        Resultado<> apagar_valor(std::string_view nome) override {
            if (acesso_ == AcessoRegisto::leitura) return Falha{"acesso negado"};
            auto* no = r_.no(caminho_);
            // Erasing counts the removed entries; zero means there was no such value, which is
            // reported as a failure.
            if (!no || no->valores.erase(minusculas(nome)) == 0) return Falha{"não existe"};
            return {};
        }

      private:
        // Both kinds of write end here. Access, refusal and existence of the key are checked
        // first, so escritas counts only the writes that took effect.
        Resultado<> escrever(std::string_view nome, ValorRegisto valor) {
            if (acesso_ == AcessoRegisto::leitura) return Falha{"acesso negado"};
            if (r_.valores_recusados.contains(minusculas(caminho_ + "|" + std::string(nome)))) {
                return Falha{"Acesso negado. (os error 5)"};
            }
            auto* no = r_.no(caminho_);
            if (!no) return Falha{"chave apagada"};
            no->valores[minusculas(nome)] = std::move(valor);
            ++r_.escritas;
            return {};
        }
        RegistoMemoria& r_;
        std::string caminho_;
        AcessoRegisto acesso_;
    };

    Resultado<std::unique_ptr<ChaveRegisto>> criar_chave(std::string_view caminho) override {
        const std::string c = minusculas(caminho);
        // Checked before a node is added, so a refused key leaves no parents behind. Only the full
        // path is compared: refusing a key does not refuse those below it.
        if (chaves_recusadas.contains(c)) return Falha{"Acesso negado. (os error 5)"};
        // Parents come into being with the key.
        for (std::size_t p = c.find('\\'); p != std::string::npos; p = c.find('\\', p + 1)) {
            // Indexing adds an empty node only where there is none, so existing values stay. For
            // a\b\c the loop adds a and a\b, and the line after it adds the key itself.
            nos[c.substr(0, p)];
        }
        nos[c];
        return std::unique_ptr<ChaveRegisto>(
            std::make_unique<ChaveMemoria>(*this, c, AcessoRegisto::leitura_escrita));
    }
    Resultado<std::unique_ptr<ChaveRegisto>> abrir_chave(std::string_view caminho,
                                                         AcessoRegisto acesso) override {
        const std::string c = minusculas(caminho);
        // Noted before the key is looked up, so failed openings are listed too.
        aberturas.emplace_back(c, acesso);
        if (!nos.contains(c)) return Falha{"O sistema não conseguiu localizar (os error 2)"};
        return std::unique_ptr<ChaveRegisto>(std::make_unique<ChaveMemoria>(*this, c, acesso));
    }
    Resultado<> apagar_arvore(std::string_view caminho) override {
        const std::string c = minusculas(caminho);
        if (!nos.contains(c)) return Falha{"não existe"};
        std::erase_if(nos, [&](const auto& par) {
            // The backslash keeps siblings out: deleting a\b takes a\b\c with it but leaves a\bc.
            return par.first == c || par.first.starts_with(c + "\\");
        });
        return {};
    }

    // Test helpers.
    bool existe(std::string_view caminho) const { return nos.contains(minusculas(caminho)); }
    // Reads the map directly, with no access check and no entry in aberturas, so inspecting does
    // not disturb what a test counts.
    std::optional<ValorRegisto> valor(std::string_view caminho, std::string_view nome) const {
        auto it = nos.find(minusculas(caminho));
        if (it == nos.end()) return std::nullopt;
        auto v = it->second.valores.find(minusculas(nome));
        if (v == it->second.valores.end()) return std::nullopt;
        return v->second;
    }
    std::optional<std::string> texto(std::string_view caminho, std::string_view nome) const {
        auto v = valor(caminho, nome);
        if (!v) return std::nullopt;
        return texto_de_valor(*v);
    }
    // Goes through an ordinary handle, so it adds to escritas and obeys the refusal sets; the key
    // must be one that can be created.
    void por_texto(std::string_view caminho, std::string_view nome, std::string_view t) {
        (void)criar_chave(caminho).valor()->escrever_texto(nome, t);
    }
    void por_valor(std::string_view caminho, std::string_view nome, ValorRegisto v) {
        (void)criar_chave(caminho);
        // Written straight into the map, so escritas does not change and valores_recusados is not
        // consulted.
        nos[minusculas(caminho)].valores[minusculas(nome)] = std::move(v);
    }

    // Folds only ASCII letters; the bytes of accented letters pass unchanged, so names differing
    // in the case of an accent stay distinct.
    static std::string minusculas(std::string_view t) {
        std::string r(t);
        std::transform(r.begin(), r.end(), r.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return r;
    }

    std::map<std::string, No> nos;
    std::set<std::string> chaves_recusadas;   // lower-case key paths that cannot be created
    std::set<std::string> valores_recusados;  // lower-case "key|value" that cannot be written
    std::vector<std::pair<std::string, AcessoRegisto>> aberturas;
    int escritas = 0;

  private:
    // The pointer holds only until the node is erased, so callers fetch it anew for each
    // operation.
    No* no(const std::string& caminho) {
        auto it = nos.find(caminho);
        return it == nos.end() ? nullptr : &it->second;
    }
};

class ProcessosFalsos final : public Processos {
  public:
    std::string caminho_executavel() override { return exe; }
    Resultado<int> executar(const std::string& programa,
                            const std::vector<std::string>& argumentos) override {
        chamadas.push_back(linha("executar", programa, argumentos));
        return 0;
    }
    Resultado<SaidaProcesso> executar_capturando(
        const std::string& programa, const std::vector<std::string>& argumentos) override {
        chamadas.push_back(linha("capturar", programa, argumentos));
        // The call is recorded even when it fails. Once set, the same output with exit code 0
        // answers every captured program, whatever its name.
        if (!saida_tasklist) return Falha{"não arrancou"};
        return SaidaProcesso{0, *saida_tasklist, ""};
    }
    Resultado<> lancar(const std::string& programa,
                       const std::vector<std::string>& argumentos) override {
        chamadas.push_back(linha("lancar", programa, argumentos));
        return {};
    }

    // Brackets around each argument show where it ends: one argument "a b" gives [a b], two give
    // [a] [b].
    static std::string linha(std::string_view como, const std::string& programa,
                             const std::vector<std::string>& argumentos) {
        std::string r = std::string(como) + " " + programa;
        for (const auto& a : argumentos) r += " [" + a + "]";
        return r;
    }

    std::string exe = R"(D:\App\prog.exe)";
    std::optional<std::string> saida_tasklist;
    std::vector<std::string> chamadas;
};

}  // namespace ravoqt::duplos
