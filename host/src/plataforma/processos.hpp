#pragma once

#include <string>
#include <vector>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// What a finished command left behind.
struct SaidaProcesso {
    int estado = 0;
    std::string saida;  // standard output, raw bytes
    std::string erros;  // standard error, raw bytes
};

// Running system commands. Arguments are passed one by one: implementations quote them for the
// system's command line themselves, so no argument can split or add another.
class Processos {
  public:
    Processos() = default;
    Processos(const Processos&) = delete;
    Processos& operator=(const Processos&) = delete;
    virtual ~Processos() = default;

    // Full path of the running executable; empty when the system cannot tell.
    virtual std::string caminho_executavel() = 0;
    // Runs without a console window, standard streams inherited, and waits; the exit status.
    virtual Resultado<int> executar(const std::string& programa,
                                    const std::vector<std::string>& argumentos) = 0;
    // Runs without a console window with both output streams captured, and waits.
    virtual Resultado<SaidaProcesso> executar_capturando(
        const std::string& programa, const std::vector<std::string>& argumentos) = 0;
    // Starts with default flags and does not wait.
    virtual Resultado<> lancar(const std::string& programa,
                               const std::vector<std::string>& argumentos) = 0;
};

}  // namespace ravoqt
