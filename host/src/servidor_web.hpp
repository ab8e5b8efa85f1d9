#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "canal_comandos.hpp"
#include "estado.hpp"
#include "plataforma/janela.hpp"
#include "plataforma/relogio.hpp"

namespace ravoqt {

// What the window shell answers to its web view, decided without the web view: the page's files
// served from memory and the command channel. Both shells only move requests and responses
// between their engine and ServidorWeb, so every status, header and body, which command runs
// where and that each request is answered once are decided (and tested) here.

// Where the page and the command channel live for one engine.
struct OrigensWeb {
    std::string_view pagina;  // the page's origin, no trailing slash: "http://ravoqt.localhost"
    std::string_view ipc;     // the channel's prefix, with the slash: "http://ipc.localhost/"
};

// Command arguments are small JSON objects; a body larger than this is refused unread.
inline constexpr std::size_t maximo_corpo_ipc = std::size_t{64} << 20U;

struct RespostaWeb {
    int estado = 200;
    // Every header to send, Content-Type first (set explicitly: some engines ignore a bare MIME).
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;

    // The value of header `nome` (case-insensitive), if present.
    std::optional<std::string> cabecalho(std::string_view nome) const;
};

// The reason phrase of the statuses this module uses ("OK", "Not Found", ...).
std::string_view razao_estado(int estado);

// One file of the page: its Content-Type and its bytes, already decompressed.
struct FicheiroPagina {
    std::string tipo;
    std::string dados;
};
// Finds the file served at an address path ("/", "/assets/x.js"); nothing when there is none or
// its embedded data is damaged.
using ProcurarFicheiro = std::function<std::optional<FicheiroPagina>(std::string_view caminho)>;

// The address path of `endereco` when it lies under `prefixo`: what follows the prefix (with a
// leading slash kept when `prefixo` ends before it), query and fragment cut. Nothing otherwise.
std::optional<std::string> caminho_sob(std::string_view endereco, std::string_view prefixo);

// A request for one of the page's files. Only GET and HEAD read; the entry document carries the
// content security policy.
RespostaWeb servir_pagina(std::string_view metodo, std::string_view endereco,
                          const OrigensWeb& origens, const ProcurarFicheiro& procurar);

// A request on the command channel, before its body is read.
struct PedidoIpc {
    std::string_view metodo;
    std::string_view endereco;
    // The body's size as far as it was read: a reader stops after maximo_corpo_ipc + 1 bytes.
    std::size_t tamanho_corpo = 0;
    // The request comes from our page in our view (not from a page navigated elsewhere).
    bool da_nossa_pagina = true;
};

// Either the answer to give at once (preflight, wrong method, not granted, too large, foreign
// origin) or the name of the command to run.
std::variant<RespostaWeb, std::string> avaliar_ipc(const PedidoIpc& pedido,
                                                   const OrigensWeb& origens);

// The channel's answer to a command's outcome: 200 JSON or octet-stream, 400 with the text.
RespostaWeb resposta_ipc(Resposta resposta, const OrigensWeb& origens);

// One request of the web view, as its engine gave it.
struct PedidoWeb {
    std::string metodo;  // "GET", "POST", …; empty counts as GET
    std::string endereco;
    // The body, read only for the channel's addresses (e_do_canal), and at most
    // maximo_corpo_ipc + 1 bytes of it: enough to refuse it.
    std::string corpo;
    // The address of the document shown in the view the request came from; empty when it came
    // from another view. The channel answers only our page.
    std::string documento;
};
// Takes the answer to one request. Called exactly once, on the event loop.
using ResponderWeb = std::function<void(RespostaWeb)>;
// Sees every answer of the channel to a named command (the command, the answer); for the test
// probe.
using ObservarCanal = std::function<void(std::string_view comando, const RespostaWeb& resposta)>;

// The page and the command channel of one web view. Create it on the event-loop thread; it must
// outlive every request and the workers it starts (in the program it lives until the end).
class ServidorWeb final : public Operacoes {
  public:
    ServidorWeb(Estado& estado, Shell& shell, OrigensWeb origens, ProcurarFicheiro procurar,
                LancarFio lancar_fio);

    void registar_operacao(std::string nome, OperacaoShell operacao) override;
    void observar(ObservarCanal observador) { observador_ = std::move(observador); }

    [[nodiscard]] const OrigensWeb& origens() const { return origens_; }
    // Whether a request to `endereco` goes to the command channel (so its body is needed).
    [[nodiscard]] bool e_do_canal(std::string_view endereco) const;
    // Whether the view may show the document at `endereco` (our page only).
    [[nodiscard]] bool e_da_pagina(std::string_view endereco) const;

    // Answer one request, on the event-loop thread. The page's files and the channel's refusals
    // are answered before this returns; a command is answered when it is done: on the loop, or
    // on a worker thread for the commands of corre_fora_do_ciclo, and the shell operations when
    // they answer (from any thread; an operation that answers twice is heard once).
    void atender(PedidoWeb pedido, ResponderWeb responder);

  private:
    // The one way an answer to a command reaches the engine: the first answer given to
    // `uma_vez` goes to it on the loop (at once when called there, else queued behind what is
    // there already), and any later one is dropped.
    void responder_no_ciclo(const std::shared_ptr<std::optional<ResponderWeb>>& uma_vez,
                            RespostaWeb resposta);

    Estado& estado_;
    Shell& shell_;
    OrigensWeb origens_;
    ProcurarFicheiro procurar_;
    LancarFio lancar_fio_;
    ObservarCanal observador_;
    std::map<std::string, OperacaoShell, std::less<>> operacoes_;
    std::thread::id fio_ciclo_;
};

}  // namespace ravoqt
