/*
 * Finds a newer release, downloads it, checks its signature and hands it to the platform's
 * installer, reporting progress to the page as JSON events. verificar stores the offer that
 * descarregar_e_instalar later consumes, so a check must come first. The mutex guards that offer
 * and the flag that admits one installation at a time, and is not held during network or disk
 * work. registar_atualizador ties both steps to page operations that run on worker threads and
 * share one Atualizador.
 */
#include "atualizador.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "assinatura_minisign.hpp"
#include "definicoes.hpp"
#include "versao_semantica.hpp"

namespace ravoqt {

namespace {

// Keys in the order the page's bridge lists them.
using json = nlohmann::ordered_json;

// Progress events are batched up to this many bytes: the page only sums them, and one event per
// network chunk would flood the web view.
constexpr std::uint64_t lote_progresso = std::uint64_t{64} << 10U;

// An unknown size stays in the payload as null: {"evento":"Started","tamanho":null}.
std::string evento_comecou(std::optional<std::uint64_t> total) {
    json p{{"evento", "Started"}, {"tamanho", nullptr}};
    if (total) p["tamanho"] = *total;
    return p.dump();
}

std::string evento_progresso(std::uint64_t bytes) {
    return json{{"evento", "Progress"}, {"bytes", bytes}}.dump();
}

std::string evento_terminou() { return json{{"evento", "Finished"}}.dump(); }

// Checks the trusted comment against what the document offered: a validly signed release of
// another version, or another file, must not pass for the offered one.
Resultado<> comentario_confere(const std::string& comentario, const DocumentoAtualizacao& oferta) {
    // Both fields are compared as exact text, so "v1.2.0" does not match an offered "1.2.0". A
    // missing field is refused like a different one.
    auto campos = campos_comentario(comentario);
    if (!campos) return campos.falha();
    const auto versao = campos.valor().find("version");
    const auto ficheiro = campos.valor().find("file");
    if (versao == campos.valor().end() || versao->second != oferta.versao) {
        return Falha{"a versão assinada não é a versão oferecida " + oferta.versao};
    }
    if (ficheiro == campos.valor().end() || ficheiro->second != oferta.nome_ficheiro) {
        return Falha{"o nome do ficheiro assinado não é " + oferta.nome_ficheiro};
    }
    return {};
}

}  // namespace

// At this point the trusted comment is only compared with the offer, not yet proved genuine. Its
// global signature is checked in verificar_descarga, so neither call can stand in for the other.
Resultado<VerificacaoDescarga> preparar_verificacao(std::string_view chave,
                                                    const DocumentoAtualizacao& oferta) {
    auto lida = ler_chave_publica(chave);
    if (!lida) return Falha{"a chave desta compilação não se lê"};
    if (auto confere = comentario_confere(oferta.assinatura.comentario_confiavel, oferta);
        !confere) {
        return confere.falha();
    }
    return VerificacaoDescarga{*lida, oferta.assinatura};
}

Resultado<> verificar_descarga(const VerificacaoDescarga& verificacao,
                               const std::filesystem::path& ficheiro) {
    return verificar_assinatura(verificacao.chave, verificacao.assinatura, ficheiro);
}

namespace {

// The error_code overload does not throw on a filesystem error, and a file that is not there is no
// error, so this can run before a download as well as after one.
void remover(const std::filesystem::path& ficheiro) {
    std::error_code erro;
    std::filesystem::remove(ficheiro, erro);
}

}  // namespace

DefinicoesAtualizacao definicoes_atualizacao(std::string_view plataforma) {
    DefinicoesAtualizacao d;
    d.endereco = endereco_atualizacoes();
    d.chave = std::string(chave_atualizacoes());
    d.versao_atual = std::string(versao_produto());
    d.plataforma = std::string(plataforma);
    return d;
}

std::string oferta_json(const std::optional<OfertaAtualizacao>& oferta) {
    if (!oferta) return "null";
    json o{{"versaoAtual", oferta->versao_atual}, {"versao", oferta->versao}, {"notas", nullptr}};
    if (oferta->notas) o["notas"] = *oferta->notas;
    // With the replace handler, invalid UTF-8 in the notes becomes the replacement character; the
    // default handler would throw.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

Atualizador::Atualizador(Transporte& transporte, Instalador& instalador,
                         DefinicoesAtualizacao definicoes, RegistarLog log)
    : transporte_(transporte),
      instalador_(instalador),
      definicoes_(std::move(definicoes)),
      log_(std::move(log)) {}

// Only a failed fetch is returned as a failure. The other reasons for having no offer are logged
// and give an empty optional, which the page receives as null. The stored offer changes only when
// a newer version is found.
Resultado<std::optional<OfertaAtualizacao>> Atualizador::verificar() {
    const std::string prefixo = "atualizador: verificar: ";
    if (auto pode = instalador_.pode_atualizar(); !pode) {
        log_(prefixo + "esta instalação não se atualiza a si própria (" + pode.falha().texto + ")");
        return std::optional<OfertaAtualizacao>{};
    }
    if (!endereco_https(definicoes_.endereco)) {
        log_(prefixo + "o endereço das atualizações não é https");
        return std::optional<OfertaAtualizacao>{};
    }
    auto texto = transporte_.obter(definicoes_.endereco, definicoes_.limites_documento);
    if (!texto) {
        log_(prefixo + "falhou: " + texto.falha().texto);
        return texto.falha();
    }
    auto documento = ler_documento(texto.valor(), definicoes_.plataforma);
    if (!documento) {
        log_(prefixo + "sem atualização: " + documento.falha().texto);
        return std::optional<OfertaAtualizacao>{};
    }
    auto& d = documento.valor();
    if (!versao_mais_nova(d.versao, definicoes_.versao_atual)) {
        log_(prefixo + "sem atualização: " + d.versao + " não é mais recente do que " +
             definicoes_.versao_atual);
        return std::optional<OfertaAtualizacao>{};
    }
    // Copied out before d is moved into oferta_ below.
    OfertaAtualizacao oferta{definicoes_.versao_atual, d.versao, d.notas};
    {
        std::lock_guard trinco(mutex_);
        // An installation under way keeps the offer it started with.
        if (!a_instalar_) oferta_ = std::move(d);
    }
    log_(prefixo + "oferecida a versão " + oferta.versao + " (em uso: " + oferta.versao_atual +
         ")");
    return std::optional<OfertaAtualizacao>{std::move(oferta)};
}

Resultado<> Atualizador::descarregar_e_instalar(
    const std::function<void(std::string payload)>& emitir) {
    DocumentoAtualizacao oferta;
    {
        // Checking and claiming happen under one lock, so two simultaneous calls cannot both
        // start. The work then uses its own copy of the offer, with the mutex free for verificar.
        std::lock_guard trinco(mutex_);
        if (a_instalar_) return Falha{"já está a ser instalada uma atualização"};
        if (!oferta_) return Falha{"não há atualização oferecida"};
        oferta = *oferta_;
        a_instalar_ = true;
    }
    auto feito = descarregar_verificar_instalar(oferta, emitir);
    std::lock_guard trinco(mutex_);
    a_instalar_ = false;
    // After a failure the offer stays, so the page can try again without a new check.
    if (feito) oferta_.reset();
    return feito;
}

Resultado<> Atualizador::descarregar_verificar_instalar(
    const DocumentoAtualizacao& oferta, const std::function<void(std::string)>& emitir) {
    const std::string prefixo = "atualizador: " + oferta.versao + ": ";
    // Logs the failed step and passes the same failure on to the caller.
    auto falhar = [&](const std::string& passo, const Falha& falha) -> Resultado<> {
        log_(prefixo + passo + " falhou: " + falha.texto);
        return falha;
    };

    if (auto pode = instalador_.pode_atualizar(); !pode) return falhar("instalação", pode.falha());
    // The key and the signature are read before anything is fetched: a build whose key does not
    // read accepts nothing.
    auto verificacao = preparar_verificacao(definicoes_.chave, oferta);
    if (!verificacao) return falhar("verificação", verificacao.falha());

    auto pasta = instalador_.pasta_temporaria();
    if (!pasta) return falhar("descarga", pasta.falha());
    const auto destino = pasta.valor() / oferta.nome_ficheiro;
    // Clears what an earlier run may have left under the same name.
    remover(destino);

    // Without the query, which may carry a token of the download host.
    log_(prefixo + "descarga de " + oferta.endereco.substr(0, oferta.endereco.find_first_of("?#")));
    bool comecou = false;
    std::uint64_t pendentes = 0;
    // Started is sent once, by whichever comes first: the observer's start call, the first bytes,
    // or the end of the download. Only the first of these can carry a size.
    auto comecar = [&](std::optional<std::uint64_t> total) {
        if (comecou) return;
        comecou = true;
        emitir(evento_comecou(total));
    };
    ObservadorDescarga observador;
    observador.ao_comecar = comecar;
    observador.ao_progresso = [&](std::uint64_t bytes) {
        comecar(std::nullopt);
        pendentes += bytes;
        // The batch is 65536 bytes. With chunks of 16000, four add up to 64000 and wait; the fifth
        // makes 80000, sent as one event before the count returns to zero.
        if (pendentes >= lote_progresso) {
            emitir(evento_progresso(pendentes));
            pendentes = 0;
        }
    };
    auto descarga =
        transporte_.descarregar(oferta.endereco, destino, definicoes_.limites_descarga, observador);
    if (!descarga) {
        remover(destino);
        return falhar("descarga", descarga.falha());
    }
    // Covers a download that reported neither a start nor any bytes, so Finished still follows a
    // Started.
    comecar(std::nullopt);
    // Sends the remainder below a full batch; without it the page's sum would fall short of the
    // bytes received.
    if (pendentes > 0) emitir(evento_progresso(pendentes));
    // Finished means only that the transfer ended. The signature check and the installation can
    // still fail, and the page learns of that from the operation's answer.
    emitir(evento_terminou());

    // This must stay ahead of instalar: it is the only check of the downloaded contents here. A
    // refused file is deleted at once.
    if (auto verificada = verificar_descarga(verificacao.valor(), destino); !verificada) {
        remover(destino);
        return falhar("verificação", verificada.falha());
    }
    log_(prefixo + "assinatura verificada");

    if (auto instalada = instalador_.instalar(destino); !instalada) {
        remover(destino);
        return falhar("instalação", instalada.falha());
    }
    // Where the installer still runs from the file (Windows), it stays until the next update.
    remover(destino);
    log_(prefixo + "instalada");
    return {};
}

void registar_atualizador(Operacoes& operacoes, Shell& shell, Transporte& transporte,
                          Instalador& instalador, DefinicoesAtualizacao definicoes, RegistarLog log,
                          const LancarFio& lancar_fio) {
    // Both handlers and their running workers share ownership, so the offer found by one operation
    // is there for the other, and the object lives until the last of them ends.
    auto nucleo = std::make_shared<Atualizador>(transporte, instalador, std::move(definicoes),
                                                std::move(log));
    // The handlers and the queued events copy this plain pointer, which does not keep the shell
    // alive.
    Shell* s = &shell;
    operacoes.registar_operacao(std::string(operacao_verificar),
                                [nucleo, lancar_fio](const std::string& /*argumentos*/,
                                                     std::function<void(Resposta)> responder) {
                                    lancar_fio([nucleo, responder = std::move(responder)] {
                                        auto r = nucleo->verificar();
                                        // Having no offer is a successful answer, the JSON null;
                                        // only a failed fetch rejects.
                                        responder(r ? Resposta{RespostaJson{oferta_json(r.valor())}}
                                                    : Resposta{Rejeicao{r.falha().texto}});
                                    });
                                });
    operacoes.registar_operacao(
        std::string(operacao_descarregar_e_instalar),
        [nucleo, s, lancar_fio](const std::string& /*argumentos*/,
                                std::function<void(Resposta)> responder) {
            lancar_fio([nucleo, s, responder = std::move(responder)] {
                // Events go through the loop, so that they reach the page in order and before
                // the answer, which follows them there.
                auto r = nucleo->descarregar_e_instalar([s](std::string payload) {
                    // Each event owns its payload, because the loop may run it after this callback
                    // has returned. mutable allows the string to be moved on into emitir.
                    s->no_ciclo([s, payload = std::move(payload)]() mutable {
                        s->emitir(evento_atualizacao, std::move(payload));
                    });
                });
                responder(r ? Resposta{RespostaJson{"null"}} : Resposta{Rejeicao{r.falha().texto}});
            });
        });
}

}  // namespace ravoqt
