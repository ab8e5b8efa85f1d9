/*
 * Picks the language of the command-line help from the environment and returns the help text in
 * it. The two functions are independent: the caller passes the answer of the first to the second
 * as a plain flag, so either language can also be asked for directly.
 */
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace ravoqt {

// The language of the program's command-line texts, from the environment as gettext reads it
// (LC_ALL, then LC_MESSAGES, then LANG): English when the tag starts with "en", Portuguese
// otherwise, the same rule the page follows.
inline bool ajuda_em_ingles() {
    // The first variable that is set and not empty decides alone, and later ones are not looked
    // at. With LC_ALL "pt_PT.UTF-8" and LANG "en_US.UTF-8" the answer is Portuguese. An empty
    // LC_ALL counts as unset, so LANG can still decide. A value of "C" gives Portuguese, as does
    // having none of the three.
    for (const char* nome : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe): read at start
        if (valor == nullptr || *valor == '\0') continue;
        return std::string_view(valor).starts_with("en");
    }
    return false;
}

// What `ravoqt --help` prints.
inline std::string texto_ajuda(bool ingles) {
    if (ingles) {
        // Adjacent literals join into one string that already ends in a line break. Descriptions
        // start after 15 columns, and continued lines are indented by the same 15 spaces.
        return "Usage: ravoqt [OPTION] [PATH...]\n"
               "\n"
               "Turns whatever is selected in any program into a grid (press Super+Z, or\n"
               "Ctrl+Shift+Alt+C when Super+Z is taken) and copies it back out in the shape you\n"
               "need. Without arguments it shows its window; with paths it opens them (one CSV,\n"
               "TSV, TXT or XLSX file as a table, anything else as a listing). When ravoQT is\n"
               "already running, the arguments go to it.\n"
               "\n"
               "Options:\n"
               "  --fundo      start in the background: only the tray icon, no window\n"
               "  --instalar   add \"Abrir no ravoQT\" to the file managers and start at sign-in\n"
               "  --remover    remove both again and quit the running ravoQT\n"
               "  --sair       quit the running ravoQT (the tray's \"Quit\" does the same)\n"
               "  --capturar   capture the selection now, as the shortcut does (what a desktop\n"
               "               shortcut runs under Wayland)\n"
               "  --version    print the version\n"
               "  --help       print this help\n";
    }
    // Same options in the same order as the English text; an option added or changed in one has to
    // be changed in the other by hand, since nothing ties them together. Accented letters take two
    // bytes each in UTF-8, so line up the columns by characters, not bytes.
    return "Uso: ravoqt [OPÇÃO] [CAMINHO...]\n"
           "\n"
           "Transforma o que estiver selecionado em qualquer programa numa grelha (tecla\n"
           "Super+Z, ou Ctrl+Shift+Alt+C quando Super+Z está ocupada) e copia-o de volta na\n"
           "forma de que precisar. Sem argumentos mostra a janela; com caminhos abre-os (um\n"
           "ficheiro CSV, TSV, TXT ou XLSX como tabela, o resto como listagem). Se o ravoQT já\n"
           "estiver a correr, os argumentos vão para ele.\n"
           "\n"
           "Opções:\n"
           "  --fundo      arrancar em segundo plano: só o ícone na área de notificação\n"
           "  --instalar   pôr \"Abrir no ravoQT\" nos gestores de ficheiros e arrancar com a\n"
           "               sessão\n"
           "  --remover    retirar as duas coisas e terminar o ravoQT em execução\n"
           "  --sair       terminar o ravoQT em execução (o mesmo que \"Sair\" no ícone)\n"
           "  --capturar   capturar já a seleção, como o atalho (o que um atalho do ambiente\n"
           "               corre em Wayland)\n"
           "  --version    mostrar a versão\n"
           "  --help       mostrar esta ajuda\n";
}

}  // namespace ravoqt
