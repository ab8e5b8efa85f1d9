#pragma once

#include <chrono>
#include <functional>

namespace ravoqt {

// Sleeps and the wall clock, injectable so that timed logic is tested without real waiting.
class Relogio {
  public:
    Relogio() = default;
    Relogio(const Relogio&) = delete;
    Relogio& operator=(const Relogio&) = delete;
    Relogio(Relogio&&) = delete;
    Relogio& operator=(Relogio&&) = delete;
    virtual ~Relogio() = default;

    // Block the calling thread for this long.
    virtual void dormir(std::chrono::milliseconds duracao) = 0;
    // The precise system time.
    virtual std::chrono::system_clock::time_point agora() = 0;
};

// The real clock: std::this_thread::sleep_for and std::chrono::system_clock.
Relogio& relogio_do_sistema();

// Starts a task on a thread of its own. The real one starts a detached std::thread (default
// stack size); tests pass one that can be joined.
using LancarFio = std::function<void(std::function<void()> tarefa)>;
LancarFio lancar_fio_solto();

}  // namespace ravoqt
