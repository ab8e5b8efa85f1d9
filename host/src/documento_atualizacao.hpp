#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "assinatura_minisign.hpp"
#include "plataforma/resultado.hpp"

// The update document (latest.json): one file for every platform, described in
// docs/atualizacoes.md.

namespace ravoqt {

// The platform keys of the document's "platforms" object.
inline constexpr std::string_view plataforma_linux = "linux-x86_64";
inline constexpr std::string_view plataforma_windows = "windows-x86_64";

// What the document offers to one platform.
struct DocumentoAtualizacao {
    std::string versao;                // "version", a semantic version
    std::optional<std::string> notas;  // "notes"; nothing when absent, null or empty
    std::string endereco;              // the platform's "url", https only
    AssinaturaMinisign assinatura;     // the platform's "signature" (a whole .minisig text), read
    std::string nome_ficheiro;         // the last segment of the address's path
};

// The most a document may hold, in bytes.
inline constexpr std::size_t limite_documento = std::size_t{1} << 20U;

// Reads the document and picks the entry of `plataforma`. A failure says why, for the log:
// not JSON, too large or too deeply nested, a missing or mistyped field, no entry for this
// platform, an address that is not https or whose file name is not plain, a signature that does
// not read (ler_assinatura; it is read here once, and verified after the download).
Resultado<DocumentoAtualizacao> ler_documento(std::string_view texto, std::string_view plataforma);

// Whether `endereco` is an absolute https address with a host and no spaces or control
// characters.
bool endereco_https(std::string_view endereco);

// The file name at the end of an https address's path ("…/ravoqt-0.3.0.tar.gz?x" gives
// "ravoqt-0.3.0.tar.gz"); nothing unless it is a plain name: letters, digits, ".", "_", "-",
// "+", not starting with a dot, at most 128 characters.
std::optional<std::string> nome_do_ficheiro(std::string_view endereco);

}  // namespace ravoqt
