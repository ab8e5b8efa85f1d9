#pragma once

// Doubles of the clock and of thread start (plataforma/relogio.hpp).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/relogio.hpp"

namespace ravoqt::duplos {

// Sleeps return at once and only move a fake clock forward; every sleep is remembered. For
// code that runs on the test's own thread.
class RelogioFalso final : public Relogio {
  public:
    void dormir(std::chrono::milliseconds duracao) override {
        sonos.push_back(duracao);
        agora_ += duracao;
        if (ao_dormir) ao_dormir(duracao);
    }
    std::chrono::system_clock::time_point agora() override { return agora_; }
    void avancar(std::chrono::milliseconds d) { agora_ += d; }
    [[nodiscard]] std::chrono::milliseconds total() const {
        std::chrono::milliseconds soma{0};
        for (auto s : sonos) soma += s;
        return soma;
    }

    std::vector<std::chrono::milliseconds> sonos;
    std::function<void(std::chrono::milliseconds)> ao_dormir;

  private:
    std::chrono::system_clock::time_point agora_{};
};

// Virtual time for code on other threads: `dormir` blocks until the test advances the clock far
// enough.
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

// Tasks "started on a thread" are kept and run on the test's thread when the test says so.
struct Fios {
    std::vector<std::function<void()>> pendentes;
    LancarFio lancador() {
        return [this](std::function<void()> tarefa) { pendentes.push_back(std::move(tarefa)); };
    }
    void correr_todos() {
        auto tarefas = std::move(pendentes);
        pendentes.clear();
        for (auto& t : tarefas) t();
    }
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

}  // namespace ravoqt::duplos
