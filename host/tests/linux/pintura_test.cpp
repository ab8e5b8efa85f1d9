// Which painting WebKit is told to use: CPU painting and compositing only where no GPU can
// render.
#include "plataforma/linux/pintura.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ravoqt {
namespace {

namespace fs = std::filesystem;

// Each case gets a new folder under the system's temporary directory, removed with its contents
// when the case ends, so no dri folder carries over from one case to the next.
struct PastaTemporaria {
    fs::path caminho;
    PastaTemporaria() {
        // mkdtemp writes the real name over the six X's in place, so it needs this writable
        // string, which afterwards holds the folder's path.
        std::string modelo = (fs::temp_directory_path() / "ravoqt-dri-XXXXXX").string();
        if (::mkdtemp(modelo.data()) != nullptr) caminho = modelo;
    }
    ~PastaTemporaria() {
        // With an error_code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the test program.
        std::error_code erro;
        fs::remove_all(caminho, erro);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
};

TEST(PinturaWebKit, CpuAndNoGlCompositingOnlyWithoutARenderNodeAndWithoutTheUsersChoice) {
    // The vectors are compared element by element, so the order of these two names is part of what
    // is expected.
    const std::vector<std::string> ambas{"WEBKIT_SKIA_ENABLE_CPU_RENDERING",
                                         "WEBKIT_DISABLE_COMPOSITING_MODE"};
    struct Caso {
        const char* nome;
        std::vector<std::string> dispositivos;  // the folder's entries; a lone "-": no folder
        std::map<std::string, std::string> ambiente;
        std::vector<std::string> variaveis;
    };
    const Caso casos[] = {
        {"no DRM folder (a virtual X server)", {"-"}, {}, ambas},
        {"an empty DRM folder", {}, {}, ambas},
        {"a display device but no render node", {"card0", "by-path"}, {}, ambas},
        {"a render node", {"card0", "renderD128"}, {}, {}},
        {"a render node, whatever the user set",
         {"renderD128"},
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}},
         {}},
        {"the user's own painting, on",
         {"-"},
         {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}},
         {"WEBKIT_DISABLE_COMPOSITING_MODE"}},
        {"the user's own painting, off",
         {"-"},
         {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}},
         {"WEBKIT_DISABLE_COMPOSITING_MODE"}},
        {"the user's own compositing, even empty",
         {"-"},
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", ""}},
         {"WEBKIT_SKIA_ENABLE_CPU_RENDERING"}},
    };
    for (const auto& caso : casos) {
        PastaTemporaria raiz;
        const fs::path dri = raiz.caminho / "dri";
        // The lone "-" leaves dri as a path that does not exist, while an empty list still creates
        // the folder. Testing empty() first keeps front() from being called on an empty vector.
        if (caso.dispositivos.empty() || caso.dispositivos.front() != "-") {
            fs::create_directories(dri);
            // Every entry, by-path included, is an ordinary file holding one newline, so the cases
            // differ only in the names found.
            for (const auto& nome : caso.dispositivos) std::ofstream(dri / nome).put('\n');
        }
        // Answers from the case's map, so the real environment has no say. An unset variable gives
        // nullopt and one set to nothing gives an empty string; the last case depends on that
        // difference.
        const auto ler = [&](const char* nome) -> std::optional<std::string> {
            const auto it = caso.ambiente.find(nome);
            if (it == caso.ambiente.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(variaveis_de_pintura(ler, dri), caso.variaveis) << caso.nome;
    }
}

}  // namespace
}  // namespace ravoqt
