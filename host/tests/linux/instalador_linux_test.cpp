// The Linux installer on real folders: a versioned installation made by the test, release
// archives (good, damaged and hostile) written with libarchive.
#include "plataforma/linux/instalador_linux.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pasta_temporaria.hpp"

namespace ravoqt {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;

// One member of a test archive.
struct Membro {
    // Written to the archive exactly as given, so a test can use names with .. or a leading slash.
    std::string nome;
    std::string conteudo;    // a file's bytes
    mode_t tipo = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFIFO
    std::string alvo;        // a link's target
    unsigned modo = 0755;
    // When set, alvo is the hard link's target, and tipo, modo and conteudo are not used.
    bool ligacao_rigida = false;
};

// Writes the members in the order given, which matters to cases where a later member passes
// through an earlier link. The ASSERT inside needs a void function, so the archive goes to destino
// and nothing is returned.
void escrever_arquivo(const fs::path& destino, const std::vector<Membro>& membros,
                      bool comprimido = true) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    // Filters have to be added before the archive is opened; without this one the output is a
    // plain tar.
    if (comprimido) archive_write_add_filter_gzip(a);
    ASSERT_EQ(archive_write_open_filename(a, destino.c_str()), ARCHIVE_OK);
    for (const auto& m : membros) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.nome.c_str());
        if (m.ligacao_rigida) {
            archive_entry_set_hardlink(e, m.alvo.c_str());
        } else {
            archive_entry_set_filetype(e, m.tipo);
            archive_entry_set_perm(e, m.modo);
            if (m.tipo == AE_IFLNK) archive_entry_set_symlink(e, m.alvo.c_str());
            // The size is part of the header, so it must be known before the header is written;
            // the data follows it.
            if (m.tipo == AE_IFREG)
                archive_entry_set_size(e, static_cast<la_int64_t>(m.conteudo.size()));
        }
        archive_write_header(a, e);
        if (m.tipo == AE_IFREG && !m.ligacao_rigida) {
            archive_write_data(a, m.conteudo.data(), m.conteudo.size());
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A release as `make install` lays it out, for `versao`.
std::vector<Membro> lancamento(const std::string& versao, const std::string& prefixo = "") {
    // With prefixo "./usr/local/" and version 3.0.0 this is "./usr/local/lib/ravoqt/3.0.0".
    const std::string v = prefixo + "lib/ravoqt/" + versao;
    // The positions count: the failure cases below take element 3, the launcher, and element 4,
    // the window program, by index. Each program's bytes name its version, so reading a file tells
    // which release it came from.
    return {
        {"./", "", AE_IFDIR},
        {prefixo + "bin/ravoqt", "", AE_IFLNK, "../lib/ravoqt/atual/bin/ravoqt"},
        {prefixo + "lib/ravoqt/atual", "", AE_IFLNK, versao},
        {v + "/bin/ravoqt", "launcher " + versao},
        {v + "/libexec/ravoqt/ravoqt-janela", "window " + versao},
        {v + "/share/icons/hicolor/scalable/apps/ravoqt.svg", "<svg/>", AE_IFREG, "", 0644},
        {prefixo + "share/applications/pt.tinlex.ravoqt.desktop", "[Desktop Entry]\n", AE_IFREG, "",
         0644},
    };
}

// Links are followed. A file that cannot be opened reads as an empty string, which then fails any
// comparison with a non-empty text.
std::string ler(const fs::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Everything under a folder: type, bytes or link target, mode.
std::map<std::string, std::string> retrato(const fs::path& raiz) {
    // Keyed by path relative to the folder, so comparing two portraits shows entries added,
    // removed or changed. Owners and times are not recorded, nor is the folder itself.
    std::map<std::string, std::string> r;
    // The iterator does not descend through links to folders, so atual appears once as a link and
    // not as a second copy of the version.
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        struct stat info {};
        ::lstat(e.path().c_str(), &info);
        std::string descricao = std::to_string(info.st_mode) + " ";
        // Links are tested first because is_regular_file looks at the target, and a link to a file
        // would otherwise be recorded by its content.
        if (e.is_symlink()) {
            descricao += "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            descricao += ler(e.path());
        }
        r[fs::relative(e.path(), raiz).string()] = descricao;
    }
    return r;
}

// Gives each test its own prefix with version 1.0.0 in use. The command is reached through two
// relative links, bin/ravoqt to atual and atual to 1.0.0, so pointing atual elsewhere is enough to
// change which launcher runs.
class InstaladorLinuxTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        prefixo_ = pasta_.pasta("prefixo");
        // Version 1.0.0 installed, as make install leaves it.
        const fs::path v = fs::path(prefixo_) / "lib/ravoqt/1.0.0";
        fs::create_directories(v / "bin");
        fs::create_directories(v / "libexec/ravoqt");
        pasta_.ficheiro("prefixo/lib/ravoqt/1.0.0/bin/ravoqt", "launcher 1.0.0");
        pasta_.ficheiro("prefixo/lib/ravoqt/1.0.0/libexec/ravoqt/ravoqt-janela", "window 1.0.0");
        fs::permissions(v / "bin/ravoqt", fs::perms(0755));
        fs::permissions(v / "libexec/ravoqt/ravoqt-janela", fs::perms(0755));
        fs::create_symlink("1.0.0", fs::path(prefixo_) / "lib/ravoqt/atual");
        fs::create_directories(fs::path(prefixo_) / "bin");
        fs::create_symlink("../lib/ravoqt/atual/bin/ravoqt", fs::path(prefixo_) / "bin/ravoqt");
    }

    [[nodiscard]] fs::path raiz() const { return fs::path(prefixo_) / "lib/ravoqt"; }
    // Built anew on each call, and described by the window program of 1.0.0 even after a test has
    // installed a newer version.
    [[nodiscard]] InstaladorLinux instalador() const {
        return {instalacao_de(raiz() / "1.0.0/libexec/ravoqt/ravoqt-janela"),
                pasta_.caminho("cache/ravoQT/atualizacoes")};
    }
    // Reads through both links, so it gives the launcher that a user's command would reach.
    [[nodiscard]] std::string lancador_em_uso() const {
        return ler(fs::path(prefixo_) / "bin/ravoqt");
    }

    PastaTemporaria pasta_;
    std::string prefixo_;
};

TEST_F(InstaladorLinuxTeste, SwapsInTheNewVersionKeepingThePreviousOne) {
    ASSERT_TRUE(instalador().pode_atualizar().ok());
    const fs::path b = pasta_.caminho("b.tar.gz");
    // Links that stay inside the version folder, chains and dangling ones included, are kept.
    auto membros = lancamento("2.0.0");
    const std::string v = "lib/ravoqt/2.0.0/";
    // b points to its own folder, so b/b/bin/ravoqt is just bin/ravoqt, and share/lancador reaches
    // the launcher through it. In share/falta the folder nada does not exist, so the link dangles,
    // though its path never leaves the version.
    membros.push_back({v + "b", "", AE_IFLNK, "."});
    membros.push_back({v + "share/lancador", "", AE_IFLNK, "../b/b/bin/ravoqt"});
    membros.push_back({v + "share/falta", "", AE_IFLNK, "nada/../../b"});
    escrever_arquivo(b, membros);
    auto r = instalador().instalar(b);
    ASSERT_TRUE(r.ok()) << r.falha().texto;
    EXPECT_EQ(fs::read_symlink(raiz() / "atual"), "2.0.0");
    EXPECT_EQ(lancador_em_uso(), "launcher 2.0.0");
    EXPECT_EQ(ler(raiz() / "atual/libexec/ravoqt/ravoqt-janela"), "window 2.0.0");
    EXPECT_EQ(fs::status(raiz() / "2.0.0/bin/ravoqt").permissions(), fs::perms(0755));
    EXPECT_EQ(ler(raiz() / "1.0.0/bin/ravoqt"), "launcher 1.0.0");
    EXPECT_EQ(ler(raiz() / "2.0.0/share/lancador"), "launcher 2.0.0");

    // A release laid out under a prefix (usr/local/...) and uncompressed: found all the same.
    // The one in use before it (2.0.0) stays; the older one (1.0.0) goes; nothing else is left.
    const fs::path c = pasta_.caminho("c.tar");
    escrever_arquivo(c, lancamento("3.0.0", "./usr/local/"), false);
    r = instalador().instalar(c);
    ASSERT_TRUE(r.ok()) << r.falha().texto;
    EXPECT_EQ(lancador_em_uso(), "launcher 3.0.0");
    // The whole listing is compared, so a working folder left behind would show. It also shows
    // that the version kept is the one atual pointed to before the swap, not the 1.0.0 that the
    // installer object was built from. Sorting is needed because directory order is unspecified.
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(raiz())) nomes.push_back(e.path().filename());
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"2.0.0", "3.0.0", "atual"}));
}

TEST_F(InstaladorLinuxTeste, AnyFailureLeavesTheInstallationAsItWas) {
    const fs::path fora = pasta_.caminho("fora");
    // Takes the list by value and appends the extra member, so the valid members stand before the
    // bad one in the archive.
    auto com = [](std::vector<Membro> base, const Membro& extra) {
        base.push_back(extra);
        return base;
    };
    // Three folders deep, so four steps up end above the archive's root: this is what the deep
    // member and the climbing link do.
    const std::string v = "lib/ravoqt/2.0.0/";
    struct Caso {
        std::string nome;
        std::vector<Membro> membros;
    };
    // An example of the chain: b is ".", so b/b/b/c is really c, one folder below the version.
    // Read as text, four steps up from b/b/b/c come back to the version folder and outra/bin seems
    // to lie inside it; followed for real, they go from c up to the archive's root and reach the
    // outra/bin there.
    const std::vector<Caso> casos = {
        {"member climbing out", com(lancamento("2.0.0"), {"../fora", "x"})},
        {"member climbing out deep", com(lancamento("2.0.0"), {v + "../../../../fora", "x"})},
        {"absolute member", com(lancamento("2.0.0"), {fora.string(), "x"})},
        {"link to an absolute path", com(lancamento("2.0.0"), {v + "l", "", AE_IFLNK, "/etc"})},
        {"link climbing out", com(lancamento("2.0.0"), {v + "l", "", AE_IFLNK, "../../../.."})},
        {"file written through a link",
         {{v + "l", "", AE_IFLNK, "bin"}, {v + "l/x", "x"}, lancamento("2.0.0")[3]}},
        {"hard link",
         com(lancamento("2.0.0"), {v + "h", "", AE_IFREG, v + "bin/ravoqt", 0755, true})},
        {"named pipe", com(lancamento("2.0.0"), {v + "p", "", AE_IFIFO})},
        {"no version folder", {{"bin/ravoqt", "launcher"}}},
        {"two versions", com(lancamento("2.0.0"), {"lib/ravoqt/3.0.0/bin/ravoqt", "x"})},
        {"version without its window program",
         {{v + "bin/ravoqt", "launcher 2.0.0"}, {v + "share/x", "x"}}},
        {"the version in use", lancamento("1.0.0")},
        // Links that stay inside the unpacking folder but not inside the version folder, which
        // is all that is kept: the launcher's folder elsewhere in the archive, reached directly
        // or through a chain that reads as inside when taken as text.
        {"programs' folder linked out of the version",
         {{v + "bin", "", AE_IFLNK, "../../../outra/bin"},
          {"outra/bin/ravoqt", "launcher"},
          lancamento("2.0.0")[4]}},
        {"programs' folder reached through a chain",
         {{v + "b", "", AE_IFLNK, "."},
          {v + "c", "", AE_IFDIR},
          {v + "bin", "", AE_IFLNK, "b/b/b/c/../../../../outra/bin"},
          {"outra/bin/ravoqt", "launcher"},
          lancamento("2.0.0")[4]}},
        {"chained link climbing to the root",
         com(com(lancamento("2.0.0"), {v + "b", "", AE_IFLNK, "."}),
             {v + "sai", "", AE_IFLNK, "b/b/b/b/b/b/c/../../../../../../../.."})},
        {"links that loop",
         com(com(lancamento("2.0.0"), {v + "x", "", AE_IFLNK, "y"}), {v + "y", "", AE_IFLNK, "x"})},
        {"launcher that is a folder", {{v + "bin/ravoqt/x", "x"}, lancamento("2.0.0")[4]}},
    };
    // Taken once for all the cases: each failure must leave the tree untouched, so the next case
    // starts from the same state.
    const auto antes = retrato(prefixo_);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const fs::path arquivo = pasta_.caminho("r.tar.gz");
        escrever_arquivo(arquivo, caso.membros);
        const auto r = instalador().instalar(arquivo);
        // ASSERT and not EXPECT, since a successful install would change the tree that the
        // remaining cases are compared with.
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(retrato(prefixo_), antes) << r.falha().texto;
        // symlink_status does not follow links, so even a dangling link created at this path would
        // be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(fora)));
        fs::remove(arquivo);
    }

    // A damaged archive: the first members unpack, then the data ends.
    escrever_arquivo(pasta_.caminho("bom.tar.gz"), lancamento("2.0.0"));
    const std::string inteiro = ler(pasta_.caminho("bom.tar.gz"));
    // The first cut loses half of the data. The second takes the eight-byte gzip trailer and four
    // bytes of the compressed stream before it, so nearly everything can be unpacked before the
    // end is found missing.
    for (const std::size_t corte : {inteiro.size() / 2, inteiro.size() - 12}) {
        SCOPED_TRACE(corte);
        const auto cortado = pasta_.ficheiro("cortado.tar.gz", inteiro.substr(0, corte));
        const auto r = instalador().instalar(cortado);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(retrato(prefixo_), antes) << r.falha().texto;
    }
    std::string adulterado = inteiro;
    // One flipped bit leaves the length as it was, so the damage shows only in the content or in
    // its checksum.
    adulterado[adulterado.size() / 2] ^= 0x20;
    const auto r = instalador().instalar(pasta_.ficheiro("adulterado.tar.gz", adulterado));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(retrato(prefixo_), antes);
}

TEST_F(InstaladorLinuxTeste, OnlyAnInstallationOfThisUsersUpdates) {
    // A build folder, or anything outside the versioned layout.
    InstaladorLinux fora_da_instalacao(instalacao_de("/usr/bin/ravoqt"), pasta_.caminho("c"));
    // This path is not in a versioned layout, so there is no installation to describe, and the
    // installer must cope with that.
    EXPECT_FALSE(fora_da_instalacao.pode_atualizar().ok());

    // Another user's (the package manager's) tree: not ours to change.
    if (::geteuid() == 0) {
        // Root can write to a folder whatever its mode, so there the owner is changed instead; an
        // ordinary user cannot give files away, so for one the write permission is removed.
        ASSERT_EQ(::chown(raiz().c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(raiz(), fs::perms(0555));
    }
    // Taken after the change of owner or mode, which would otherwise count as a difference.
    const auto antes = retrato(prefixo_);
    const auto pode = instalador().pode_atualizar();
    ASSERT_FALSE(pode.ok());
    EXPECT_NE(pode.falha().texto.find("gestor de pacotes"), std::string::npos);
    escrever_arquivo(pasta_.caminho("b.tar.gz"), lancamento("2.0.0"));
    // instalar must refuse by itself, without relying on its caller to have asked pode_atualizar
    // first.
    EXPECT_FALSE(instalador().instalar(pasta_.caminho("b.tar.gz")).ok());
    EXPECT_EQ(retrato(prefixo_), antes);
    // Without write permission an ordinary user could not delete the entries of this folder
    // afterwards.
    fs::permissions(raiz(), fs::perms(0755));
}

TEST_F(InstaladorLinuxTeste, DownloadFolderIsPrivate) {
    const fs::path esperada = pasta_.caminho("cache/ravoQT/atualizacoes");
    // The cache folders do not exist yet, so the call has to create the parents too.
    auto pasta = instalador().pasta_temporaria();
    ASSERT_TRUE(pasta.ok()) << pasta.falha().texto;
    EXPECT_EQ(pasta.valor(), esperada);
    EXPECT_EQ(fs::status(esperada).permissions(), fs::perms(0700));
    // Opened up by someone: closed again.
    fs::permissions(esperada, fs::perms(0777));
    ASSERT_TRUE(instalador().pasta_temporaria().ok());
    EXPECT_EQ(fs::status(esperada).permissions(), fs::perms(0700));
    // A link in its place is not followed.
    fs::remove(esperada);
    // The link leads to a real folder of the same user, and is refused all the same.
    fs::create_symlink(pasta_.pasta("outra"), esperada);
    EXPECT_FALSE(instalador().pasta_temporaria().ok());
}

TEST(InstalacaoLinux, RecognisesTheVersionedLayoutOnly) {
    PastaTemporaria pasta;
    // Only the version folder and the atual link are created, not the programs, so recognition
    // cannot depend on the executable existing.
    const fs::path raiz = fs::path(pasta.caminho()) / "lib/ravoqt";
    fs::create_directories(raiz / "1.2.3");
    fs::create_symlink("1.2.3", raiz / "atual");
    struct Caso {
        fs::path executavel;
        bool instalado;
    };
    // A program directly in the version folder, a folder name starting with a dot, and paths
    // outside lib/ravoqt must all be rejected.
    for (const Caso& c :
         {Caso{raiz / "1.2.3/bin/ravoqt", true},
          Caso{raiz / "1.2.3/libexec/ravoqt/ravoqt-janela", true},
          Caso{raiz / "1.2.3/ravoqt-janela", false}, Caso{raiz / ".x/bin/ravoqt", false},
          Caso{fs::path(pasta.caminho()) / "build/host/ravoqt", false},
          Caso{fs::path(pasta.caminho()) / "libexec/ravoqt/ravoqt-janela", false}}) {
        SCOPED_TRACE(c.executavel.string());
        const auto i = instalacao_de(c.executavel);
        ASSERT_EQ(i.has_value(), c.instalado);
        if (i) {
            EXPECT_EQ(i->versao, "1.2.3");
            // The stable path goes through atual and not 1.2.3, so it still holds once an update
            // has removed that version.
            EXPECT_EQ(lancador_estavel(*i), raiz / "atual/bin/ravoqt");
        }
    }
    // The same path that was accepted above is no longer an installation once the atual link is
    // gone.
    fs::remove(raiz / "atual");
    EXPECT_FALSE(instalacao_de(raiz / "1.2.3/bin/ravoqt"));
}

}  // namespace
}  // namespace ravoqt
