#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "definicoes.hpp"
#include "entrada.hpp"
#include "entrega.hpp"
#include "estado.hpp"
#include "plataforma/janela.hpp"

// The command channel: what the page may call and how each call is answered.

namespace ravoqt {

// Answers of the command channel.
struct RespostaJson {
    std::string texto;  // compact JSON
};
struct RespostaBytes {
    std::vector<unsigned char> bytes;  // binary body (ler_ficheiro)
};
struct Rejeicao {
    std::string texto;  // the command rejected the call with this text
};
struct ErroShell {
    std::string texto;  // unknown command or bad arguments: no handler ran
};
using Resposta = std::variant<RespostaJson, RespostaBytes, Rejeicao, ErroShell>;

// A window-shell operation the page may call under "shell/…" (the updater, the relaunch, the
// clipboard). It answers through `responder`, now or later, from any thread.
using OperacaoShell =
    std::function<void(std::string argumentos_json, std::function<void(Resposta)> responder)>;

// Where the shell operations are opened to the page: the web server of servidor_web.hpp.
class Operacoes {
  public:
    Operacoes() = default;
    Operacoes(const Operacoes&) = delete;
    Operacoes& operator=(const Operacoes&) = delete;
    Operacoes(Operacoes&&) = delete;
    Operacoes& operator=(Operacoes&&) = delete;
    virtual ~Operacoes() = default;

    // Open `operacao` to the page under `nome` (see pagina_pode_invocar); a later call replaces
    // it. Set before the page can call it.
    virtual void registar_operacao(std::string nome, OperacaoShell operacao) = 0;
};

// Whether `comando` runs off the event loop. Reading a whole file or listing a folder may take
// seconds (a slow disk, a network folder), and the loop must meanwhile keep the window, the tray
// and later starts answered; so ler_ficheiro and listar run on a worker thread and their answers
// are delivered back on the loop. Every other command runs on the loop.
bool corre_fora_do_ciclo(std::string_view comando);

// Run the command `comando` with its arguments (a JSON object as text; empty text counts as
// `{}`). Synchronous; called by the window shell on its event-loop thread, or on a worker thread
// of its own for the commands of corre_fora_do_ciclo.
Resposta despachar(Estado& estado, Shell& shell, std::string_view comando,
                   std::string_view argumentos_json);

}  // namespace ravoqt
