#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ravoqt {

// Receives a later start of the program: its full argument list (program path first) and the
// working folder it was started in. Called on the running instance's event-loop thread.
using AoSegundoArranque =
    std::function<void(std::vector<std::string> argumentos, std::string pasta_de_trabalho)>;

// One running process per signed-in user.
class InstanciaUnica {
  public:
    InstanciaUnica() = default;
    InstanciaUnica(const InstanciaUnica&) = delete;
    InstanciaUnica& operator=(const InstanciaUnica&) = delete;
    InstanciaUnica(InstanciaUnica&&) = delete;
    InstanciaUnica& operator=(InstanciaUnica&&) = delete;
    virtual ~InstanciaUnica() = default;

    // Try to become the running instance. When another one already runs, hand it `argumentos`
    // and `pasta_de_trabalho`, let it take the foreground, and return false: this process must
    // then end with exit code 0 and do nothing else. When this process is the first, return
    // true and from then on pass every later start to `ao_segundo`.
    virtual bool tomar(const std::vector<std::string>& argumentos,
                       const std::string& pasta_de_trabalho, AoSegundoArranque ao_segundo) = 0;
};

}  // namespace ravoqt
