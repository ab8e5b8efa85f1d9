#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plataforma/processos.hpp"

namespace ravoqt::win32 {

// One argument quoted for a Windows command line by the rules CommandLineToArgvW and the C
// runtimes read back: left bare when it has no space, tab, line break or double quote (and is not
// empty); otherwise in double quotes, with each double quote escaped by a backslash and the
// backslashes before a double quote (or before the closing one) doubled.
std::wstring argumento_citado(std::wstring_view argumento);
// The program (always quoted; a path cannot hold a double quote) followed by its arguments.
std::wstring linha_de_comando(std::wstring_view programa,
                              const std::vector<std::wstring>& argumentos);

// Where a bare program name (no folder) is found: the system folder, the Windows folder, then the
// absolute folders of PATH, with ".exe" added when the name has no extension. The current folder
// is never searched, so a file planted there cannot stand in for a system command. A name with a
// folder is taken as it is. Empty when nothing is found.
std::wstring procurar_programa(std::wstring_view programa);

// Processes through CreateProcessW. The program is looked up with procurar_programa and passed as
// the application name, so the command line cannot choose another program.
class ProcessosWin32 final : public Processos {
  public:
    std::string caminho_executavel() override;
    Resultado<int> executar(const std::string& programa,
                            const std::vector<std::string>& argumentos) override;
    Resultado<SaidaProcesso> executar_capturando(
        const std::string& programa, const std::vector<std::string>& argumentos) override;
    Resultado<> lancar(const std::string& programa,
                       const std::vector<std::string>& argumentos) override;
};

}  // namespace ravoqt::win32
