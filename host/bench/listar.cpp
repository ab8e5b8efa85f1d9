// Listing a folder of 20 001 files against `find` on the same folder, and the JSON of the
// resulting 20 000-item entry. Prints a report; exits 0 even when a goal is missed, 1 when it
// cannot run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canal_comandos.hpp"
#include "listagem.hpp"

namespace {

using Relogio = std::chrono::steady_clock;

// Runs f `vezes` times, timing each call by itself, and gives the middle time, so one slow run
// cannot shift the figure as it would shift a mean. `vezes` must be at least 1, since the result
// is read from the list of times.
template <typename F>
double mediana_ms(int vezes, F&& f) {
    std::vector<double> tempos;
    for (int i = 0; i < vezes; ++i) {
        const auto inicio = Relogio::now();
        f();
        tempos.push_back(
            std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
    }
    std::sort(tempos.begin(), tempos.end());
    // With 7 times the index is 7 / 2 = 3, the fourth smallest; an even count would give the upper
    // of the two middle times.
    return tempos[tempos.size() / 2];
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X in place, so the template has to live in a writable string, which
    // then holds the folder's real name.
    std::string modelo = (fs::temp_directory_path() / "ravoqt-bench-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path pasta = modelo;
    // One file more than the 20 000 items expected in the entry, so the run also exercises the
    // cut.
    constexpr int total = 20001;
    for (int i = 0; i < total; ++i) {
        // Each file holds its own index, so sizes run from 1 to 5 bytes.
        std::ofstream(pasta / ("Ficheiro de teste " + std::to_string(i) + ".csv")) << i;
    }

    const std::string comando =
        "find '" + pasta.string() + "' -maxdepth 1 -printf '%p %s %T@\\n' > /dev/null";
    constexpr int vezes = 7;
    // One warm-up run of each, so that both read from the same warm caches.
    if (std::system(comando.c_str()) != 0) std::puts("find failed");
    ravoqt::EntradaFicheiros entrada = ravoqt::listar({pasta.string()}, false);

    // This time includes starting a shell and the find process, while listar runs inside this one.
    const double ms_find = mediana_ms(vezes, [&] {
        if (std::system(comando.c_str()) != 0) std::puts("find failed");
    });
    const double ms_listar =
        mediana_ms(vezes, [&] { entrada = ravoqt::listar({pasta.string()}, false); });
    std::size_t tamanho_json = 0;
    // Wrapped before the clock starts, so only the making of the JSON is timed.
    const ravoqt::Entrada embrulhada{entrada};
    const double ms_json =
        mediana_ms(vezes, [&] { tamanho_json = ravoqt::texto_json(embrulhada).size(); });

    // For example, 30 ms against 50 ms gives 0.60, which meets the 0.7 goal.
    const double razao = ms_listar / ms_find;
    std::printf("listar: folder of %d files -> %zu items, cut=%s\n", total, entrada.itens.size(),
                entrada.cortado ? "yes" : "no");
    std::printf("  find -maxdepth 1 -printf   %8.1f ms (median of %d)\n", ms_find, vezes);
    std::printf("  listar                     %8.1f ms  = %.2f× find (goal ≤ 0.7×: %s)\n",
                ms_listar, razao, razao <= 0.7 ? "met" : "MISSED");
    std::printf("  JSON of the entry (%zu items) %5.1f ms, %.1f MB (goal < 50 ms: %s)\n",
                entrada.itens.size(), ms_json, static_cast<double>(tamanho_json) / 1e6,
                ms_json < 50 ? "met" : "MISSED");

    // The error code keeps a failed clean-up from throwing after the report is out.
    std::error_code erro;
    fs::remove_all(pasta, erro);
    return 0;
}
