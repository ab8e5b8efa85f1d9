// Which painting WebKit is told to use: CPU only where no GPU can render.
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

struct PastaTemporaria {
    fs::path caminho;
    PastaTemporaria() {
        std::string modelo = (fs::temp_directory_path() / "ravoqt-dri-XXXXXX").string();
        if (::mkdtemp(modelo.data()) != nullptr) caminho = modelo;
    }
    ~PastaTemporaria() {
        std::error_code erro;
        fs::remove_all(caminho, erro);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
};

TEST(PinturaWebKit, CpuOnlyWithoutARenderNodeAndWithoutTheUsersChoice) {
    struct Caso {
        const char* nome;
        std::vector<std::string> dispositivos;  // the folder's entries; a lone "-": no folder
        std::map<std::string, std::string> ambiente;
        bool cpu;
    };
    const Caso casos[] = {
        {"no DRM folder (a virtual X server)", {"-"}, {}, true},
        {"an empty DRM folder", {}, {}, true},
        {"a display device but no render node", {"card0", "by-path"}, {}, true},
        {"a render node", {"card0", "renderD128"}, {}, false},
        {"the user's own choice, on", {"-"}, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}, false},
        {"the user's own choice, off", {"-"}, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, false},
    };
    for (const auto& caso : casos) {
        PastaTemporaria raiz;
        const fs::path dri = raiz.caminho / "dri";
        if (caso.dispositivos.empty() || caso.dispositivos.front() != "-") {
            fs::create_directories(dri);
            for (const auto& nome : caso.dispositivos) std::ofstream(dri / nome).put('\n');
        }
        const auto ler = [&](const char* nome) -> std::optional<std::string> {
            const auto it = caso.ambiente.find(nome);
            if (it == caso.ambiente.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(pintar_no_cpu(ler, dri), caso.cpu) << caso.nome;
    }
}

}  // namespace
}  // namespace ravoqt
