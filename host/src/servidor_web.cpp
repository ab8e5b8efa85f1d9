/*
 * Decides the answer to each web view request. atender sends addresses outside the channel to
 * servir_pagina and the rest to avaliar_ipc, which yields either a finished refusal or a command
 * name. A named command runs as a registered shell operation, on a worker thread or directly on
 * the event loop, and resposta_ipc turns its outcome into a response. These outcomes all pass
 * through responder_no_ciclo, which hands the first one to the engine on the loop thread and drops
 * later ones.
 */
#include "servidor_web.hpp"

#include <algorithm>
#include <cctype>

#include "definicoes.hpp"

namespace ravoqt {
namespace {

constexpr std::string_view tipo_texto = "text/plain; charset=utf-8";

// The sizes are compared first because this form of std::equal would read past the end of a
// shorter b. The lambda takes unsigned char since std::tolower is undefined for negative values.
bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The extra headers go after the three fixed ones, which keeps Content-Type first.
RespostaWeb montar(int estado, std::string_view tipo, std::string corpo,
                   std::vector<std::pair<std::string, std::string>> extra = {}) {
    RespostaWeb r;
    r.estado = estado;
    r.cabecalhos.emplace_back("Content-Type", std::string(tipo));
    r.cabecalhos.emplace_back("Cache-Control", "no-store");
    r.cabecalhos.emplace_back("X-Content-Type-Options", "nosniff");
    for (auto& c : extra) r.cabecalhos.push_back(std::move(c));
    r.corpo = std::move(corpo);
    return r;
}

// Every answer of the channel names the page's origin: fetch() from the page is cross-origin.
RespostaWeb montar_ipc(int estado, std::string_view tipo, std::string corpo,
                       const OrigensWeb& origens,
                       std::vector<std::pair<std::string, std::string>> extra = {}) {
    // Refusals need this header too: without it the browser hides the status and text from the
    // page's fetch().
    extra.insert(extra.begin(), {"Access-Control-Allow-Origin", std::string(origens.pagina)});
    return montar(estado, tipo, std::move(corpo), std::move(extra));
}

}  // namespace

// With a repeated name, the first value in sending order is returned.
std::optional<std::string> RespostaWeb::cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos) {
        if (iguais_sem_caixa(n, nome)) return v;
    }
    return std::nullopt;
}

std::string_view razao_estado(int estado) {
    switch (estado) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        default:
            return "";
    }
}

std::optional<std::string> caminho_sob(std::string_view endereco, std::string_view prefixo) {
    // Scheme and host compare without case; the path does not.
    if (endereco.size() < prefixo.size() ||
        !iguais_sem_caixa(endereco.substr(0, prefixo.size()), prefixo)) {
        return std::nullopt;
    }
    std::string_view resto = endereco.substr(prefixo.size());
    resto = resto.substr(0, resto.find_first_of("?#"));
    if (!prefixo.ends_with('/')) {
        // "http://ravoqt.localhost" must not match "http://ravoqt.localhost.evil".
        if (!resto.empty() && resto.front() != '/') return std::nullopt;
        return resto.empty() ? std::string("/") : std::string(resto);
    }
    return std::string(resto);
}

RespostaWeb servir_pagina(std::string_view metodo, std::string_view endereco,
                          const OrigensWeb& origens, const ProcurarFicheiro& procurar) {
    if (metodo != "GET" && metodo != "HEAD") {
        return montar(405, tipo_texto, "invalid request", {{"Allow", "GET, HEAD"}});
    }
    const auto caminho = caminho_sob(endereco, origens.pagina);
    std::optional<FicheiroPagina> ficheiro;
    // An address outside the page's origin is never looked up and gets the same 404 as a file that
    // does not exist. Past that return caminho must hold a value, so it can be dereferenced below.
    if (caminho) ficheiro = procurar(*caminho);
    if (!ficheiro) return montar(404, tipo_texto, "not found");
    std::vector<std::pair<std::string, std::string>> extra;
    if (*caminho == "/" || *caminho == "/index.html") {
        extra.emplace_back("Content-Security-Policy", std::string(politica_conteudo));
    }
    // HEAD goes through the same lookup as GET and gets the same status and headers, only with an
    // empty body.
    std::string corpo = metodo == "HEAD" ? std::string() : std::move(ficheiro->dados);
    return montar(200, ficheiro->tipo, std::move(corpo), std::move(extra));
}

// The order of the checks matters: the origin comes first, so a foreign page gets 403 even for a
// preflight, and OPTIONS is answered before the POST test, which would otherwise refuse it with
// 405.
std::variant<RespostaWeb, std::string> avaliar_ipc(const PedidoIpc& pedido,
                                                   const OrigensWeb& origens) {
    if (!pedido.da_nossa_pagina) {
        return montar_ipc(403, tipo_texto, "origin not allowed", origens);
    }
    if (pedido.metodo == "OPTIONS") {
        // A cross-origin POST with a JSON Content-Type makes the browser ask first; unless this
        // answer allows the method and the header, the real request is not sent.
        return montar_ipc(204, "text/plain", {}, origens,
                          {{"Access-Control-Allow-Methods", "POST"},
                           {"Access-Control-Allow-Headers", "Content-Type"}});
    }
    const auto nome = caminho_sob(pedido.endereco, origens.ipc);
    if (pedido.metodo != "POST" || !nome) {
        return montar_ipc(405, tipo_texto, "invalid request", origens, {{"Allow", "POST"}});
    }
    // Shell operations pass through this grant as well, so registering one is not enough for the
    // page to call it.
    if (!pagina_pode_invocar(*nome)) {
        return montar_ipc(403, tipo_texto, "command not allowed: " + *nome, origens);
    }
    // A body of exactly 67 108 864 bytes (64 << 20) is still accepted; one byte more gives 413.
    if (pedido.tamanho_corpo > maximo_corpo_ipc) {
        return montar_ipc(413, tipo_texto, "arguments too large for command " + *nome, origens);
    }
    return *nome;
}

// Taken by value so that the texts can be moved into the body. Rejeicao and ErroShell both end as
// 400, and the page tells them apart only by the text.
RespostaWeb resposta_ipc(Resposta resposta, const OrigensWeb& origens) {
    if (auto* json = std::get_if<RespostaJson>(&resposta)) {
        return montar_ipc(200, "application/json", std::move(json->texto), origens);
    }
    if (const auto* bytes = std::get_if<RespostaBytes>(&resposta)) {
        return montar_ipc(200, "application/octet-stream",
                          std::string(bytes->bytes.begin(), bytes->bytes.end()), origens);
    }
    if (auto* rejeicao = std::get_if<Rejeicao>(&resposta)) {
        return montar_ipc(400, tipo_texto, std::move(rejeicao->texto), origens);
    }
    return montar_ipc(400, tipo_texto, std::move(std::get<ErroShell>(resposta).texto), origens);
}

ServidorWeb::ServidorWeb(Estado& estado, Shell& shell, OrigensWeb origens,
                         ProcurarFicheiro procurar, LancarFio lancar_fio)
    : estado_(estado),
      shell_(shell),
      origens_(origens),
      procurar_(std::move(procurar)),
      lancar_fio_(std::move(lancar_fio)),
      fio_ciclo_(std::this_thread::get_id()) {}

// Registering a name again replaces the earlier operation. Only names that start with "shell/" are
// looked up in atender.
void ServidorWeb::registar_operacao(std::string nome, OperacaoShell operacao) {
    operacoes_[std::move(nome)] = std::move(operacao);
}

bool ServidorWeb::e_do_canal(std::string_view endereco) const {
    return caminho_sob(endereco, origens_.ipc).has_value();
}

bool ServidorWeb::e_da_pagina(std::string_view endereco) const {
    return caminho_sob(endereco, origens_.pagina).has_value();
}

void ServidorWeb::responder_no_ciclo(const std::shared_ptr<std::optional<ResponderWeb>>& uma_vez,
                                     RespostaWeb resposta) {
    // The test and the reset happen inside the task, which runs on the loop, so the optional needs
    // no lock. The responder is moved out and the optional emptied before the call, so an answer
    // given again from within it finds nothing left.
    auto tarefa = [uma_vez, web = std::make_shared<RespostaWeb>(std::move(resposta))] {
        if (!uma_vez->has_value()) return;
        auto f = std::move(**uma_vez);
        uma_vez->reset();
        f(std::move(*web));
    };
    if (std::this_thread::get_id() == fio_ciclo_) {
        tarefa();
    } else {
        shell_.no_ciclo(std::move(tarefa));
    }
}

void ServidorWeb::atender(PedidoWeb pedido, ResponderWeb responder) {
    const std::string_view metodo = pedido.metodo.empty() ? "GET" : std::string_view(pedido.metodo);
    if (!e_do_canal(pedido.endereco)) {
        responder(servir_pagina(metodo, pedido.endereco, origens_, procurar_));
        return;
    }
    // An empty document means another view, so it never counts as our page and avaliar_ipc refuses
    // the request.
    const bool nossa = !pedido.documento.empty() && e_da_pagina(pedido.documento);
    auto decisao = avaliar_ipc({metodo, pedido.endereco, pedido.corpo.size(), nossa}, origens_);
    if (auto* pronta = std::get_if<RespostaWeb>(&decisao)) {
        // Among the immediate answers, only a command refused to our own page is reported to the
        // observer; preflights, 405 and 413 are not.
        if (pronta->estado == 403 && nossa && observador_) {
            if (auto nome = caminho_sob(pedido.endereco, origens_.ipc)) {
                observador_(*nome, *pronta);
            }
        }
        responder(std::move(*pronta));
        return;
    }
    std::string nome = std::get<std::string>(std::move(decisao));
    // The observer is called inside the wrapped responder, so a dropped second answer is not
    // reported either. It runs before r is moved on to the engine.
    auto uma_vez = std::make_shared<std::optional<ResponderWeb>>(
        [this, nome, responder = std::move(responder)](RespostaWeb r) {
            if (observador_) observador_(nome, r);
            responder(std::move(r));
        });

    if (nome.starts_with("shell/")) {
        const auto operacao = operacoes_.find(nome);
        if (operacao == operacoes_.end()) {
            responder_no_ciclo(
                uma_vez, resposta_ipc(ErroShell{"operation unavailable on this platform: " + nome},
                                      origens_));
            return;
        }
        // The operation may answer after atender has returned, so the callback shares ownership of
        // uma_vez and relies on this object still being alive.
        operacao->second(std::move(pedido.corpo), [this, uma_vez](Resposta r) {
            responder_no_ciclo(uma_vez, resposta_ipc(std::move(r), origens_));
        });
        return;
    }
    if (corre_fora_do_ciclo(nome)) {
        // The answer is made on the worker too (a file's bytes become the body there).
        lancar_fio_([this, nome, corpo = std::move(pedido.corpo), uma_vez] {
            responder_no_ciclo(uma_vez,
                               resposta_ipc(despachar(estado_, shell_, nome, corpo), origens_));
        });
        return;
    }
    // Runs to completion on the event loop, which handles nothing else meanwhile; a command that
    // may take long belongs in corre_fora_do_ciclo.
    responder_no_ciclo(uma_vez,
                       resposta_ipc(despachar(estado_, shell_, nome, pedido.corpo), origens_));
}

}  // namespace ravoqt
