#pragma once

// The updater's platform seam in memory: a transport that serves fixed answers (and fails on
// demand), an installer that records what it installed, and a window shell with operations whose
// event loop the test turns by hand.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canal_comandos.hpp"
#include "plataforma/atualizacao.hpp"

namespace ravoqt::duplos {

class TransporteMemoria final : public Transporte {
  public:
    struct Corpo {
        std::string bytes;
        std::optional<std::uint64_t> total;  // what the "server" announces
        std::size_t pedaco = 4096;           // delivered in chunks of this size
        // Fails after this many bytes were written (a server that closes mid-download).
        std::optional<std::size_t> falhar_depois;
    };

    std::map<std::string, Corpo> corpos;
    // Called in the middle of every download (once the response has started).
    std::function<void()> durante_descarga;
    std::vector<std::string> pedidos;  // every address asked for, in order

    Resultado<std::string> obter(const std::string& endereco,
                                 const LimitesTransferencia& limites) override {
        std::lock_guard trinco(mutex_);
        pedidos.push_back(endereco);
        const auto it = corpos.find(endereco);
        if (it == corpos.end()) return Falha{"HTTP 404"};
        if (it->second.bytes.size() > limites.bytes) return Falha{"too large"};
        return it->second.bytes;
    }

    Resultado<> descarregar(const std::string& endereco, const std::filesystem::path& destino,
                            const LimitesTransferencia& limites,
                            const ObservadorDescarga& observador) override {
        Corpo corpo;
        {
            std::lock_guard trinco(mutex_);
            pedidos.push_back(endereco);
            const auto it = corpos.find(endereco);
            if (it == corpos.end()) return Falha{"HTTP 404"};
            corpo = it->second;
        }
        if (observador.ao_comecar) observador.ao_comecar(corpo.total);
        if (durante_descarga) durante_descarga();
        std::ofstream saida(destino, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < corpo.bytes.size(); i += corpo.pedaco) {
            const auto pedaco = corpo.bytes.substr(i, corpo.pedaco);
            if ((corpo.falhar_depois && i >= *corpo.falhar_depois) ||
                i + pedaco.size() > limites.bytes) {
                saida.close();
                std::filesystem::remove(destino);
                return Falha{"connection closed"};
            }
            saida.write(pedaco.data(), static_cast<std::streamsize>(pedaco.size()));
            if (observador.ao_progresso) observador.ao_progresso(pedaco.size());
        }
        return {};
    }

  private:
    std::mutex mutex_;
};

class InstaladorMemoria final : public Instalador {
  public:
    explicit InstaladorMemoria(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}

    std::optional<std::string> recusar;   // pode_atualizar fails with this text
    std::optional<std::string> falhar;    // instalar fails with this text
    std::vector<std::string> instalados;  // the contents of each installed file
    std::vector<std::string> ficheiros;   // the file names passed to instalar

    Resultado<> pode_atualizar() override {
        if (recusar) return Falha{*recusar};
        return {};
    }
    Resultado<std::filesystem::path> pasta_temporaria() override {
        std::filesystem::create_directories(pasta_);
        return pasta_;
    }
    Resultado<> instalar(const std::filesystem::path& ficheiro) override {
        if (falhar) return Falha{*falhar};
        std::ifstream entrada(ficheiro, std::ios::binary);
        instalados.emplace_back(std::istreambuf_iterator<char>(entrada),
                                std::istreambuf_iterator<char>());
        ficheiros.push_back(ficheiro.filename().string());
        return {};
    }

  private:
    std::filesystem::path pasta_;
};

// Operations called as the page calls them; tasks queued to the loop run when the test turns it.
class ShellOperacoesMemoria final : public Shell, public Operacoes {
  public:
    void registar_operacao(std::string nome, OperacaoShell operacao) override {
        operacoes_[std::move(nome)] = std::move(operacao);
    }
    Janela* janela(std::string_view /*rotulo*/) override { return nullptr; }
    void emitir(std::string_view evento, std::string payload_json) override {
        std::lock_guard trinco(mutex_);
        eventos_.push_back(std::string(evento) + " " + payload_json);
    }
    void no_ciclo(std::function<void()> tarefa) override {
        std::lock_guard trinco(mutex_);
        fila_.push_back(std::move(tarefa));
        sinal_.notify_all();
    }
    void sair(int /*codigo*/) override {}

    bool tem(const std::string& nome) const { return operacoes_.contains(nome); }

    // Calls the operation and turns the loop until it has answered; yields the answer and the
    // events emitted meanwhile, in loop order (the answer last, as "resposta …"). The answer,
    // given from any thread, is handed to the loop, as the web server does.
    std::vector<std::string> invocar(const std::string& nome, std::string argumentos = "{}") {
        bool respondeu = false;
        operacoes_.at(nome)(std::move(argumentos), [&](Resposta r) {
            no_ciclo([&, r = std::move(r)] {
                std::lock_guard trinco(mutex_);
                respondeu = true;
                if (const auto* j = std::get_if<RespostaJson>(&r)) {
                    eventos_.push_back("resposta " + j->texto);
                } else if (const auto* f = std::get_if<Rejeicao>(&r)) {
                    eventos_.push_back("rejeicao " + f->texto);
                } else {
                    eventos_.push_back("outra");
                }
            });
        });
        std::unique_lock trinco(mutex_);
        while (!respondeu) {
            sinal_.wait(trinco, [&] { return !fila_.empty(); });
            auto tarefa = std::move(fila_.front());
            fila_.pop_front();
            trinco.unlock();
            tarefa();
            trinco.lock();
        }
        return std::exchange(eventos_, {});
    }

  private:
    std::map<std::string, OperacaoShell> operacoes_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::string> eventos_;
};

}  // namespace ravoqt::duplos
