#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// Registry value types, with their Windows numbers.
enum class TipoValor : std::uint32_t {
    nenhum = 0,
    sz = 1,
    expand_sz = 2,
    binario = 3,
    dword = 4,
    dword_big_endian = 5,
    multi_sz = 7,
    qword = 11,
};

// A value as stored: its type and its raw bytes (strings are UTF-16LE with their NUL).
struct ValorRegisto {
    TipoValor tipo = TipoValor::nenhum;
    std::vector<std::uint8_t> dados;
};

// An open key; closed when destroyed.
class ChaveRegisto {
  public:
    ChaveRegisto() = default;
    ChaveRegisto(const ChaveRegisto&) = delete;
    ChaveRegisto& operator=(const ChaveRegisto&) = delete;
    virtual ~ChaveRegisto() = default;

    // REG_SZ from UTF-8 text; an empty name is the key's default value.
    virtual Resultado<> escrever_texto(std::string_view nome, std::string_view texto) = 0;
    virtual Resultado<> escrever_dword(std::string_view nome, std::uint32_t valor) = 0;
    // Nothing when the value does not exist or cannot be read.
    virtual std::optional<ValorRegisto> ler(std::string_view nome) = 0;
    virtual Resultado<> apagar_valor(std::string_view nome) = 0;
};

enum class AcessoRegisto { leitura, escrita, leitura_escrita };

// The current user's registry hive (HKEY_CURRENT_USER). Paths use backslashes.
class Registo {
  public:
    Registo() = default;
    Registo(const Registo&) = delete;
    Registo& operator=(const Registo&) = delete;
    virtual ~Registo() = default;

    // Creates the key (and missing parents) or opens it, with all access, non-volatile.
    virtual Resultado<std::unique_ptr<ChaveRegisto>> criar_chave(std::string_view caminho) = 0;
    // Opens an existing key.
    virtual Resultado<std::unique_ptr<ChaveRegisto>> abrir_chave(std::string_view caminho,
                                                                 AcessoRegisto acesso) = 0;
    // Deletes the key with its whole subtree.
    virtual Resultado<> apagar_arvore(std::string_view caminho) = 0;
};

}  // namespace ravoqt
