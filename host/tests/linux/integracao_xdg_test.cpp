/*
 * Installs and removes the desktop integration inside a throwaway HOME and reads the files back
 * much as their consumers would: Exec lines through GLib, the Nautilus script through a shell,
 * Thunar's list as raw text. The fixture saves and clears the relevant variables, and its
 * `integracao` helper then builds the object from whatever the environment says at that moment. A
 * test must therefore set its variables before calling the helper. Other tests cover the quoting
 * helpers, which program the entries start, and how failures are reported.
 */
#include "plataforma/linux/integracao_xdg.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "plataforma/linux/acoes_thunar.hpp"

namespace ravoqt {
namespace {

namespace fs = std::filesystem;

// Reads bytes unchanged, so comparisons are exact. A file that cannot be opened gives an empty
// string.
std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces existing content. The temporary stream closes at the end of the statement, so the bytes
// can be read back at once.
void gravar(const fs::path& p, const std::string& conteudo) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
}

// A temporary HOME with the XDG variables unset for the test's duration.
class IntegracaoXdgEmCasa : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "ravoqt-xdg-XXXXXX").string();
        // A fatal failure here keeps the test body from running against the real HOME.
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        raiz_ = modelo;
        for (const char* nome : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(nome);
            // The old value is saved before it is cleared; nullopt records that the variable was
            // not set, so TearDown unsets it again.
            guardadas_.emplace_back(nome, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(nome);
        }
        // The space and the accented letter make each path derived from HOME go through quoting
        // and encoding.
        casa_ = raiz_ / "casa com espaço";
        fs::create_directories(casa_);
        ::setenv("HOME", casa_.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [nome, valor] : guardadas_) {
            if (valor) {
                ::setenv(nome.c_str(), valor->c_str(), 1);
            } else {
                ::unsetenv(nome.c_str());
            }
        }
        std::error_code e;
        // Gives the owner full rights on the root folder again so that it can be emptied; errors
        // go to `e` and do not fail the test.
        fs::permissions(raiz_, fs::perms::owner_all, fs::perm_options::add, e);
        fs::remove_all(raiz_, e);
    }

    // Reads the environment at the time of the call, so HOME must be set by then.
    IntegracaoXdg integracao(const fs::path& exe) {
        auto pastas = PastasXdg::do_ambiente();
        EXPECT_TRUE(pastas.has_value());
        return IntegracaoXdg(exe, *pastas);
    }

    fs::path raiz_;
    fs::path casa_;
    std::vector<std::pair<std::string, std::optional<std::string>>> guardadas_;
};

TEST_F(IntegracaoXdgEmCasa, BaseFoldersFollowTheEnvironment) {
    auto p = PastasXdg::do_ambiente();
    ASSERT_TRUE(p);
    // With the XDG variables unset, both folders are derived from HOME.
    EXPECT_EQ(p->dados, casa_ / ".local/share");
    EXPECT_EQ(p->configuracao, casa_ / ".config");

    ::setenv("XDG_DATA_HOME", (raiz_ / "dados").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relativa/config", 1);  // not absolute: ignored
    p = PastasXdg::do_ambiente();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->dados, raiz_ / "dados");
    EXPECT_EQ(p->configuracao, casa_ / ".config");

    ::unsetenv("HOME");
    // The configuration variable is relative and thus ignored, and without HOME nothing is left to
    // derive that folder from. The result is empty even though the data folder is still set.
    EXPECT_FALSE(PastasXdg::do_ambiente());
}

// The Exec value as a desktop launcher reads it: the key file's string escapes, then the shell-like
// quoting rules, then "%%" as "%".
std::vector<std::string> argumentos_exec(const fs::path& ficheiro, const char* grupo) {
    GKeyFile* chaves = g_key_file_new();
    std::vector<std::string> r;
    if (g_key_file_load_from_file(chaves, ficheiro.c_str(), G_KEY_FILE_NONE, nullptr) != 0) {
        // get_string undoes the key file's escapes, turning two backslashes into one;
        // g_shell_parse_argv then splits the words and removes the quotes. The order mirrors the
        // two layers applied when writing.
        gchar* exec = g_key_file_get_string(chaves, grupo, "Exec", nullptr);
        gint n = 0;
        gchar** argv = nullptr;
        if (exec != nullptr && g_shell_parse_argv(exec, &n, &argv, nullptr) != 0) {
            for (gint i = 0; i < n; ++i) {
                std::string a = argv[i];
                // The search resumes after the percent sign that was kept, so each pair collapses
                // once: "100%%" becomes "100%" and "%%%%" becomes "%%". A single "%F" is left as
                // it is.
                for (auto p = a.find("%%"); p != std::string::npos; p = a.find("%%", p + 1)) {
                    a.erase(p, 1);
                }
                r.push_back(a);
            }
            g_strfreev(argv);
        }
        g_free(exec);
    }
    g_key_file_free(chaves);
    return r;
}

TEST(ArgumentoExec, QuotesAndEscapes) {
    EXPECT_EQ(argumento_exec("/usr/bin/ravoqt"), "\"/usr/bin/ravoqt\"");
    // Two layers of escaping add up. A double quote becomes backslash-quote for the shell rules,
    // and the key file then doubles that backslash. A backslash becomes two and then four. The
    // percent sign is doubled so that "%f" in a path is not taken as a field code.
    EXPECT_EQ(argumento_exec("/a b/\"x\"$`y`\\%f"), R"("/a b/\\"x\\"\\$\\`y\\`\\\\%%f")");
    // Inside single quotes nothing can be escaped, so the string is closed, an escaped quote is
    // added, and the string is opened again.
    EXPECT_EQ(argumento_shell("/a b/it's"), R"('/a b/it'\''s')");
}

TEST_F(IntegracaoXdgEmCasa, InstallWritesEveryEntryAndRemoveTakesThemAway) {
    // A path that would split, expand or inject a field code if it were not quoted.
    const fs::path exe = raiz_ / "bin dir" / "it's \"ravo\" $HOME `x` 100% \\z" / "ravoqt";
    // No program exists at this path; installing needs only its name.
    auto xdg = integracao(exe);
    EXPECT_FALSE(xdg.esta_registado());
    ASSERT_TRUE(xdg.instalar_integracao().ok());
    EXPECT_TRUE(xdg.esta_registado());

    const fs::path dados = casa_ / ".local/share";
    const fs::path arranque = casa_ / ".config/autostart/ravoqt.desktop";
    struct Esperado {
        fs::path caminho;
        const char* grupo;
        std::vector<std::string> argumentos;
        bool executavel;
    };
    // Each row names a file, the group holding its Exec line, the arguments a launcher should get
    // and whether the file must be executable. The field codes %F and %P have to arrive as
    // arguments of their own, not doubled like a percent sign inside the path.
    const Esperado esperados[] = {
        {dados / "kio/servicemenus/ravoqt.desktop",
         "Desktop Action abrirNoRavoqt",
         {exe.string(), "%F"},
         true},
        {dados / "nemo/actions/ravoqt.nemo_action", "Nemo Action", {exe.string(), "%F"}, false},
        {dados / "nemo/actions/ravoqt-pasta.nemo_action",
         "Nemo Action",
         {exe.string(), "%P"},
         false},
        {dados / "file-manager/actions/ravoqt.desktop",
         "X-Action-Profile ravoqt",
         {exe.string(), "%F"},
         false},
        {arranque, "Desktop Entry", {exe.string(), "--fundo"}, false},
    };
    for (const auto& e : esperados) {
        ASSERT_TRUE(fs::is_regular_file(e.caminho)) << e.caminho;
        EXPECT_EQ(argumentos_exec(e.caminho, e.grupo), e.argumentos) << e.caminho;
        const auto modo = fs::status(e.caminho).permissions();
        // Checked both ways: the service menu must have the owner's execute bit and the other
        // entries must not.
        EXPECT_EQ((modo & fs::perms::owner_exec) != fs::perms::none, e.executavel) << e.caminho;
        if (e.caminho != arranque) {
            EXPECT_NE(ler(e.caminho).find("Name=Abrir no ravoQT\n"), std::string::npos);
        }
    }
    EXPECT_NE(ler(arranque).find("Type=Application\n"), std::string::npos);
    // Nautilus shows a script under its file name, so the name is the menu label, and only an
    // executable file is offered.
    const fs::path script = dados / "nautilus/scripts/Abrir no ravoQT";
    EXPECT_TRUE((fs::status(script).permissions() & fs::perms::owner_exec) != fs::perms::none);
    // The five entries above and the Nautilus script. Thunar's uca.xml is not among them, since
    // removal edits that file and leaves it in place.
    EXPECT_EQ(xdg.ficheiros().size(), 6U);

    // Another file of the user's in the same folders is left alone.
    gravar(dados / "nemo/actions/outra.nemo_action", "[Nemo Action]\n");
    xdg.remover_integracao();
    EXPECT_FALSE(xdg.esta_registado());
    // The list names the same paths after removal, so it can be used to check that they are gone.
    for (const auto& f : xdg.ficheiros()) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(dados / "nemo/actions/outra.nemo_action"));
    xdg.remover_integracao();  // nothing left to remove: quiet
}

// Thunar's uca.xml holds the user's own actions too: ours goes in beside them and out again, and
// every other byte stays as it was; a file that is no action list is left alone.
TEST_F(IntegracaoXdgEmCasa, ThunarActionLivesBesideTheUsersOwn) {
    const fs::path exe = raiz_ / "bin it's" / "ravoqt";
    auto xdg = integracao(exe);
    const fs::path uca = casa_ / ".config/Thunar/uca.xml";
    // The entity, the tabs and the line breaks would show any rewriting of the user's part by an
    // XML writer.
    const std::string deles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
        "\t<icon>utilities-terminal</icon>\n\t<name>Terminal &amp; mais</name>\n"
        "\t<unique-id>1-1</unique-id>\n\t<command>exo-open %f</command>\n"
        "\t<directories/>\n</action>\n</actions>\n";
    // The command is quoted for the shell first and escaped for XML second. The apostrophe in "bin
    // it's" becomes the four characters '\'' and each quote mark among them is then written as
    // &apos;.
    const std::string nosso_comando = "<command>&apos;" + (raiz_ / "bin it").string() +
                                      "&apos;\\&apos;&apos;s/ravoqt&apos; %F</command>";
    // The first round starts without a file, the second with the user's own list.
    for (const bool havia : {false, true}) {
        fs::remove(uca);
        if (havia) gravar(uca, deles);
        ASSERT_TRUE(xdg.instalar_integracao().ok());
        ASSERT_TRUE(xdg.instalar_integracao().ok());  // twice: still one of ours
        const std::string texto = ler(uca);
        // First and last position agree only if there is a single list element.
        EXPECT_EQ(texto.find("<actions>"), texto.rfind("<actions>"));
        const auto nosso = texto.find(std::string("<unique-id>") + std::string(id_acao_thunar));
        ASSERT_NE(nosso, std::string::npos) << texto;
        // "<unique-id>" has 11 characters, so the id starts at `nosso` + 11. Searching from + 12
        // skips that one and finds only a second copy.
        EXPECT_EQ(texto.find(std::string(id_acao_thunar), nosso + 12), std::string::npos) << texto;
        EXPECT_NE(texto.find("<name>Abrir no ravoQT</name>"), std::string::npos) << texto;
        EXPECT_NE(texto.find(nosso_comando), std::string::npos) << texto;
        for (const char* tipo : {"<directories/>", "<other-files/>", "<text-files/>"}) {
            // The search starts at our id because the user's own action also contains
            // "<directories/>".
            EXPECT_NE(texto.find(tipo, nosso), std::string::npos) << tipo;
        }
        // Everything before the closing tag must be unchanged, which puts our action after the
        // user's.
        if (havia) EXPECT_TRUE(texto.starts_with(deles.substr(0, deles.rfind("</actions>"))));
        xdg.remover_integracao();
        // The user's list must come back byte for byte. A list that the install created stays
        // behind as an empty one.
        EXPECT_EQ(ler(uca), havia ? deles
                                  : std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                "<actions>\n</actions>\n"));
    }
    gravar(uca, "não é xml");
    // A list that cannot be understood does not make the install fail; the other entries are still
    // written.
    ASSERT_TRUE(xdg.instalar_integracao().ok());
    EXPECT_EQ(ler(uca), "não é xml");
}

TEST_F(IntegracaoXdgEmCasa, NautilusScriptHandsOverFullPaths) {
    // The "program" records its arguments, one per line.
    const fs::path exe = raiz_ / "prog 'q'" / "ravoqt";
    const fs::path registo = raiz_ / "argumentos.txt";
    // Each run overwrites the record, so it holds only the latest call's arguments.
    gravar(exe, "#!/bin/sh\nfor a do printf '%s\\n' \"$a\"; done > '" + registo.string() + "'\n");
    fs::permissions(exe, fs::perms::owner_all);
    auto xdg = integracao(exe);
    ASSERT_TRUE(xdg.instalar_integracao().ok());
    // A script that failed to quote the folder would lose "$x" to shell expansion.
    const fs::path pasta = raiz_ / "pasta $x";
    fs::create_directories(pasta);

    const auto correr = [&](const std::string& argumentos) {
        // Runs the script from inside the folder, because it has to complete relative names with
        // the current one.
        const std::string comando = "cd " + argumento_shell(pasta.string()) + " && " +
                                    argumento_shell(xdg.script_nautilus().string()) + " " +
                                    argumentos;
        // system waits for the command and returns a wait status, so the exit code has to be taken
        // out with the macros. The record is complete once it returns.
        const int estado = std::system(comando.c_str());  // NOLINT(concurrency-mt-unsafe)
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << comando;
        return ler(registo);
    };
    // Relative names gain the folder and absolute ones pass unchanged. "--remover" becomes a full
    // path too, so the program cannot mistake a file of that name for an option.
    EXPECT_EQ(
        correr("'a b.csv' /abs/x.txt '--remover'"),
        (pasta / "a b.csv").string() + "\n/abs/x.txt\n" + (pasta / "--remover").string() + "\n");
    // With nothing selected, the folder itself is handed over.
    EXPECT_EQ(correr(""), pasta.string() + "\n");  // the folder's background
}

TEST_F(IntegracaoXdgEmCasa, InstallingTwiceGivesTheSameFiles) {
    auto xdg = integracao("/usr/bin/ravoqt");
    ASSERT_TRUE(xdg.instalar_integracao().ok());
    std::vector<std::string> antes;
    for (const auto& f : xdg.ficheiros()) antes.push_back(ler(f));
    ASSERT_TRUE(xdg.instalar_integracao().ok());
    std::vector<std::string> depois;
    for (const auto& f : xdg.ficheiros()) depois.push_back(ler(f));
    // Compares contents in list order, so an entry appended to or duplicated by the second install
    // would show.
    EXPECT_EQ(antes, depois);
    // No temporary file is left behind.
    for (const auto& f : xdg.ficheiros()) EXPECT_FALSE(fs::exists(f.string() + ".novo"));
}

// The entries run the launcher, not the full program that the launcher becomes.
TEST_F(IntegracaoXdgEmCasa, EntriesRunTheLauncher) {
    // Makes an executable stand-alone file; the choice depends on the execute bit, not on the
    // content.
    const auto programa = [&](const fs::path& p) {
        gravar(p, "#!/bin/sh\n");
        fs::permissions(p, fs::perms::owner_all);
        return p;
    };
    const fs::path build = raiz_ / "build";
    const fs::path janela_build = programa(build / "ravoqt-janela");
    const fs::path lancador_build = programa(build / "ravoqt");
    const fs::path prefixo = raiz_ / "prefixo";
    const fs::path janela_instalada = programa(prefixo / "libexec/ravoqt/ravoqt-janela");
    const fs::path lancador_instalado = programa(prefixo / "bin/ravoqt");
    const fs::path sozinha = programa(raiz_ / "sozinha/ravoqt-janela");
    gravar(raiz_ / "nao-executavel", "x");
    struct Caso {
        std::string lancador;
        fs::path proprio;
        fs::path esperado;
    };
    // Order of choice: the given launcher if it is an absolute path to an executable file, then
    // "ravoqt" beside the program, then bin/ravoqt under the prefix, then the program itself. For
    // prefixo/libexec/ravoqt/ravoqt-janela the prefix is three levels up, which gives
    // prefixo/bin/ravoqt.
    const Caso casos[] = {
        {lancador_instalado.string(), janela_build, lancador_instalado},  // exported: wins
        {"", janela_build, lancador_build},                               // beside it
        {"", janela_instalada, lancador_instalado},                       // <prefix>/bin
        {"", sozinha, sozinha},                                           // none: itself
        {"relativo/ravoqt", sozinha, sozinha},
        {(raiz_ / "nao-executavel").string(), sozinha, sozinha},
        {(raiz_ / "nao-existe").string(), janela_build, lancador_build},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(programa_das_entradas(c.lancador, c.proprio), c.esperado)
            << c.lancador << " " << c.proprio;
    }

    // Follows the choice through to the file: the autostart entry must name the launcher although
    // the running program is the window one.
    auto xdg = integracao(programa_das_entradas("", janela_instalada));
    ASSERT_TRUE(xdg.instalar_integracao().ok());
    EXPECT_EQ(argumentos_exec(xdg.arranque(), "Desktop Entry"),
              (std::vector<std::string>{lancador_instalado.string(), "--fundo"}));
}

TEST_F(IntegracaoXdgEmCasa, FailuresAreReportedAndWinZIsNotAMatterHere) {
    EXPECT_FALSE(integracao("").instalar_integracao().ok());
    EXPECT_FALSE(integracao("relativo/ravoqt").instalar_integracao().ok());
    // Both refusals must come before the first write, so not even the parent folder may exist.
    EXPECT_FALSE(fs::exists(casa_ / ".local"));

    // The data folder cannot be written: the first error comes back.
    fs::create_directories(casa_ / ".local");
    // A plain file where the folder belongs makes creating it fail even for root, whom permission
    // bits would not stop.
    gravar(casa_ / ".local/share", "um ficheiro no lugar da pasta");
    auto xdg = integracao("/usr/bin/ravoqt");
    const auto r = xdg.instalar_integracao();
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.falha().texto.empty());
    // A failed install must not count as registered.
    EXPECT_FALSE(xdg.esta_registado());

    // On this platform there is nothing to take away here, and the call still reports success.
    EXPECT_TRUE(xdg.tirar_win_z().ok());
    xdg.reiniciar_gestor_ficheiros();
}

}  // namespace
}  // namespace ravoqt
