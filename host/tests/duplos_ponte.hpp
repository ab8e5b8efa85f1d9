#pragma once

// In-memory doubles of the window shell, the clock and thread start, for the bridge and the path
// batch. Thread-safe: the batch calls them from its worker threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/janela.hpp"
#include "plataforma/relogio.hpp"

namespace ravoqt::teste {

// Virtual time: `dormir` blocks until the test advances the clock far enough.
class RelogioVirtual final : public Relogio {
  public:
    void dormir(std::chrono::milliseconds duracao) override {
        std::unique_lock trinco(mutex_);
        const auto fim = agora_ + duracao;
        ++dormentes_;
        mudou_.notify_all();
        mudou_.wait(trinco, [&] { return solto_ || agora_ >= fim; });
        --dormentes_;
        mudou_.notify_all();
    }
    std::chrono::system_clock::time_point agora() override {
        std::lock_guard trinco(mutex_);
        return std::chrono::system_clock::time_point(agora_);
    }
    [[nodiscard]] std::chrono::milliseconds ms() {
        std::lock_guard trinco(mutex_);
        return agora_;
    }
    void avancar(std::chrono::milliseconds passo) {
        std::lock_guard trinco(mutex_);
        agora_ += passo;
        mudou_.notify_all();
    }
    // From now on every sleep ends at once (to let the remaining threads finish).
    void soltar() {
        std::lock_guard trinco(mutex_);
        solto_ = true;
        mudou_.notify_all();
    }
    // Wait (in real time) until exactly `n` threads sleep.
    void esperar_dormentes(std::size_t n) {
        std::unique_lock trinco(mutex_);
        mudou_.wait(trinco, [&] { return dormentes_ == n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable mudou_;
    std::chrono::milliseconds agora_{0};
    std::size_t dormentes_ = 0;
    bool solto_ = false;
};

// Starts real threads, counts the finished ones and joins them all at the end.
class FiosContados {
  public:
    FiosContados() = default;
    FiosContados(const FiosContados&) = delete;
    FiosContados& operator=(const FiosContados&) = delete;
    FiosContados(FiosContados&&) = delete;
    FiosContados& operator=(FiosContados&&) = delete;
    ~FiosContados() {
        for (auto& fio : fios_) fio.join();
    }

    LancarFio lancador() {
        return [this](std::function<void()> tarefa) {
            std::lock_guard trinco(mutex_);
            fios_.emplace_back([this, tarefa = std::move(tarefa)] {
                tarefa();
                std::lock_guard fim(mutex_);
                ++concluidos_;
                mudou_.notify_all();
            });
        };
    }
    [[nodiscard]] std::size_t lancados() {
        std::lock_guard trinco(mutex_);
        return fios_.size();
    }
    void esperar_concluidos(std::size_t n) {
        std::unique_lock trinco(mutex_);
        mudou_.wait(trinco, [&] { return concluidos_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable mudou_;
    std::vector<std::thread> fios_;
    std::size_t concluidos_ = 0;
};

// Every window operation and emitted event, in order, as text ("mostrar", "evento <nome>
// <payload>"), with the virtual time when there is a clock.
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
        anotar("evento " + std::string(evento) + " " + payload_json);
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

}  // namespace ravoqt::teste
