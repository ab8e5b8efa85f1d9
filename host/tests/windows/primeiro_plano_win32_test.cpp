// Taking the foreground. Wine does not enforce Windows' foreground lock, so the logic runs
// against a model of the lock as the documentation states it: SetForegroundWindow succeeds only
// for the thread that owns the foreground or one joined to its input, and a thread joined to a
// hung one's input hangs with it. Then the real calls, against a window of another thread.
#include "plataforma/windows/primeiro_plano_win32.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "janela_teste.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

// Windows: 1 ours (thread 10), 2 the program in front (thread 20); no window is 0.
class ModeloDoBloqueio final : public ChamadasPrimeiroPlano {
  public:
    HWND em_frente = janela(2);
    bool frente_pendurada = false;
    bool ligacao_falha = false;
    std::vector<std::string> chamadas;

    static HWND janela(std::intptr_t n) { return reinterpret_cast<HWND>(n); }  // NOLINT

    HWND frente() override { return em_frente; }
    DWORD fio_de(HWND j) override { return j == janela(1) ? 10 : j == janela(2) ? 20 : 0; }
    DWORD fio_atual() override { return 10; }
    bool pendurada(HWND /*janela*/) override { return frente_pendurada; }
    bool ligar_entrada(DWORD de, DWORD a, bool ligar) override {
        chamadas.push_back((ligar ? "ligar " : "desligar ") + std::to_string(de) + "-" +
                           std::to_string(a));
        if (ligar && ligacao_falha) return false;
        ligado_ = ligar;
        return true;
    }
    bool por_em_frente(HWND j) override {
        chamadas.emplace_back("por_em_frente");
        const bool dono = em_frente == nullptr || fio_de(em_frente) == 10;
        if (!dono && !ligado_) return false;  // the lock: the taskbar button flashes instead
        em_frente = j;
        return true;
    }
    void trazer_ao_topo(HWND /*janela*/) override { chamadas.emplace_back("topo"); }
    void focar(HWND /*janela*/) override {
        chamadas.emplace_back(ligado_ ? "focar ligado" : "focar");
    }

  private:
    bool ligado_ = false;
};

TEST(PrimeiroPlano, JoinsTheForegroundInputForTheCallOnlyWhenItIsAnotherLiveThread) {
    const HWND nossa = ModeloDoBloqueio::janela(1);
    struct Caso {
        const char* nome;
        HWND em_frente;
        bool pendurada;
        bool ligacao_falha;
        bool em_frente_no_fim;
        std::vector<std::string> chamadas;
    };
    const std::vector<Caso> casos = {
        {"another program in front",
         ModeloDoBloqueio::janela(2),
         false,
         false,
         true,
         {"ligar 10-20", "por_em_frente", "topo", "focar ligado", "desligar 10-20"}},
        {"already in front", nossa, false, false, true, {"por_em_frente", "topo", "focar"}},
        {"nothing in front", nullptr, false, false, true, {"por_em_frente", "topo", "focar"}},
        // Joining a hung thread's input would hang this one: the lock then says no.
        {"the program in front hangs",
         ModeloDoBloqueio::janela(2),
         true,
         false,
         false,
         {"por_em_frente", "topo", "focar"}},
        {"the join is refused",
         ModeloDoBloqueio::janela(2),
         false,
         true,
         false,
         {"ligar 10-20", "por_em_frente", "topo", "focar"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ModeloDoBloqueio modelo;
        modelo.em_frente = c.em_frente;
        modelo.frente_pendurada = c.pendurada;
        modelo.ligacao_falha = c.ligacao_falha;
        EXPECT_EQ(tomar_primeiro_plano(nossa, modelo), c.em_frente_no_fim);
        EXPECT_EQ(modelo.chamadas, c.chamadas);
    }
}

TEST(PrimeiroPlano, TakesTheForegroundFromAWindowOfAnotherThread) {
    testes::JanelaTeclas nossa;
    std::atomic<HWND> outra{nullptr};
    std::atomic<bool> fim{false};
    std::thread dono([&] {
        testes::JanelaTeclas janela;
        if (janela.a_frente()) outra = janela.hwnd();
        testes::bombear_ate([&] { return fim.load(); }, std::chrono::seconds(30));
    });
    const bool outra_a_frente = testes::bombear_ate(
        [&] { return outra.load() != nullptr && GetForegroundWindow() == outra.load(); });
    // Under Wine the window manager moves the X focus later, and may want asking again: a late
    // focus event for the other window can take the foreground back after a first success, so
    // what counts is that both the foreground and the keyboard focus end up ours.
    const auto nossos = [&] {
        return GetForegroundWindow() == nossa.hwnd() && GetFocus() == nossa.hwnd();
    };
    const bool tomada = outra_a_frente && testes::bombear_ate([&] {
                            if (nossos()) return true;
                            (void)tomar_primeiro_plano(nossa.hwnd());
                            return false;
                        });
    // The input was given back: the other thread's queue is not joined to ours any more.
    const BOOL ainda_ligado =
        outra_a_frente ? AttachThreadInput(GetCurrentThreadId(),
                                           GetWindowThreadProcessId(outra.load(), nullptr), FALSE)
                       : FALSE;
    fim = true;
    dono.join();
    ASSERT_TRUE(outra_a_frente);
    EXPECT_TRUE(tomada);
    EXPECT_FALSE(ainda_ligado);
}

}  // namespace
}  // namespace ravoqt::win32
