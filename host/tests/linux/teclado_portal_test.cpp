/*
 * Checks how a token is saved to a file and read back, including what happens when there is
 * nothing usable to read or the save cannot be done. Each test works in a folder of its own,
 * cleared before and removed after. Saving answers with success or failure, and reading gives
 * nullopt where there is no token to offer.
 */
#include "plataforma/linux/wayland/portal/teclado_portal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ravoqt {
namespace {

class TokenPortal : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests run at the same time out of each other's
        // folder.
        pasta_ = std::filesystem::temp_directory_path() /
                 ("ravoqt-token-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is cleared but not created, so a test that saves straight away also checks
        // that saving makes the missing folders.
        std::filesystem::remove_all(pasta_);
    }
    void TearDown() override { std::filesystem::remove_all(pasta_); }
    std::filesystem::path pasta_;
};

TEST_F(TokenPortal, KeptInAFolderItMakesReadableByTheUserAloneAndReplacedWhole) {
    const auto ficheiro = pasta_ / "estado" / "teclado-portal.token";
    EXPECT_EQ(ler_token_portal(ficheiro), std::nullopt);
    ASSERT_TRUE(guardar_token_portal(ficheiro, "um-token-bastante-comprido"));
    // The second token is shorter, 5 bytes after 26, so any remains of the first would show in the
    // next read.
    ASSERT_TRUE(guardar_token_portal(ficheiro, "outro"));
    EXPECT_EQ(ler_token_portal(ficheiro), "outro");
    struct stat estado {};
    ASSERT_EQ(::stat(ficheiro.c_str(), &estado), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(estado.st_mode & 0777U, 0600U);
    // += appends to the name without a separator, giving "teclado-portal.token.novo" beside the
    // token.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ficheiro) += ".novo"));
}

TEST_F(TokenPortal, WhatCannotBeATokenIsNotOffered) {
    std::filesystem::create_directories(pasta_);
    // The files are written directly, so the reader is tested without relying on what the saving
    // function would accept.
    for (const auto& [nome, conteudo] :
         {std::pair{"vazio", std::string()}, std::pair{"enorme", std::string(5000, 'x')}}) {
        const auto ficheiro = pasta_ / nome;
        std::ofstream(ficheiro, std::ios::binary) << conteudo;
        EXPECT_EQ(ler_token_portal(ficheiro), std::nullopt) << nome;
    }
}

TEST_F(TokenPortal, AFolderThatCannotBeWrittenLeavesTheOldTokenAndSaysSo) {
    const auto ficheiro = pasta_ / "teclado-portal.token";
    ASSERT_TRUE(guardar_token_portal(ficheiro, "antigo"));
    // The temporary's name taken by a folder: the write cannot happen.
    std::filesystem::create_directories(std::filesystem::path(ficheiro) += ".novo");
    EXPECT_FALSE(guardar_token_portal(ficheiro, "novo"));
    EXPECT_EQ(ler_token_portal(ficheiro), "antigo");
}

}  // namespace
}  // namespace ravoqt
