// The command users and launchers run. It is small on purpose: a later start only has to hand
// its arguments to the running instance, and loading GTK and WebKit for that would cost more than
// the hand-over itself. The first start keeps the lock and the listening socket and becomes the
// full program (ravoqt-janela) through exec, passing both descriptors in RAVOQT_INSTANCIA.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/linux/ajuda.hpp"
#include "plataforma/linux/instalacao.hpp"
#include "plataforma/linux/instancia_unica.hpp"

namespace {

namespace fs = std::filesystem;

// The full program: next to this one in the build, in libexec once installed.
fs::path programa_completo(const fs::path& este) {
    const fs::path pasta = este.parent_path();
    for (const fs::path& candidato :
         {pasta / "ravoqt-janela", pasta.parent_path() / "libexec" / "ravoqt" / "ravoqt-janela"}) {
        if (::access(candidato.c_str(), X_OK) == 0) return candidato;
    }
    return pasta / "ravoqt-janela";
}

std::string pasta_de_trabalho() {
    std::error_code erro;
    auto pasta = fs::current_path(erro);
    return erro ? std::string() : pasta.string();
}

}  // namespace

int main(int argc, char** argv) {
    // Asked by people and packaging scripts, never by the app: answered here, with no instance.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ravoQT %s\n", RAVOQT_VERSAO);
        return 0;
    }
    const std::vector<std::string> argumentos(argv, argv + argc);
    const auto tem = [&argumentos, argc](std::string_view chave) {
        return std::find(argumentos.begin() + (argc > 0 ? 1 : 0), argumentos.end(), chave) !=
               argumentos.end();
    };
    if (tem("--help")) {
        std::fputs(ravoqt::texto_ajuda(ravoqt::ajuda_em_ingles()).c_str(), stdout);
        return 0;
    }
    std::error_code erro;
    const fs::path este = fs::read_symlink("/proc/self/exe", erro);
    const fs::path completo = programa_completo(erro ? fs::path(argv[0]) : este);
    // Where the full program learns the command that starts the app (autostart, file managers):
    // once installed, the path through the link to the version in use, which outlives updates.
    if (!erro) {
        const auto instalacao = ravoqt::instalacao_de(este);
        const fs::path lancador = instalacao ? ravoqt::lancador_estavel(*instalacao) : este;
        ::setenv("RAVOQT_LANCADOR", lancador.c_str(), 1);
    }

    auto pasta = ravoqt::pasta_da_instancia();
    if (auto* caminho = std::get_if<fs::path>(&pasta)) {
        ravoqt::InstanciaUnicaLinux instancia([](const std::function<void()>&) {}, *caminho);
        if (instancia.reservar(argumentos, pasta_de_trabalho())) {
            if (tem("--sair")) {
                // Nothing is running: there is nothing to end, and nothing is started.
                std::fputs(ravoqt::ajuda_em_ingles() ? "ravoQT is not running\n"
                                                     : "O ravoQT não está a correr\n",
                           stderr);
                return 0;
            }
            if (tem("--capturar")) {
                // A desktop shortcut pressed before the program runs: nothing to capture with.
                std::fputs(ravoqt::ajuda_em_ingles()
                               ? "ravoQT is not running: start it first, then press the shortcut\n"
                               : "O ravoQT não está a correr: arranque-o e carregue no atalho\n",
                           stderr);
                return 1;
            }
            if (auto fds = instancia.passar()) {
                const std::string valor =
                    std::to_string(fds->trinco) + "," + std::to_string(fds->escuta);
                ::setenv("RAVOQT_INSTANCIA", valor.c_str(), 1);
            }
        } else if (!instancia.erro()) {
            return 0;  // handed over to the running instance
        }
        // On any failure the full program tries again on its own and reports what went wrong.
    }
    ::execv(completo.c_str(), argv);
    std::fprintf(stderr, "ravoQT não arrancou: %s: %s\n", completo.c_str(),
                 std::strerror(errno));  // NOLINT(concurrency-mt-unsafe)
    return 1;
}
