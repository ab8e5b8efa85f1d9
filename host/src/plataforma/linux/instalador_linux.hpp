#pragma once

#include <filesystem>
#include <optional>

#include "plataforma/atualizacao.hpp"
#include "plataforma/linux/instalacao.hpp"

namespace ravoqt {

// Installs a verified release archive (a tar of what `make install` lays out, compressed or
// not) into the versioned layout of instalacao.hpp: the archive's lib/ravoqt/<version> folder is
// unpacked into a private folder beside the installation, checked, moved in with rename(2), and
// the link `atual` is replaced by a new one, also with rename(2). Up to that last step the old
// version is untouched and in use; after it the new one is. The version in use before is kept
// (one step back by hand); older ones are removed.
//
// Archive members are refused when they could write outside the unpacking folder (absolute
// names, "..", links that point out or are followed, hard links) or are anything but files,
// folders and links; files keep at most mode 0755.
class InstaladorLinux final : public Instalador {
  public:
    // `instalacao`: none when the program does not run from an installed layout (it then cannot
    // update). `pasta_temporaria`: the private folder for downloads.
    InstaladorLinux(std::optional<InstalacaoLinux> instalacao,
                    std::filesystem::path pasta_temporaria);

    // The running program's installation (/proc/self/exe) and a folder in the user's cache
    // ($XDG_CACHE_HOME, ~/.cache, else $XDG_RUNTIME_DIR).
    static InstaladorLinux do_programa();

    Resultado<> pode_atualizar() override;
    Resultado<std::filesystem::path> pasta_temporaria() override;
    Resultado<> instalar(const std::filesystem::path& ficheiro_verificado) override;

  private:
    std::optional<InstalacaoLinux> instalacao_;
    std::filesystem::path pasta_temporaria_;
};

}  // namespace ravoqt
