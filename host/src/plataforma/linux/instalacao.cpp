/*
 * Recognises an installed version from the shape of the executable's path, going up from the
 * program to the version folder and its root. The disk is consulted only at the end, for the link.
 */
#include "plataforma/linux/instalacao.hpp"

#include <algorithm>
#include <cctype>

namespace ravoqt {

namespace fs = std::filesystem;

bool nome_de_versao(std::string_view nome) {
    // Refusing a leading dot also rules out "." and "..".
    if (nome.empty() || nome.size() > 64 || nome.front() == '.' || nome == ligacao_atual) {
        return false;
    }
    // Taken as unsigned char because std::isalnum is undefined for negative values.
    return std::all_of(nome.begin(), nome.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '+' || c == '_';
    });
}

std::optional<InstalacaoLinux> instalacao_de(const fs::path& executavel) {
    if (!executavel.is_absolute()) return std::nullopt;
    const fs::path pasta = executavel.parent_path();
    fs::path versao;
    if (executavel.filename() == "ravoqt" && pasta.filename() == "bin") {
        versao = pasta.parent_path();
    } else if (executavel.filename() == "ravoqt-janela" && pasta.filename() == "ravoqt" &&
               pasta.parent_path().filename() == "libexec") {
        versao = pasta.parent_path().parent_path();
    } else {
        return std::nullopt;
    }
    // For /usr/lib/ravoqt/1.2/bin/ravoqt, versao ends in 1.2 and raiz is /usr/lib/ravoqt.
    const fs::path raiz = versao.parent_path();
    if (!nome_de_versao(versao.filename().string()) || raiz.filename() != "ravoqt" ||
        raiz.parent_path().filename() != "lib") {
        return std::nullopt;
    }
    std::error_code erro;
    // With an error code, a failed query also reads as false, so it gives none instead of
    // throwing.
    if (!fs::is_symlink(raiz / ligacao_atual, erro)) return std::nullopt;
    return InstalacaoLinux{raiz, versao.filename().string()};
}

fs::path lancador_estavel(const InstalacaoLinux& instalacao) {
    return instalacao.raiz / ligacao_atual / "bin" / "ravoqt";
}

}  // namespace ravoqt
