/*
 * Adds menu entries for the program to several Linux file managers, plus a sign-in entry, and
 * takes them out again. The base folders come from the environment and the program path from a
 * search that favours a launcher over the running binary. Both feed one function that builds the
 * files' paths and contents in memory; installing writes that list, removing walks the same list
 * for its paths. Thunar is handled apart, because its actions share one file with the user's own,
 * so that file is read, edited as text and written back.
 */
#include "plataforma/linux/integracao_xdg.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "definicoes.hpp"
#include "plataforma/linux/acoes_thunar.hpp"
#include "plataforma/linux/instalacao.hpp"

namespace ravoqt {

namespace fs = std::filesystem;

// HOME is needed only when one of the two XDG variables is missing or unusable. With HOME=/home/u
// and XDG_DATA_HOME=/d alone, the result is /d and /home/u/.config; with both XDG variables set,
// HOME may be absent.
std::optional<PastasXdg> PastasXdg::do_ambiente() {
    const auto variavel = [](const char* nome) -> std::optional<fs::path> {
        const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe)
        if (valor == nullptr || *valor == '\0') return std::nullopt;
        fs::path caminho(valor);
        // A relative value counts as unset, as the XDG base directory rules ask; otherwise the
        // entries would land wherever the process happened to be started.
        if (!caminho.is_absolute()) return std::nullopt;
        return caminho;
    };
    const auto casa = variavel("HOME");
    const auto dados = variavel("XDG_DATA_HOME");
    const auto configuracao = variavel("XDG_CONFIG_HOME");
    if ((!dados || !configuracao) && !casa) return std::nullopt;
    return PastasXdg{dados ? *dados : *casa / ".local" / "share",
                     configuracao ? *configuracao : *casa / ".config"};
}

fs::path executavel_proprio() {
    std::error_code erro;
    // On Linux this link names the binary being run, whatever argv[0] says. Failure gives an empty
    // path, which later makes instalar_integracao refuse.
    auto caminho = fs::read_symlink("/proc/self/exe", erro);
    if (erro) return {};
    return caminho;
}

namespace {

bool executavel(const fs::path& caminho) {
    std::error_code erro;
    // The regular-file test matters because folders usually carry the execute bit too and would
    // pass access() alone. An error from the file system reads as "not a regular file".
    return caminho.is_absolute() && fs::is_regular_file(caminho, erro) &&
           ::access(caminho.c_str(), X_OK) == 0;
}

}  // namespace

// Candidates go from most to least specific: the launcher named by the caller, the installed
// launcher, a "ravoqt" near this binary, then this binary itself. The result is empty when neither
// argument gives a path.
fs::path programa_das_entradas(std::string_view lancador, const fs::path& proprio) {
    if (const fs::path dado(lancador); !lancador.empty() && executavel(dado)) {
        // Normalising works on the text alone, so "." and ".." go but symbolic links keep their
        // names.
        return dado.lexically_normal();
    }
    if (!proprio.empty()) {
        // Installed: the launcher through the link to the version in use, which outlives updates.
        if (const auto instalacao = instalacao_de(proprio)) return lancador_estavel(*instalacao);
        const fs::path pasta = proprio.parent_path();
        // For /opt/x/lib/ravoqt/prog the two places tried are /opt/x/lib/ravoqt/ravoqt and
        // /opt/x/bin/ravoqt.
        for (const fs::path& candidato :
             {pasta / "ravoqt", pasta.parent_path().parent_path() / "bin" / "ravoqt"}) {
            if (candidato != proprio && executavel(candidato)) return candidato.lexically_normal();
        }
    }
    return proprio;
}

fs::path programa_das_entradas() {
    const char* lancador = std::getenv("RAVOQT_LANCADOR");  // NOLINT(concurrency-mt-unsafe)
    return programa_das_entradas(lancador != nullptr ? lancador : "", executavel_proprio());
}

// Quotes one argument for an Exec line in two passes, and their order matters: the second pass
// must also double the backslashes that the first one added. So a$b becomes "a\$b" and then
// "a\\$b", and a single backslash in the argument ends up as four.
std::string argumento_exec(std::string_view argumento) {
    std::string citado = "\"";
    for (const char c : argumento) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') citado.push_back('\\');
        // A lone % would start a field code such as %F, so a literal one is doubled.
        if (c == '%') citado.push_back('%');
        citado.push_back(c);
    }
    citado.push_back('"');
    // The file format's own escapes come on top of the quoting.
    std::string valor;
    for (const char c : citado) {
        switch (c) {
            case '\\':
                valor += "\\\\";
                break;
            case '\n':
                valor += "\\n";
                break;
            case '\t':
                valor += "\\t";
                break;
            case '\r':
                valor += "\\r";
                break;
            default:
                valor.push_back(c);
        }
    }
    return valor;
}

// Nothing is special to the shell inside single quotes except the closing quote, so each one in
// the argument closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string argumento_shell(std::string_view argumento) {
    std::string citado = "'";
    for (const char c : argumento) {
        if (c == '\'') {
            citado += "'\\''";
        } else {
            citado.push_back(c);
        }
    }
    citado.push_back('\'');
    return citado;
}

namespace {

// A file still to be written; the flag picks mode 0755 over 0644 in escrever.
struct Ficheiro {
    fs::path caminho;
    std::string conteudo;
    bool executavel;
};

// The value goes in as it is, so callers must escape it first, as argumento_exec does for the
// program path.
std::string linha_texto(std::string_view chave, std::string_view valor) {
    return std::string(chave) + "=" + std::string(valor) + "\n";
}

// Written whole, then renamed over the old one, so that a file manager never reads half of it.
Resultado<> escrever(const Ficheiro& f) {
    std::error_code erro;
    fs::create_directories(f.caminho.parent_path(), erro);
    if (erro) {
        return Falha{f.caminho.parent_path().string() + ": " + erro.message() + " (os error " +
                     std::to_string(erro.value()) + ")"};
    }
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system and can replace the old file in a single step.
    const fs::path temporario = f.caminho.string() + ".novo";
    {
        // The stream reports only that it failed, so errno is cleared first and read afterwards as
        // the cause; EIO stands in when nothing set it.
        errno = 0;
        std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
        saida << f.conteudo;
        // Closing flushes the buffer, so a full disk shows up in the test below instead of being
        // missed.
        saida.close();
        if (!saida) {
            const int codigo = errno != 0 ? errno : EIO;
            fs::remove(temporario, erro);
            return Falha{temporario.string() + ": " + std::strerror(codigo) + " (os error " +
                         std::to_string(codigo) + ")"};
        }
    }
    const auto modo = f.executavel ? 0755 : 0644;
    // The mode is set before the rename, so the file appears under its final name already
    // executable where it has to be.
    if (::chmod(temporario.c_str(), static_cast<mode_t>(modo)) != 0) {
        const int codigo = errno;
        fs::remove(temporario, erro);
        return Falha{temporario.string() + ": " + std::strerror(codigo) + " (os error " +
                     std::to_string(codigo) + ")"};
    }
    fs::rename(temporario, f.caminho, erro);
    if (erro) {
        // A second error code keeps the cleanup from overwriting the rename's error, which the
        // message below still needs.
        std::error_code ignorado;
        fs::remove(temporario, ignorado);
        return Falha{f.caminho.string() + ": " + erro.message() + " (os error " +
                     std::to_string(erro.value()) + ")"};
    }
    return {};
}

// Builds the list without touching the disk, which lets ficheiros() use it just for the paths. A
// file added here is therefore installed and removed with no further change. The Nautilus script
// appends a full path for each argument and then shifts the originals away: two arguments grow to
// four, and shift 2 leaves the two full ones.
std::vector<Ficheiro> conteudos(const fs::path& exe, const PastasXdg& pastas,
                                const IntegracaoXdg& integracao) {
    const std::string texto(texto_menu);
    // Quoted once here, with field codes such as %F added afterwards, outside the quotes, so that
    // their % is not doubled.
    const std::string exec = argumento_exec(exe.string());
    const std::string descricao(descricao_produto);
    std::vector<Ficheiro> r;

    // Nautilus runs scripts with the selection as arguments relative to the folder shown (its
    // working folder), and with none on the folder's background: hand over full paths.
    r.push_back({integracao.script_nautilus(),
                 "#!/bin/sh\n"
                 "# " +
                     texto +
                     ": the selection, or the folder shown when nothing is selected.\n"
                     "n=$#\n"
                     "for a do\n"
                     "  case $a in /*) ;; *) a=$PWD/$a ;; esac\n"
                     "  set -- \"$@\" \"$a\"\n"
                     "done\n"
                     "shift \"$n\"\n"
                     "[ $# -eq 0 ] && set -- \"$PWD\"\n"
                     "exec " +
                     argumento_shell(exe.string()) + " \"$@\"\n",
                 true});

    // Dolphin: a service menu on every file and folder, and on the view's background (which is
    // the folder shown). Local service menus must be executable to be trusted.
    r.push_back({pastas.dados / "kio" / "servicemenus" / "ravoqt.desktop",
                 "[Desktop Entry]\n"
                 "Type=Service\n"
                 "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                 "MimeType=all/all;\n"
                 "Actions=abrirNoRavoqt;\n"
                 "\n"
                 "[Desktop Action abrirNoRavoqt]\n" +
                     linha_texto("Name", texto) + "Icon=ravoqt\n" +
                     linha_texto("Exec", exec + " %F"),
                 true});

    // Nemo: one action for a selection, one for the background of a folder.
    const fs::path nemo = pastas.dados / "nemo" / "actions";
    // The Selection values of the two Nemo actions exclude each other, so a menu shows one of them
    // and not both.
    r.push_back({nemo / "ravoqt.nemo_action",
                 "[Nemo Action]\n" + linha_texto("Name", texto) + linha_texto("Comment", texto) +
                     linha_texto("Exec", exec + " %F") +
                     "Icon-Name=ravoqt\nSelection=notnone\nExtensions=any;\n",
                 false});
    r.push_back({nemo / "ravoqt-pasta.nemo_action",
                 "[Nemo Action]\n" + linha_texto("Name", texto) + linha_texto("Comment", texto) +
                     linha_texto("Exec", exec + " %P") +
                     "Icon-Name=ravoqt\nSelection=none\nExtensions=any;\n",
                 false});

    // file-manager/actions (Caja and other file managers that follow that format).
    r.push_back({pastas.dados / "file-manager" / "actions" / "ravoqt.desktop",
                 "[Desktop Entry]\n"
                 "Type=Action\n" +
                     linha_texto("Name", texto) + linha_texto("Tooltip", texto) +
                     "Icon=ravoqt\n"
                     "TargetContext=true\n"
                     "TargetLocation=true\n"
                     "Profiles=ravoqt;\n"
                     "\n"
                     "[X-Action-Profile ravoqt]\n" +
                     linha_texto("Name", texto) + "MimeTypes=all/all;\n" +
                     linha_texto("Exec", exec + " %F"),
                 false});

    // Start at sign-in, in the background.
    r.push_back({integracao.arranque(),
                 "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=ravoQT\n" +
                     linha_texto("Comment", descricao) + linha_texto("Exec", exec + " --fundo") +
                     "Icon=ravoqt\n"
                     "Terminal=false\n"
                     "X-GNOME-Autostart-enabled=true\n",
                 false});
    return r;
}

// Nothing means the file could not be opened; an empty file gives an empty string, and
// instalar_integracao relies on that difference.
std::optional<std::string> ler_texto(const fs::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

}  // namespace

fs::path IntegracaoXdg::acoes_thunar() const { return pastas_.configuracao / "Thunar" / "uca.xml"; }

fs::path IntegracaoXdg::script_nautilus() const {
    // Nautilus shows a script under its file name, so the menu text itself is the name.
    return pastas_.dados / "nautilus" / "scripts" / std::string(texto_menu);
}

fs::path IntegracaoXdg::arranque() const {
    return pastas_.configuracao / "autostart" / "ravoqt.desktop";
}

std::vector<fs::path> IntegracaoXdg::ficheiros() const {
    std::vector<fs::path> r;
    for (const auto& f : conteudos(executavel_, pastas_, *this)) r.push_back(f.caminho);
    return r;
}

// The Nautilus script stands for the whole integration: its contents are not compared, and the
// other entries are not looked at.
bool IntegracaoXdg::esta_registado() {
    std::error_code erro;
    return fs::is_regular_file(script_nautilus(), erro);
}

Resultado<> IntegracaoXdg::instalar_integracao() {
    // An entry that runs nothing would be worse than none.
    if (executavel_.empty() || !executavel_.is_absolute()) {
        return Falha{"o caminho do programa é desconhecido"};
    }
    for (const auto& f : conteudos(executavel_, pastas_, *this)) {
        // The first failure ends the installation, and files written before it stay in place.
        if (auto feito = escrever(f); !feito) return feito;
    }
    // Thunar: one action among the user's own in its one file. A file this cannot edit safely is
    // left as it is (without our entry) rather than replaced.
    std::error_code erro;
    const bool ha_ficheiro = fs::exists(acoes_thunar(), erro);
    const auto existente = ha_ficheiro ? ler_texto(acoes_thunar()) : std::nullopt;
    // A missing file and an unreadable one are kept apart: the first goes on with no existing
    // text, so a new file can be made, while the second is skipped so that the user's actions are
    // not overwritten.
    if (!ha_ficheiro || existente) {
        if (auto texto = com_acao_thunar(existente, texto_menu,
                                         argumento_shell(executavel_.string()) + " %F")) {
            if (auto feito = escrever({acoes_thunar(), std::move(*texto), false}); !feito) {
                return feito;
            }
        }
    }
    return tirar_win_z();
}

void IntegracaoXdg::remover_integracao() {
    // Errors are ignored and the loop goes on, so a file already gone does not keep the others
    // from being removed. The folders stay.
    for (const auto& caminho : ficheiros()) {
        std::error_code erro;
        fs::remove(caminho, erro);
    }
    if (const auto existente = ler_texto(acoes_thunar())) {
        // The file is rewritten only when taking our action out changed the text, so a user's file
        // without it is not touched.
        if (auto texto = sem_acao_thunar(*existente); texto != *existente) {
            (void)escrever({acoes_thunar(), std::move(texto), false});
        }
    }
}

}  // namespace ravoqt
