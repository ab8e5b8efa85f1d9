/*
 * Implements the clock and thread-launching interfaces with the system clock, real sleeps and
 * detached threads.
 */
#include "plataforma/relogio.hpp"

#include <thread>
#include <utility>

namespace ravoqt {

namespace {

class RelogioDoSistema final : public Relogio {
  public:
    void dormir(std::chrono::milliseconds duracao) override {
        std::this_thread::sleep_for(duracao);
    }
    std::chrono::system_clock::time_point agora() override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace

Relogio& relogio_do_sistema() {
    // Built on the first call and shared by every caller; C++ guards that initialisation between
    // threads.
    static RelogioDoSistema relogio;
    return relogio;
}

LancarFio lancar_fio_solto() {
    // A detached thread cannot be joined, so whatever the task refers to must outlive it.
    return [](std::function<void()> tarefa) { std::thread(std::move(tarefa)).detach(); };
}

}  // namespace ravoqt
