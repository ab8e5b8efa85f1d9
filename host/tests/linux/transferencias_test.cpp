#include "plataforma/linux/transferencias.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pasta_temporaria.hpp"

namespace ravoqt {
namespace {

namespace fs = std::filesystem;

std::string ler(const fs::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Saved whole under the name given, or the next free "name (n).ext": an earlier file (the user's
// own, or an earlier export) is never overwritten, and nothing else is left in the folder.
TEST(GuardarTransferencia, NeverOverwritesAndLeavesOnlyTheFile) {
    teste::PastaTemporaria t;
    const fs::path pasta = fs::path(t.caminho()) / "Transferências" / "novas";  // made when missing
    const std::string bytes("PK\x03\x04\0\x01", 6);
    for (const auto& [nome, esperado] :
         {std::pair{"ravoqt-2026-12-19.xlsx", "ravoqt-2026-12-19.xlsx"},
          {"ravoqt-2026-12-19.xlsx", "ravoqt-2026-12-19 (1).xlsx"},
          {"ravoqt-2026-12-19.xlsx", "ravoqt-2026-12-19 (2).xlsx"},
          {"sem-extensao", "sem-extensao"},
          {"sem-extensao", "sem-extensao (1)"}}) {
        const auto feito = guardar_transferencia(pasta, nome, bytes);
        ASSERT_TRUE(std::holds_alternative<fs::path>(feito)) << std::get<std::string>(feito);
        EXPECT_EQ(std::get<fs::path>(feito), pasta / esperado);
        EXPECT_EQ(ler(pasta / esperado), bytes);
        EXPECT_EQ(fs::status(pasta / esperado).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 5);

    // A folder that cannot be written: the reason, and nothing written.
    const fs::path fechada = fs::path(t.caminho()) / "fechada";
    fs::create_directory(fechada);
    ::chmod(fechada.c_str(), 0500);
    if (::access(fechada.c_str(), W_OK) != 0) {  // root writes anyway
        const auto feito = guardar_transferencia(fechada, "a.xlsx", bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(feito));
        EXPECT_TRUE(std::get<std::string>(feito).starts_with(fechada.string()));
    }
    // A file where the folder should be.
    std::ofstream(fs::path(t.caminho()) / "ficheiro") << "x";
    const auto feito = guardar_transferencia(fs::path(t.caminho()) / "ficheiro", "a.xlsx", bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(feito));
}

}  // namespace
}  // namespace ravoqt
