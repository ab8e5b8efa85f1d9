// The web view's requests for the page and the command channel (WebResourceRequested), handed
// to the web server and answered.
#include <WebView2.h>

#include <utility>

#include "log.hpp"
#include "plataforma/windows/programa/carregador_webview2.hpp"
#include "plataforma/windows/programa/fluxo_resposta.hpp"
#include "plataforma/windows/programa/shell_webview2.hpp"
#include "plataforma/windows/programa/vista_webview2.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {
namespace {

using win32::estreito;
using win32::largo;

// The request's body, read up to one byte past the channel's limit (enough to refuse it).
std::string ler_corpo(ICoreWebView2WebResourceRequest* pedido) {
    std::string corpo;
    com::Ptr<IStream> fluxo;
    if (FAILED(pedido->get_Content(fluxo.receber())) || !fluxo) return corpo;
    char bloco[65536];
    while (corpo.size() <= maximo_corpo_ipc) {
        ULONG lidos = 0;
        const HRESULT r = fluxo->Read(bloco, sizeof bloco, &lidos);
        if (lidos > 0) corpo.append(bloco, lidos);
        if (FAILED(r) || r == S_FALSE || lidos == 0) break;
    }
    return corpo;
}

}  // namespace

void ShellWebView2::atender(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com::Ptr<ICoreWebView2WebResourceRequest> pedido;
    if (FAILED(args->get_Request(pedido.receber())) || !pedido) {
        // Every request that reaches us is answered: one left alone goes to the network.
        responder(args, RespostaWeb{.estado = 400,
                                    .cabecalhos = {{"Content-Type", "text/plain; charset=utf-8"}},
                                    .corpo = "the request could not be read"});
        return;
    }
    com::TextoCom uri;
    com::TextoCom metodo;
    pedido->get_Uri(uri.receber());
    pedido->get_Method(metodo.receber());
    PedidoWeb web;
    web.metodo = estreito(metodo.texto());
    web.endereco = estreito(uri.texto());
    if (servidor_.e_do_canal(web.endereco)) {
        web.corpo = ler_corpo(pedido.get());
        com::TextoCom fonte;
        web_->vista->get_Source(fonte.receber());
        web.documento = estreito(fonte.texto());
    }
    // A command may answer after this handler returns (a read on a worker, an operation): the
    // request is then held open with a deferral until the answer comes, on this thread.
    struct Pendente {
        com::Ptr<ICoreWebView2WebResourceRequestedEventArgs> args;
        com::Ptr<ICoreWebView2Deferral> adiamento;
        bool respondido = false;
    };
    auto pendente = std::make_shared<Pendente>();
    pendente->args = com::Ptr<ICoreWebView2WebResourceRequestedEventArgs>::copiar(args);
    servidor_.atender(std::move(web), [this, pendente](RespostaWeb r) {
        pendente->respondido = true;
        responder(pendente->args.get(), std::move(r));
        if (pendente->adiamento) pendente->adiamento->Complete();
        pendente->args = {};
        pendente->adiamento = {};
    });
    if (!pendente->respondido) args->GetDeferral(pendente->adiamento.receber());
}

void ShellWebView2::responder(ICoreWebView2WebResourceRequestedEventArgs* args,
                              RespostaWeb resposta) {
    std::string cabecalhos;
    for (const auto& [nome, valor] : resposta.cabecalhos) {
        if (!cabecalhos.empty()) cabecalhos += "\r\n";
        cabecalhos += nome + ": " + valor;
    }
    // The engine reads the body on threads of its own.
    com::Ptr<IStream> fluxo = com::fluxo_de_leitura(std::move(resposta.corpo));
    com::Ptr<ICoreWebView2WebResourceResponse> r;
    const std::wstring razao = largo(razao_estado(resposta.estado));
    const HRESULT feito = web_->ambiente->CreateWebResourceResponse(
        fluxo.get(), resposta.estado, razao.c_str(), largo(cabecalhos).c_str(), r.receber());
    if (SUCCEEDED(feito)) {
        args->put_Response(r.get());
    } else {
        escrever_log("WebView2: a resposta não foi criada (" + texto_hresult(feito) + ")");
    }
}

}  // namespace ravoqt
