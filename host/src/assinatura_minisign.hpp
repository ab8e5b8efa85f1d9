#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/resultado.hpp"

// Signatures in minisign's format, verified with libgcrypt (Ed25519, BLAKE2b-512).

namespace ravoqt {

// A minisign public key, taken out of its Base64 text.
struct ChavePublica {
    std::array<std::uint8_t, 8> id{};        // key identifier, as stored (little-endian)
    std::array<std::uint8_t, 32> ed25519{};  // the Ed25519 public key
};
// Reads the key text in the form the build setting holds (chave_atualizacoes): Base64 of two
// lines (a comment line and the key line, each ending in a line feed), where the key line is
// Base64 of "Ed", the 8-byte id and the 32-byte key. Nothing when the text has any other form;
// updates are then refused.
std::optional<ChavePublica> ler_chave_publica(std::string_view base64);

// A signature file (.minisig): four lines, the untrusted comment, the signature, the trusted
// comment and the global signature over the signature and the trusted comment.
struct AssinaturaMinisign {
    bool pre_resumo = false;           // "ED": the file's BLAKE2b-512 was signed; "Ed": the file
    std::array<std::uint8_t, 8> id{};  // the identifier of the key that signed
    std::array<std::uint8_t, 64> assinatura{};
    std::string comentario_confiavel;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> assinatura_global{};
};

// Reads the text of a signature file; a failure says what is wrong with it.
Resultado<AssinaturaMinisign> ler_assinatura(std::string_view texto);

// Legacy ("Ed") signatures sign the whole file, which libgcrypt takes as one S-expression value;
// those hold less than 64 KiB. Larger files need the pre-hashed ("ED") form, minisign's default.
inline constexpr std::uintmax_t limite_legado = 60000;

// Verifies `ficheiro` against the signature and the key: the key identifier, the signature of
// the file's contents and the global signature of the trusted comment. A legacy signature over
// more than limite_legado bytes is refused.
Resultado<> verificar_assinatura(const ChavePublica& chave, const AssinaturaMinisign& assinatura,
                                 const std::filesystem::path& ficheiro);

// The same for bytes in memory.
Resultado<> verificar_assinatura(const ChavePublica& chave, const AssinaturaMinisign& assinatura,
                                 std::string_view conteudo);

// The trusted comment's "name:value" fields, separated by tabs (as minisign writes
// "timestamp:…\tfile:…"). A field given twice, or a field without a colon, makes it unreadable.
Resultado<std::map<std::string, std::string, std::less<>>> campos_comentario(
    std::string_view comentario);

}  // namespace ravoqt
