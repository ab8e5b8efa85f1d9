/*
 * Reads minisign public keys and signatures and verifies content against them with libgcrypt. A
 * caller parses the key and the signature text first, then passes both to one of the
 * verificar_assinatura overloads, for bytes in memory or for a file on disk. Both overloads
 * compare the key id, then check the signature of the content, then the global signature that
 * covers the trusted comment. campos_comentario splits that comment into fields but checks no
 * signature, so what it returns proves nothing until verification has succeeded. The only shared
 * state is the one-time set-up of libgcrypt.
 */
#include "assinatura_minisign.hpp"

#include <gcrypt.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base64.hpp"

namespace ravoqt {

namespace {

constexpr std::string_view prefixo_nao_confiavel = "untrusted comment:";
// The final space belongs to the prefix: the comment starts right after it, and those exact bytes
// enter the message of the global signature.
constexpr std::string_view prefixo_confiavel = "trusted comment: ";
constexpr std::size_t limite_comentario = 1024;

// One line of `texto` from `pos`, without its line feed (and a carriage return before it).
std::string_view linha(std::string_view texto, std::size_t& pos) {
    // npos marks a line that does not exist, which an empty result alone could not tell from a
    // blank line. Once set it stays set, so a caller can read several lines and test once at the
    // end.
    if (pos >= texto.size()) {
        pos = std::string_view::npos;
        return {};
    }
    const auto fim = texto.find('\n', pos);
    std::string_view l = texto.substr(pos, fim == std::string_view::npos ? fim : fim - pos);
    // A last line without a line feed leaves pos at the size, not at npos: reading "abc" from 0
    // gives "abc" and pos 3, and only the next call yields npos.
    pos = fim == std::string_view::npos ? texto.size() : fim + 1;
    if (l.ends_with('\r')) l.remove_suffix(1);
    return l;
}

// Must run before any other libgcrypt call here. call_once lets several threads verify at the same
// time while the set-up happens once, with the version check first, as the library requires.
void iniciar_gcrypt() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        // Verification only: no secret memory is needed.
        gcry_check_version(GCRYPT_VERSION);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Owns an S-expression, so the early returns of ed25519_valida release whatever was already built.
struct LibertarSexp {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, LibertarSexp>;

// Closes the digest handle on every way out of the file overload, read failures included.
struct FecharMd {
    void operator()(gcry_md_hd_t h) const { gcry_md_close(h); }
};
using Resumo = std::unique_ptr<std::remove_pointer_t<gcry_md_hd_t>, FecharMd>;

// Ed25519 (RFC 8032, pure) over `mensagem`.
bool ed25519_valida(const std::array<std::uint8_t, 32>& chave,
                    const std::array<std::uint8_t, 64>& assinatura, const void* mensagem,
                    std::size_t tamanho) {
    iniciar_gcrypt();
    gcry_sexp_t k = nullptr;
    gcry_sexp_t s = nullptr;
    gcry_sexp_t d = nullptr;
    if (gcry_sexp_build(&k, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(chave.size()), chave.data()) != 0) {
        return false;
    }
    Sexp k_(k);
    // The 64 signature bytes are two halves: R in bytes 0 to 31 and S in bytes 32 to 63.
    if (gcry_sexp_build(&s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, assinatura.data(), 32,
                        assinatura.data() + 32) != 0) {
        return false;
    }
    Sexp s_(s);
    // An empty %b is taken as no value at all; minisign can sign an empty file.
    static const std::uint8_t vazio = 0;
    // %b reads an int length and then a pointer, hence the cast. Pre-hashed content arrives as 64
    // bytes, and legacy content has been held to limite_legado by the callers.
    if (gcry_sexp_build(&d, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(tamanho), tamanho == 0 ? &vazio : mensagem) != 0) {
        return false;
    }
    Sexp d_(d);
    // Zero means a good signature; any error code, whatever its cause, counts as not valid.
    return gcry_pk_verify(s, d, k) == 0;
}

// The signed message is the 64 bytes of the content signature followed by the comment text. This
// ties the comment to that signature: changing either one, or pairing the comment with another
// signature, makes the check fail.
Resultado<> verificar_global(const ChavePublica& chave, const AssinaturaMinisign& a) {
    std::string mensagem(reinterpret_cast<const char*>(a.assinatura.data()), a.assinatura.size());
    mensagem += a.comentario_confiavel;
    if (!ed25519_valida(chave.ed25519, a.assinatura_global, mensagem.data(), mensagem.size())) {
        return Falha{"a assinatura do comentário de confiança não confere"};
    }
    return {};
}

// The id only tells which key was used, so that a wrong key gets its own message. It proves
// nothing by itself; the Ed25519 checks decide.
Resultado<> verificar_id(const ChavePublica& chave, const AssinaturaMinisign& a) {
    if (a.id != chave.id) return Falha{"assinado com outra chave"};
    return {};
}

}  // namespace

// Takes the whole key file encoded in base64: a comment line, then a key line that is itself
// base64 and must end in a line feed. Anything malformed yields nullopt.
std::optional<ChavePublica> ler_chave_publica(std::string_view base64) {
    const auto ficheiro = descodificar_base64(base64);
    if (!ficheiro) return std::nullopt;
    const std::string_view texto = *ficheiro;
    const auto fim_comentario = texto.find('\n');
    if (fim_comentario == std::string_view::npos ||
        !texto.substr(0, fim_comentario).starts_with(prefixo_nao_confiavel)) {
        return std::nullopt;
    }
    std::string_view linha_chave = texto.substr(fim_comentario + 1);
    if (!linha_chave.ends_with('\n')) return std::nullopt;
    linha_chave.remove_suffix(1);
    const auto bruta = descodificar_base64(linha_chave);
    // 42 bytes: the two-letter algorithm, the 8-byte key id and the 32-byte key, so the id starts
    // at offset 2 and the key at 10.
    if (!bruta || bruta->size() != 2 + 8 + 32 || !bruta->starts_with("Ed")) return std::nullopt;
    ChavePublica chave;
    std::copy_n(bruta->begin() + 2, 8, chave.id.begin());
    std::copy_n(bruta->begin() + 10, 32, chave.ed25519.begin());
    return chave;
}

Resultado<AssinaturaMinisign> ler_assinatura(std::string_view texto) {
    if (texto.size() > 4096) return Falha{"assinatura: longa demais"};
    std::size_t pos = 0;
    const auto nao_confiavel = linha(texto, pos);
    const auto assinatura = linha(texto, pos);
    const auto confiavel = linha(texto, pos);
    const auto global = linha(texto, pos);
    // pos is npos here only if one of the four reads found no line. A fourth line without a line
    // feed leaves it at the size and passes.
    if (pos == std::string_view::npos) return Falha{"assinatura: menos de quatro linhas"};
    // Blank lines at the end are accepted; any other text is refused.
    while (pos != std::string_view::npos && pos < texto.size()) {
        if (!linha(texto, pos).empty()) return Falha{"assinatura: texto depois da quarta linha"};
    }
    if (!nao_confiavel.starts_with(prefixo_nao_confiavel)) {
        return Falha{"assinatura: sem comentário não confiável"};
    }
    if (!confiavel.starts_with(prefixo_confiavel)) {
        return Falha{"assinatura: sem comentário de confiança"};
    }
    AssinaturaMinisign a;
    a.comentario_confiavel = std::string(confiavel.substr(prefixo_confiavel.size()));
    if (a.comentario_confiavel.size() > limite_comentario) {
        return Falha{"assinatura: comentário de confiança longo demais"};
    }
    const auto bruta = descodificar_base64(assinatura);
    if (!bruta || bruta->size() != 2 + 8 + 64) {
        return Falha{"assinatura: linha da assinatura malformada"};
    }
    // The case of the second letter picks the scheme: "ED" signs the BLAKE2b-512 digest of the
    // content, "Ed" signs the content itself. The letters must be compared exactly.
    if (bruta->starts_with("ED")) {
        a.pre_resumo = true;
    } else if (!bruta->starts_with("Ed")) {
        return Falha{"assinatura: algoritmo desconhecido"};
    }
    std::copy_n(bruta->begin() + 2, 8, a.id.begin());
    std::copy_n(bruta->begin() + 10, 64, a.assinatura.begin());
    const auto bruta_global = descodificar_base64(global);
    if (!bruta_global || bruta_global->size() != 64) {
        return Falha{"assinatura: linha da assinatura global malformada"};
    }
    std::copy_n(bruta_global->begin(), 64, a.assinatura_global.begin());
    return a;
}

Resultado<> verificar_assinatura(const ChavePublica& chave, const AssinaturaMinisign& assinatura,
                                 std::string_view conteudo) {
    if (auto id = verificar_id(chave, assinatura); !id) return id;
    // The digest below is computed before ed25519_valida would do the set-up.
    iniciar_gcrypt();
    bool valida = false;
    if (assinatura.pre_resumo) {
        std::array<std::uint8_t, 64> resumo{};
        gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, resumo.data(), conteudo.data(), conteudo.size());
        valida = ed25519_valida(chave.ed25519, assinatura.assinatura, resumo.data(), resumo.size());
    } else {
        if (conteudo.size() > limite_legado) {
            return Falha{"assinatura antiga sobre um ficheiro grande demais"};
        }
        valida =
            ed25519_valida(chave.ed25519, assinatura.assinatura, conteudo.data(), conteudo.size());
    }
    if (!valida) return Falha{"a assinatura do ficheiro não confere"};
    return verificar_global(chave, assinatura);
}

// Gives the same verdict as the overload in memory, but hashes a pre-hashed file block by block,
// so its size does not matter. A legacy signature needs the whole message at once, so that file is
// loaded, after its size is checked.
Resultado<> verificar_assinatura(const ChavePublica& chave, const AssinaturaMinisign& assinatura,
                                 const std::filesystem::path& ficheiro) {
    if (auto id = verificar_id(chave, assinatura); !id) return id;
    std::ifstream entrada(ficheiro, std::ios::binary);
    if (!entrada) return Falha{"não foi possível abrir o ficheiro descarregado"};
    if (!assinatura.pre_resumo) {
        std::error_code erro;
        const auto tamanho = std::filesystem::file_size(ficheiro, erro);
        if (erro || tamanho > limite_legado) {
            return Falha{"assinatura antiga sobre um ficheiro grande demais"};
        }
        std::string conteudo(static_cast<std::size_t>(tamanho), '\0');
        // The file must hold exactly the measured size: a shorter one fails the read, and one that
        // has grown still has a byte for peek to find.
        if (!entrada.read(conteudo.data(), static_cast<std::streamsize>(conteudo.size())) ||
            entrada.peek() != std::char_traits<char>::eof()) {
            return Falha{"não foi possível ler o ficheiro descarregado"};
        }
        return verificar_assinatura(chave, assinatura, std::string_view(conteudo));
    }
    iniciar_gcrypt();
    gcry_md_hd_t h = nullptr;
    if (gcry_md_open(&h, GCRY_MD_BLAKE2B_512, 0) != 0) return Falha{"BLAKE2b-512 indisponível"};
    Resumo h_(h);
    std::vector<char> bloco(std::size_t{1} << 16U);
    // The last read is usually short and sets the fail bit, yet its bytes count, so gcount is
    // used. A file of 100 000 bytes is hashed as 65 536 and then 34 464.
    while (entrada) {
        entrada.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        const auto lidos = entrada.gcount();
        if (lidos > 0) gcry_md_write(h, bloco.data(), static_cast<std::size_t>(lidos));
    }
    // The loop ends on a read error as well as at the end of the file; without this test a partial
    // digest would be reported as a bad signature.
    if (!entrada.eof()) return Falha{"não foi possível ler o ficheiro descarregado"};
    std::array<std::uint8_t, 64> resumo{};
    // gcry_md_read finishes the digest and points into memory owned by the handle, so the bytes
    // are copied out while h_ is alive.
    std::copy_n(gcry_md_read(h, GCRY_MD_BLAKE2B_512), 64, resumo.begin());
    if (!ed25519_valida(chave.ed25519, assinatura.assinatura, resumo.data(), resumo.size())) {
        return Falha{"a assinatura do ficheiro não confere"};
    }
    return verificar_global(chave, assinatura);
}

// Splits "name:value" fields separated by tabs. The first colon ends the name, so "a:1:2" gives
// the value "1:2". Repeated names are refused, leaving no doubt about which value holds.
Resultado<std::map<std::string, std::string, std::less<>>> campos_comentario(
    std::string_view comentario) {
    std::map<std::string, std::string, std::less<>> campos;
    std::size_t inicio = 0;
    // The equality lets an empty comment, or one ending in a tab, yield an empty last field, which
    // is refused for having no name.
    while (inicio <= comentario.size()) {
        const auto fim = comentario.find('\t', inicio);
        const auto campo =
            comentario.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio);
        const auto dois_pontos = campo.find(':');
        if (dois_pontos == std::string_view::npos || dois_pontos == 0) {
            return Falha{"comentário de confiança: um campo sem nome"};
        }
        if (!campos.emplace(campo.substr(0, dois_pontos), campo.substr(dois_pontos + 1)).second) {
            return Falha{"comentário de confiança: um campo dado duas vezes"};
        }
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
    }
    return campos;
}

}  // namespace ravoqt
