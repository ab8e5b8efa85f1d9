#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/integracao.hpp"

namespace ravoqt {

// The user's own base folders (freedesktop base directories).
struct PastasXdg {
    std::filesystem::path dados;         // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path configuracao;  // $XDG_CONFIG_HOME, else ~/.config

    // From the environment; a relative XDG_*_HOME is ignored, as the base-directory rules say.
    // Nothing when neither the variables nor HOME give an absolute folder.
    static std::optional<PastasXdg> do_ambiente();
};

// The file-manager integration of the Linux desktop, in files under the user's own folders:
// "Abrir no ravoQT" on folders, folder backgrounds and files for Nautilus (a script), Dolphin
// (a service menu), Nemo (two actions: selection and background), Thunar (a custom action in its
// uca.xml, beside the user's own) and file managers that read file-manager/actions (Caja and
// others); and the start at sign-in with "--fundo". Win+Z belongs
// to no file manager here: taking it and restarting the file manager do nothing and succeed.
class IntegracaoXdg final : public Integracao {
  public:
    IntegracaoXdg(std::filesystem::path executavel, PastasXdg pastas)
        : executavel_(std::move(executavel)), pastas_(std::move(pastas)) {}

    // True when the folder entry exists (the Nautilus script).
    bool esta_registado() override;
    Resultado<> instalar_integracao() override;
    void remover_integracao() override;
    Resultado<> tirar_win_z() override { return {}; }
    void reiniciar_gestor_ficheiros() override {}

    // Every file the installation writes, in the order it writes them.
    std::vector<std::filesystem::path> ficheiros() const;
    std::filesystem::path script_nautilus() const;
    // Thunar's custom actions, shared with the user's own: edited, never among ficheiros().
    std::filesystem::path acoes_thunar() const;
    std::filesystem::path arranque() const;

  private:
    std::filesystem::path executavel_;
    PastasXdg pastas_;
};

// The path of the running executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path executavel_proprio();

// The program the file-manager entries and the autostart run: the small launcher, which hands a
// later start to the running instance without loading the window. It is `lancador` (what the
// launcher exported in RAVOQT_LANCADOR) when that names an executable file by an absolute path;
// else a launcher "ravoqt" found where the build or the installation puts it beside `proprio`
// (the same folder, or <prefix>/bin for <prefix>/libexec/ravoqt); else `proprio` itself.
std::filesystem::path programa_das_entradas(std::string_view lancador,
                                            const std::filesystem::path& proprio);
// The same, from the environment and /proc/self/exe.
std::filesystem::path programa_das_entradas();

// One argument of an Exec key, quoted as the Desktop Entry rules ask: inside double quotes with
// ", `, $ and \ escaped, "%" doubled, then the string escapes of the file format applied (so a
// backslash is written as four). No path can split into more arguments or add a field code.
std::string argumento_exec(std::string_view argumento);

// One word for a POSIX shell: single-quoted, each ' written as '\''.
std::string argumento_shell(std::string_view argumento);

}  // namespace ravoqt
