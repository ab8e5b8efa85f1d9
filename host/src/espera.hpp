#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace ravoqt {

// How background tasks wait. Injected so that tests run the fixed pacing in no time.
using Dormir = std::function<void(std::chrono::milliseconds)>;

inline Dormir dormir_de_verdade() {
    return [](std::chrono::milliseconds duracao) { std::this_thread::sleep_for(duracao); };
}

}  // namespace ravoqt
