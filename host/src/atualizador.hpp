#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "assinatura_minisign.hpp"
#include "canal_comandos.hpp"
#include "definicoes.hpp"
#include "documento_atualizacao.hpp"
#include "plataforma/atualizacao.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/resultado.hpp"

// The updater: checks the update document, downloads the offered release, verifies its
// signature and has the platform install it. Platform-free: it speaks to the network and the
// installation only through Transporte and Instalador.

namespace ravoqt {

// Where and how updates are fetched and checked.
struct DefinicoesAtualizacao {
    std::string endereco;      // the document's address: https://<host>/ravoqt/latest.json
    std::string chave;         // the signing key: Base64 of the minisign public-key file
    std::string versao_atual;  // the running version
    std::string plataforma;    // this platform's key in the document (plataforma_linux, ...)
    LimitesTransferencia limites_documento{
        .bytes = limite_documento, .segundos_total = 30, .segundos_parado = 15};
    // A release is a few megabytes: at the minimum rate (32 KiB a second on average, once a
    // minute has gone by) 10 MB take five minutes; a server that drips fails after that minute.
    LimitesTransferencia limites_descarga{.bytes = std::uint64_t{512} << 20U,
                                          .segundos_total = 1800,
                                          .segundos_parado = 30,
                                          .segundos_ate_ritmo = 60,
                                          .ritmo_minimo = 32 * 1024};
};

// The build's settings (address, key, version) for this platform.
DefinicoesAtualizacao definicoes_atualizacao(std::string_view plataforma);

// An offer as the page receives it from "shell/atualizador/verificar".
struct OfertaAtualizacao {
    std::string versao_atual;
    std::string versao;
    std::optional<std::string> notas;
};

// {"versaoAtual":…,"versao":…,"notas":… or null}, or null when there is nothing to offer.
std::string oferta_json(const std::optional<OfertaAtualizacao>& oferta);

// What a downloaded release is checked against before it is installed: the build's key and the
// offer's signature, read before anything is fetched.
struct VerificacaoDescarga {
    ChavePublica chave;
    AssinaturaMinisign assinatura;
};

// Reads the key (Base64 of the public-key file) and checks that the offer's signature (read
// with the document) has a trusted comment that names the offered version ("version:") and file
// ("file:"), so that a validly signed release of another version or another file cannot pass for
// this one.
Resultado<VerificacaoDescarga> preparar_verificacao(std::string_view chave,
                                                    const DocumentoAtualizacao& oferta);

// Verifies the complete downloaded file: the key identifier, the file's signature and the
// global signature over the trusted comment.
Resultado<> verificar_descarga(const VerificacaoDescarga& verificacao,
                               const std::filesystem::path& ficheiro);

// Where the log lines go (escrever_log in the program).
using RegistarLog = std::function<void(std::string_view linha)>;

// The state of one update, from check to install. Every call blocks (the network, the disk):
// call from a worker thread. Thread-safe; one download at a time.
class Atualizador {
  public:
    Atualizador(Transporte& transporte, Instalador& instalador, DefinicoesAtualizacao definicoes,
                RegistarLog log);

    // Fetches the document. Nothing when it offers nothing newer for this platform (or when it
    // does not read, or this installation cannot update itself); otherwise the offer, which the
    // next descarregar_e_instalar installs. A failure only when the document could not be
    // fetched at all.
    Resultado<std::optional<OfertaAtualizacao>> verificar();

    // Downloads the offered release into the installer's private folder, verifies it in full
    // and installs it. `emitir` receives each event's JSON payload in order: Started, Progress
    // (the received bytes since the previous one), Finished (the download is complete). Nothing
    // reaches the installation unless the signature, the key and the trusted comment's version
    // and file name all check out.
    Resultado<> descarregar_e_instalar(const std::function<void(std::string payload)>& emitir);

  private:
    Resultado<> descarregar_verificar_instalar(const DocumentoAtualizacao& oferta,
                                               const std::function<void(std::string)>& emitir);

    Transporte& transporte_;
    Instalador& instalador_;
    DefinicoesAtualizacao definicoes_;
    RegistarLog log_;
    std::mutex mutex_;
    std::optional<DocumentoAtualizacao> oferta_;
    bool a_instalar_ = false;
};

// Registers "shell/atualizador/verificar" and "shell/atualizador/descarregar_e_instalar" among
// the page's operations. Both run on a worker started with `lancar_fio`; their events
// ("ravoqt:atualizacao") go through Shell::no_ciclo, and their answers, given on the worker,
// reach the page after them (the web server hands every answer to the loop). The transport and
// installer must outlive the shell.
void registar_atualizador(Operacoes& operacoes, Shell& shell, Transporte& transporte,
                          Instalador& instalador, DefinicoesAtualizacao definicoes, RegistarLog log,
                          const LancarFio& lancar_fio);

// The event's name and the operations' names.
inline constexpr std::string_view evento_atualizacao = "ravoqt:atualizacao";
inline constexpr std::string_view operacao_verificar = "shell/atualizador/verificar";
inline constexpr std::string_view operacao_descarregar_e_instalar =
    "shell/atualizador/descarregar_e_instalar";

}  // namespace ravoqt
