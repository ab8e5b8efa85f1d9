// One instance per user: the first start becomes the instance; a later start hands over its
// arguments and working folder through the running instance's hidden window and exits 0.
#include "plataforma/windows/instancia_unica_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/windows/win32.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::Ajudante;
using testes::PastaTemporaria;

std::wstring nome_unico(const wchar_t* papel) {
    return std::wstring(L"ravoQT-teste-") + papel + L"-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(GetTickCount64());
}

std::string ler_tudo(const std::wstring& ficheiro) {
    std::ifstream f(std::filesystem::path(ficheiro), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) r.push_back(l);
    return r;
}

TEST(InstanciaUnicaWin32, TheRequestRoundTripsAndMalformedBytesAreRefused) {
    const PedidoArranque pedido{{"C:\\ravoqt.exe", "", "com espaço", "ação\n\"x\""}, "D:\\pasta"};
    const std::string bytes = codificar_pedido(pedido);
    EXPECT_EQ(descodificar_pedido(bytes), pedido);
    EXPECT_FALSE(descodificar_pedido(bytes.substr(0, bytes.size() - 1)).has_value());
    EXPECT_FALSE(descodificar_pedido(bytes + "x").has_value());
    EXPECT_FALSE(descodificar_pedido("outra coisa").has_value());
    // A count far beyond what the bytes can hold.
    std::string mentira = codificar_pedido({{}, "p"});
    mentira.replace(mentira.size() - 4, 4, std::string("\xff\xff\xff\x7f", 4));
    EXPECT_FALSE(descodificar_pedido(mentira).has_value());
}

TEST(InstanciaUnicaWin32, TheFirstStartBecomesTheInstanceAndALaterOneHandsOver) {
    const std::wstring nome = nome_unico(L"local");
    std::vector<std::pair<std::vector<std::string>, std::string>> recebidos;
    InstanciaUnicaWin32 primeira(nome);
    ASSERT_TRUE(primeira.tomar({"a.exe"}, "C:\\", [&](std::vector<std::string> a, std::string p) {
        recebidos.emplace_back(std::move(a), std::move(p));
    }));
    // On the same thread the window's procedure runs inside the hand-over itself.
    InstanciaUnicaWin32 segunda(nome);
    EXPECT_FALSE(segunda.tomar({"b.exe", "C:\\dados"}, "C:\\trabalho", nullptr));
    EXPECT_FALSE(segunda.erro().has_value());
    ASSERT_EQ(recebidos.size(), 1U);
    EXPECT_EQ(recebidos[0].first, (std::vector<std::string>{"b.exe", "C:\\dados"}));
    EXPECT_EQ(recebidos[0].second, "C:\\trabalho");
    // Another program name is another instance.
    InstanciaUnicaWin32 outra(nome_unico(L"outra"));
    EXPECT_TRUE(outra.tomar({"c.exe"}, "C:\\", nullptr));
}

TEST(InstanciaUnicaWin32, ALaterProcessExitsZeroOnlyAfterTheInstanceTookItsArguments) {
    const std::wstring nome = nome_unico(L"processos");
    const PastaTemporaria pasta;
    const std::wstring saida = pasta.caminho() + L"\\saida.txt";
    // The instance waits 1.5 s before it runs its message loop; the later start must wait too.
    Ajudante primeira({L"instancia", nome, saida, L"1500"});
    ASSERT_TRUE(primeira.arrancou());
    ASSERT_TRUE(testes::bombear_ate([&] { return ler_tudo(saida).starts_with("primeira\n"); }));

    Ajudante segunda({L"instancia", nome, saida, L"0", L"C:\\uma pasta\\ação.csv", L"--sair"},
                     pasta.caminho());
    ASSERT_TRUE(segunda.arrancou());
    EXPECT_EQ(segunda.esperar(), 0);
    FILETIME criado{}, saiu{}, nucleo{}, utilizador{};
    ASSERT_NE(GetProcessTimes(segunda.pega(), &criado, &saiu, &nucleo, &utilizador), 0);
    EXPECT_EQ(primeira.esperar(), 0);

    const auto l = linhas(ler_tudo(saida));
    ASSERT_EQ(l.size(), 3U) << ler_tudo(saida);
    EXPECT_EQ(l[0], "primeira");
    ASSERT_TRUE(l[1].starts_with("ciclo "));
    const std::string esperado = "|instancia|" + estreito(nome) + "|" + estreito(saida) +
                                 "|0|C:\\uma pasta\\ação.csv|--sair|pasta=" + pasta.utf8();
    EXPECT_TRUE(l[2].starts_with("segunda|")) << l[2];
    EXPECT_TRUE(l[2].ends_with(esperado)) << l[2];
    // The program path comes first.
    EXPECT_NE(l[2].find("ajudante_windows.exe|instancia|"), std::string::npos) << l[2];
    // The later start ended after the instance's loop began to run.
    const auto inicio_ciclo = std::stoull(l[1].substr(6));
    const auto fim_segunda =
        (static_cast<unsigned long long>(saiu.dwHighDateTime) << 32U) | saiu.dwLowDateTime;
    EXPECT_GE(fim_segunda, inicio_ciclo);
}

// A start above the shell's integrity level cannot be reached by the starts the shell makes, so
// the program refuses to run so. Wine runs every program at one level: there a start is never
// above the shell, and the rule is seen on the levels themselves.
TEST(InstanciaUnicaWin32, OnlyAStartAboveTheShellsIntegrityLevelIsRefused) {
    EXPECT_FALSE(elevado_acima_do_ambiente());
    struct Caso {
        DWORD nosso, ambiente;
        bool acima;
    };
    for (const Caso& c : {
             Caso{SECURITY_MANDATORY_HIGH_RID, SECURITY_MANDATORY_MEDIUM_RID, true},
             Caso{SECURITY_MANDATORY_SYSTEM_RID, SECURITY_MANDATORY_MEDIUM_RID, true},
             Caso{SECURITY_MANDATORY_HIGH_RID, SECURITY_MANDATORY_HIGH_RID, false},  // UAC off
             Caso{SECURITY_MANDATORY_MEDIUM_RID, SECURITY_MANDATORY_MEDIUM_RID, false},
             Caso{SECURITY_MANDATORY_MEDIUM_RID, SECURITY_MANDATORY_HIGH_RID, false},
             Caso{SECURITY_MANDATORY_HIGH_RID, 0, false},  // the shell's level unreadable
             Caso{0, SECURITY_MANDATORY_MEDIUM_RID, false},
         }) {
        EXPECT_EQ(acima_do_ambiente(c.nosso, c.ambiente), c.acima) << c.nosso << " " << c.ambiente;
    }
}

}  // namespace
}  // namespace ravoqt::win32
