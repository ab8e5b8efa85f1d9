#include "plataforma/linux/ciclo_principal.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ravoqt {
namespace {

using namespace std::chrono_literals;

// Turns the default context on this (the main) thread until `feito` holds or ten seconds pass
// (generous: a loaded machine may be slow to run it, and success returns at once).
template <class Condicao>
bool rodar_ate(Condicao feito) {
    const auto prazo = std::chrono::steady_clock::now() + 10s;
    while (!feito() && std::chrono::steady_clock::now() < prazo) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return feito();
}

// A task queued from a worker while no loop runs, as the Win+Z watcher does before the loop
// starts or after it stopped: it must wait for the main thread, never run on the worker.
void tarefa_de_um_trabalhador_espera_pelo_ciclo() {
    std::atomic<bool> correu{false};
    std::atomic<bool> no_fio_principal{false};
    std::atomic<bool> trabalhador_no_ciclo{true};
    std::thread trabalhador([&] {
        trabalhador_no_ciclo = no_ciclo_principal();
        agendar_no_ciclo([&] {
            no_fio_principal = no_ciclo_principal();
            correu = true;
        });
    });
    trabalhador.join();
    EXPECT_FALSE(trabalhador_no_ciclo);
    EXPECT_FALSE(correu) << "the task ran on the worker's thread";
    ASSERT_TRUE(rodar_ate([&] { return correu.load(); }));
    EXPECT_TRUE(no_fio_principal);
}

TEST(MainLoop, BeforeTheLoopRunsAWorkersTaskWaitsForIt) {
    EXPECT_TRUE(no_ciclo_principal());
    tarefa_de_um_trabalhador_espera_pelo_ciclo();
}

TEST(MainLoop, AfterTheLoopStoppedAWorkersTaskWaitsForIt) {
    GMainLoop* ciclo = g_main_loop_new(nullptr, FALSE);
    agendar_no_ciclo([ciclo] { g_main_loop_quit(ciclo); });
    g_main_loop_run(ciclo);
    g_main_loop_unref(ciclo);
    EXPECT_TRUE(no_ciclo_principal());
    tarefa_de_um_trabalhador_espera_pelo_ciclo();
}

TEST(MainLoop, WaitingForTheLoopIsBoundedAndInlineOnTheMainThread) {
    EXPECT_EQ(no_ciclo_e_esperar<int>([] { return 7; }), 7);
    // The task is shared with the queue: it may outlive the worker's wait.
    auto correu = std::make_shared<std::atomic<bool>>(false);
    auto no_fio_principal = std::make_shared<std::atomic<bool>>(false);
    std::optional<int> resposta{0};
    std::thread trabalhador([&] {
        resposta = no_ciclo_e_esperar<int>(
            [correu, no_fio_principal] {
                *no_fio_principal = no_ciclo_principal();
                *correu = true;
                return 1;
            },
            50ms);
    });
    trabalhador.join();
    EXPECT_EQ(resposta, std::nullopt);
    EXPECT_FALSE(*correu);
    // The task stays queued for the loop and then runs on the main thread.
    ASSERT_TRUE(rodar_ate([&] { return correu->load(); }));
    EXPECT_TRUE(*no_fio_principal);
}

TEST(MainLoop, TasksRunInTheOrderQueued) {
    std::vector<int> ordem;
    std::thread trabalhador([&] {
        for (int i = 0; i < 5; ++i) agendar_no_ciclo([&ordem, i] { ordem.push_back(i); });
    });
    trabalhador.join();
    ASSERT_TRUE(rodar_ate([&] { return ordem.size() == 5; }));
    EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace ravoqt
