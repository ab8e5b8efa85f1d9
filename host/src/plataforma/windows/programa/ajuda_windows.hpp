/*
 * Builds the complete command-line help as one string, in English or Portuguese according to the
 * flag its caller passes. It only returns text, so choosing the language and printing are the
 * caller's work.
 */
#pragma once

#include <string>

namespace ravoqt {

// What `ravoqt.exe --help` prints, in the user's language (English or Portuguese).
inline std::string texto_ajuda_windows(bool ingles) {
    // Both texts list the same options in the same order, so an option added or renamed here has
    // to change in the Portuguese text too. Descriptions start at column 15 (two spaces, the
    // option, then padding), and a wrapped description continues under that column.
    if (ingles) {
        // The compiler joins these adjacent literals into one, so each piece has to carry its own
        // \r\n. The labels "Abrir no ravoQT" and "Sair" stay in Portuguese in the English text.
        return "Usage: ravoqt.exe [OPTION] [PATH...]\r\n"
               "\r\n"
               "Turns whatever is selected in any program into a grid (press Win+Z, or\r\n"
               "Ctrl+Shift+Alt+C while Explorer holds Win+Z) and copies it back out in the\r\n"
               "shape you need. Without arguments it shows its window; with paths it opens\r\n"
               "them (one CSV, TSV, TXT or XLSX file as a table, anything else as a listing).\r\n"
               "When ravoQT is already running, the arguments go to it.\r\n"
               "\r\n"
               "Options:\r\n"
               "  --fundo      start in the background: only the tray icon, no window\r\n"
               "  --instalar   add \"Abrir no ravoQT\" to Explorer's menus and start at sign-in\r\n"
               "  --remover    remove both again and quit the running ravoQT\r\n"
               "  --sair       quit the running ravoQT (the tray's \"Sair\" does the same)\r\n"
               "  --version    print the version\r\n"
               "  --help       print this help\r\n";
    }
    // Accented letters can take more than one byte in a narrow string, so the size of this text is
    // not its width in columns.
    return "Uso: ravoqt.exe [OPÇÃO] [CAMINHO...]\r\n"
           "\r\n"
           "Transforma o que estiver selecionado em qualquer programa numa grelha (tecla\r\n"
           "Win+Z, ou Ctrl+Shift+Alt+C enquanto o Explorador tiver o Win+Z) e copia-o de\r\n"
           "volta na forma de que precisar. Sem argumentos mostra a janela; com caminhos\r\n"
           "abre-os (um ficheiro CSV, TSV, TXT ou XLSX como tabela, o resto como listagem).\r\n"
           "Se o ravoQT já estiver a correr, os argumentos vão para ele.\r\n"
           "\r\n"
           "Opções:\r\n"
           "  --fundo      arrancar em segundo plano: só o ícone na área de notificação\r\n"
           "  --instalar   pôr \"Abrir no ravoQT\" nos menus do Explorador e arrancar com a\r\n"
           "               sessão\r\n"
           "  --remover    retirar as duas coisas e terminar o ravoQT em execução\r\n"
           "  --sair       terminar o ravoQT em execução (o mesmo que \"Sair\" no ícone)\r\n"
           "  --version    mostrar a versão\r\n"
           "  --help       mostrar esta ajuda\r\n";
}

}  // namespace ravoqt
