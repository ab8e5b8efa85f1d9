// The Windows installer of updates: which copy may update itself and its private download
// folder. Starting the real installer in passive mode is driven from outside (programa.sh
// atualizar), where the program must quit for it.
#include "plataforma/windows/instalador_win32.hpp"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "windows/processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::PastaTemporaria;

TEST(InstaladorWin32, SoACopiaInstaladaSeAtualiza) {
    struct Caso {
        std::string nome;
        std::filesystem::path programa;
        std::filesystem::path instalacao;
        std::filesystem::path dados;
        bool pode;
    };
    const std::filesystem::path local = L"C:\\users\\u\\AppData\\Local";
    const std::filesystem::path instalacao = local / L"Programs" / L"ravoQT";
    const std::vector<Caso> casos{
        {"the installed copy", instalacao / L"ravoqt.exe", instalacao, local, true},
        {"other case and a trailing separator",
         L"C:\\USERS\\U\\appdata\\local\\programs\\RAVOQT\\ravoqt.exe",
         instalacao.wstring() + L"\\", local, true},
        {"the same folder through ..", instalacao / L".." / L"ravoQT" / L"ravoqt.exe", instalacao,
         local, true},
        {"a copy in a build folder", L"C:\\src\\build\\ravoqt.exe", instalacao, local, false},
        {"a folder that only starts like it", local / L"Programs" / L"ravoQT2" / L"ravoqt.exe",
         instalacao, local, false},
        {"no LOCALAPPDATA", instalacao / L"ravoqt.exe", L"", L"", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        InstaladorWin32 instalador(PastasInstalador{caso.programa, caso.instalacao, caso.dados});
        EXPECT_EQ(instalador.pode_atualizar().ok(), caso.pode);
    }
}

// What the folder's access list lets others do: the rights of the entries for anyone but this
// user and the system. Wine shows the list it derives from the Unix mode (it keeps no list of its
// own and always adds SYSTEM), so the user's own entry is looked for, not counted.
DWORD direitos_de_outros(const std::filesystem::path& pasta) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (GetNamedSecurityInfoW(pasta.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descritor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no security information";
        return ~DWORD{0};
    }
    HANDLE ficha = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ficha);
    DWORD tamanho = 0;
    GetTokenInformation(ficha, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    GetTokenInformation(ficha, TokenUser, dados.data(), tamanho, &tamanho);
    CloseHandle(ficha);
    PSID eu = reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid;
    PSID sistema = nullptr;
    ConvertStringSidToSidW(L"S-1-5-18", &sistema);

    DWORD outros = 0;
    bool meu = false;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entrada = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&entrada)) ||
            entrada->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        auto* sid = reinterpret_cast<PSID>(&entrada->SidStart);
        if (EqualSid(sid, eu)) {
            meu = (entrada->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
        } else if (!EqualSid(sid, sistema)) {
            outros |= entrada->Mask;
        }
    }
    if (dacl == nullptr) outros = ~DWORD{0};  // no list at all: everyone, everything
    EXPECT_TRUE(meu) << "the user has full control";
    LocalFree(sistema);
    LocalFree(descritor);
    return outros;
}

constexpr DWORD escrita = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                          WRITE_DAC | WRITE_OWNER | FILE_WRITE_ATTRIBUTES;

TEST(InstaladorWin32, PastaTemporariaPrivadaSemRestosDeOutraVez) {
    const PastaTemporaria local;
    const std::filesystem::path dados = local.caminho();
    const std::filesystem::path pasta = dados / L"ravoQT" / L"atualizacao";
    const PastasInstalador pastas{dados / L"Programs" / L"ravoQT" / L"ravoqt.exe",
                                  dados / L"Programs" / L"ravoQT", dados};

    {
        InstaladorWin32 primeiro(pastas);
        const auto feita = primeiro.pasta_temporaria();
        ASSERT_TRUE(feita) << feita.falha().texto;
        EXPECT_EQ(feita.valor(), pasta);
        EXPECT_EQ(direitos_de_outros(pasta), 0U);
        // Within one run, what was put there stays (a download in progress).
        std::ofstream(pasta / L"descarga.exe") << "x";
        ASSERT_TRUE(primeiro.pasta_temporaria());
        EXPECT_TRUE(std::filesystem::exists(pasta / L"descarga.exe"));
    }

    // A later run finds the leftover and a folder someone opened up: both put right.
    // A null DACL: everyone may do anything.
    std::wstring nome = pasta.wstring();
    ASSERT_EQ(SetNamedSecurityInfoW(nome.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    InstaladorWin32 depois(pastas);
    ASSERT_TRUE(depois.pasta_temporaria());
    EXPECT_FALSE(std::filesystem::exists(pasta / L"descarga.exe"));
    // Wine keeps others' read bits of the Unix mode here; Windows takes every entry away.
    EXPECT_EQ(direitos_de_outros(pasta) & escrita, 0U);
}

TEST(InstaladorWin32, SemFicheiroNadaArranca) {
    const PastaTemporaria local;
    const std::filesystem::path dados = local.caminho();
    InstaladorWin32 instalador(PastasInstalador{dados / L"ravoqt.exe", dados, dados});
    EXPECT_FALSE(instalador.instalar(dados / L"nao-ha-setup.exe"));
    EXPECT_FALSE(instalador.instalar(dados));  // a folder is no installer
    EXPECT_FALSE(instalador.instalador_iniciado());
}

}  // namespace
}  // namespace ravoqt::win32
