#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "plataforma/atualizacao.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

// The switches of the per-user installer (programa/instalador.nsi) for an update: passive (its
// progress only, no questions, closes by itself) and the update path, which leaves the Explorer
// integration as the user has it and starts ravoQT again at the end, with its window, the old
// one if the new could not be put in place.
inline constexpr std::string_view instalador_passivo = "/P";
inline constexpr std::string_view instalador_atualizar = "/ATUALIZAR";

// Where things are: the running program, the folder the installer installs into, and the folder
// under which the private download folder is made ("ravoQT\atualizacao" under it).
struct PastasInstalador {
    std::filesystem::path programa;
    std::filesystem::path instalacao;
    std::filesystem::path dados;
};

// This machine's: the running executable, %LOCALAPPDATA%\Programs\ravoQT (the installer's
// folder) and %LOCALAPPDATA%. Empty paths when LOCALAPPDATA is not set.
PastasInstalador pastas_do_sistema();

// The Windows installer of a release: the verified NSIS installer is started in its passive
// update mode and this call returns; the program must then quit (the installer asks it to, by
// its window, and waits), so that its files can be replaced.
class InstaladorWin32 final : public Instalador {
  public:
    explicit InstaladorWin32(PastasInstalador pastas);

    // Only the installed copy updates itself: a copy run from elsewhere (a build folder, a
    // download) would have the installer write a second installation beside it.
    Resultado<> pode_atualizar() override;
    // %LOCALAPPDATA%\ravoQT\atualizacao, readable and writable by this user only. Made on first
    // use; what an earlier run left in it (a downloaded installer) is removed the first time.
    Resultado<std::filesystem::path> pasta_temporaria() override;
    Resultado<> instalar(const std::filesystem::path& ficheiro_verificado) override;

    // Whether an installer has been started: a restart must then only quit, the installer
    // starts the new version.
    [[nodiscard]] bool instalador_iniciado() const { return iniciado_.load(); }

  private:
    PastasInstalador pastas_;
    std::mutex mutex_;
    bool limpa_ = false;
    Pega em_uso_;  // the started installer's file
    std::atomic<bool> iniciado_{false};
};

}  // namespace ravoqt::win32
