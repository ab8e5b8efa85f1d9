#pragma once

// The window shell in memory (plataforma/janela.hpp). Thread-safe: the path batch and the
// capture call it from their worker threads.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duplos/relogio.hpp"
#include "plataforma/janela.hpp"

namespace ravoqt::duplos {

// Every window operation, emitted event and exit request, in order, as text ("mostrar",
// "evento <nome> <payload>", "sair <código>"), with the virtual time when there is a clock.
class ShellMemoria final : public Shell {
    class JanelaMemoria final : public Janela {
      public:
        explicit JanelaMemoria(ShellMemoria& dono) : dono_(dono) {}
        void mostrar() override { dono_.anotar("mostrar"); }
        void restaurar() override { dono_.anotar("restaurar"); }
        void focar() override { dono_.anotar("focar"); }
        void esconder() override { dono_.anotar("esconder"); }
        void ao_pedir_fecho(std::function<bool()> tratador) override {
            std::lock_guard trinco(dono_.mutex_);
            dono_.fecho_ = std::move(tratador);
        }

      private:
        ShellMemoria& dono_;
    };

  public:
    explicit ShellMemoria(RelogioVirtual* relogio = nullptr) : relogio_(relogio) {}

    Janela* janela(std::string_view rotulo) override {
        return tem_janela && rotulo == rotulo_janela_principal ? &principal_ : nullptr;
    }
    void emitir(std::string_view evento, std::string payload_json) override {
        anotar(std::string(prefixo_evento) + std::string(evento) + " " + payload_json);
    }
    void no_ciclo(std::function<void()> tarefa) override { tarefa(); }
    void sair(int codigo) override { anotar("sair " + std::to_string(codigo)); }

    struct Nota {
        std::string texto;
        std::chrono::milliseconds quando;
    };
    std::vector<std::string> notas() {
        std::lock_guard trinco(mutex_);
        std::vector<std::string> textos;
        for (const auto& n : notas_) textos.push_back(n.texto);
        return textos;
    }
    std::vector<Nota> notas_com_tempo() {
        std::lock_guard trinco(mutex_);
        return notas_;
    }
    // The window's operations alone ("mostrar", "focar", ...).
    std::vector<std::string> passos() {
        std::vector<std::string> r;
        for (auto& nota : notas()) {
            if (!nota.starts_with(prefixo_evento) && !nota.starts_with("sair ")) {
                r.push_back(std::move(nota));
            }
        }
        return r;
    }
    // The payloads emitted with this event, in order.
    std::vector<std::string> payloads(std::string_view evento) {
        const std::string prefixo = std::string(prefixo_evento) + std::string(evento) + " ";
        std::vector<std::string> r;
        for (const auto& nota : notas()) {
            if (nota.starts_with(prefixo)) r.push_back(nota.substr(prefixo.size()));
        }
        return r;
    }
    // The exit code of the latest exit request, if any.
    std::optional<int> codigo_saida() {
        std::optional<int> codigo;
        for (const auto& nota : notas()) {
            if (nota.starts_with("sair ")) codigo = std::stoi(nota.substr(5));
        }
        return codigo;
    }
    void esquecer() {
        std::lock_guard trinco(mutex_);
        notas_.clear();
    }
    // Ask for the window to close, as its close button does: true when the close was cancelled.
    bool pedir_fecho() {
        std::function<bool()> tratador;
        {
            std::lock_guard trinco(mutex_);
            tratador = fecho_;
        }
        return tratador ? tratador() : false;
    }

    bool tem_janela = true;

  private:
    static constexpr std::string_view prefixo_evento = "evento ";

    void anotar(std::string texto) {
        const auto quando = relogio_ != nullptr ? relogio_->ms() : std::chrono::milliseconds(0);
        std::lock_guard trinco(mutex_);
        notas_.push_back({std::move(texto), quando});
    }

    std::mutex mutex_;
    RelogioVirtual* relogio_;
    JanelaMemoria principal_{*this};
    std::vector<Nota> notas_;
    std::function<bool()> fecho_;
};

}  // namespace ravoqt::duplos
