// The tray through Shell_NotifyIconW under Wine: the icon, its tooltip and menu, the clicks, the
// menu opened by a right click, the re-adding after "TaskbarCreated", the removal at the end.
#include "plataforma/windows/bandeja_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/windows/sistema_win32.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

DescricaoIcone descricao(std::vector<std::string>& escolhas) {
    DescricaoIcone d;
    d.id = "ravoqt";
    d.dica = "ravoQT — Win+Z";
    d.entradas = {{"abrir", "Abrir o ravoQT", true},
                  {"integracao", "Pôr no botão direito do Explorador e no arranque", true},
                  {"winz", "Atalho: Win+Z", false},
                  {"sair", "Sair", true}};
    d.entrada_do_clique = "abrir";
    d.ao_menu = [&escolhas](const std::string& id) { escolhas.push_back(id); };
    return d;
}

std::string texto_da_entrada(HMENU menu, UINT posicao) {
    wchar_t texto[256] = {};
    GetMenuStringW(menu, posicao, texto, 256, MF_BYPOSITION);
    return estreito(texto);
}

bool cinzenta(HMENU menu, UINT posicao) {
    return (GetMenuState(menu, posicao, MF_BYPOSITION) & MF_GRAYED) != 0;
}

// Whether the shell still knows the icon: modifying an icon that is not there fails.
bool icone_presente(HWND janela) {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof dados;
    dados.hWnd = janela;
    dados.uID = BandejaWin32::numero_icone;
    dados.uFlags = NIF_TIP;
    wcscpy(dados.szTip, L"sonda");
    return Shell_NotifyIconW(NIM_MODIFY, &dados) != 0;
}

TEST(BandejaWin32, BuildsTheIconWithItsFourEntryMenu) {
    std::vector<std::string> escolhas;
    BandejaWin32 bandeja(LoadIconW(nullptr, IDI_APPLICATION));
    const auto r = bandeja.criar_icone(descricao(escolhas));
    ASSERT_TRUE(r.ok()) << r.falha().texto;
    EXPECT_TRUE(bandeja.existe_icone("ravoqt"));
    EXPECT_FALSE(bandeja.existe_icone("outro"));
    EXPECT_TRUE(icone_presente(bandeja.janela()));

    HMENU menu = bandeja.menu();
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(texto_da_entrada(menu, 0), "Abrir o ravoQT");
    EXPECT_EQ(texto_da_entrada(menu, 1), "Pôr no botão direito do Explorador e no arranque");
    EXPECT_EQ(texto_da_entrada(menu, 2), "Atalho: Win+Z");
    EXPECT_EQ(texto_da_entrada(menu, 3), "Sair");
    EXPECT_FALSE(cinzenta(menu, 0));
    EXPECT_TRUE(cinzenta(menu, 2));
    EXPECT_FALSE(bandeja.criar_icone(descricao(escolhas)).ok());
}

TEST(BandejaWin32, ChangesFromAnotherThreadReachTheMenuAndTooltip) {
    std::vector<std::string> escolhas;
    BandejaWin32 bandeja(LoadIconW(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(bandeja.criar_icone(descricao(escolhas)).ok());
    bool feito = false;
    std::vector<bool> resultados;
    std::thread outro([&] {
        resultados.push_back(bandeja.mudar_texto("winz", "Ativar o Win+Z & já").ok());
        resultados.push_back(bandeja.ativar("winz", true).ok());
        resultados.push_back(bandeja.mudar_dica("ravoqt", "ravoQT — Ctrl+Shift+Alt+C").ok());
        resultados.push_back(bandeja.mudar_texto("nao_ha", "x").ok());
        resultados.push_back(bandeja.mudar_dica("nao_ha", "x").ok());
        feito = true;
    });
    ASSERT_TRUE(testes::bombear_ate([&] { return feito; }));
    outro.join();
    EXPECT_EQ(resultados, (std::vector<bool>{true, true, true, false, false}));
    // An ampersand is shown as it is (stored doubled, as menus want it).
    wchar_t cru[128] = {};
    GetMenuStringW(bandeja.menu(), 2, cru, 128, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(cru), L"Ativar o Win+Z && j\u00e1");
    EXPECT_FALSE(cinzenta(bandeja.menu(), 2));
}

TEST(BandejaWin32, WithoutAnIconTheTrayFailsWithIcone) {
    std::vector<std::string> escolhas;
    BandejaWin32 bandeja(nullptr);
    const auto r = bandeja.criar_icone(descricao(escolhas));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.falha().texto, "ícone");
    EXPECT_FALSE(bandeja.existe_icone("ravoqt"));
}

TEST(BandejaWin32, ALeftClickChoosesItsEntryAndARightClickOpensTheMenu) {
    std::vector<std::string> escolhas;
    BandejaWin32 bandeja(LoadIconW(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(bandeja.criar_icone(descricao(escolhas)).ok());

    // The shell speaks version 4 to the icon: the event in the low word, the icon in the high
    // one, the anchor point in wParam. The press and release come first and do nothing; the
    // completed click (NIN_SELECT) or the keyboard's Enter (NIN_KEYSELECT) chooses the entry.
    ASSERT_TRUE(bandeja.versao_4());
    const auto rato = [&](UINT evento) {
        SendMessageW(bandeja.janela(), BandejaWin32::mensagem_icone, MAKEWPARAM(10, 10),
                     MAKELPARAM(evento, BandejaWin32::numero_icone));
    };
    rato(WM_LBUTTONDOWN);
    rato(WM_LBUTTONUP);
    EXPECT_TRUE(escolhas.empty());
    rato(NIN_SELECT);
    EXPECT_EQ(escolhas, std::vector<std::string>{"abrir"});
    rato(NIN_KEYSELECT);
    EXPECT_EQ(escolhas.size(), 2U);
    rato(WM_MOUSEMOVE);
    rato(WM_MBUTTONUP);
    rato(WM_RBUTTONUP);  // the menu comes with WM_CONTEXTMENU, not with the release
    EXPECT_EQ(escolhas.size(), 2U);
    escolhas.clear();

    // A right click opens the popup menu; the last entry is chosen with the keyboard.
    const HWND dona = bandeja.janela();
    std::thread escolher([dona] {
        HWND popup = nullptr;
        for (int i = 0; i < 250 && popup == nullptr; ++i) {
            popup = FindWindowW(L"#32768", nullptr);
            if (popup == nullptr || IsWindowVisible(popup) == 0) popup = nullptr;
            if (popup == nullptr) Sleep(20);
        }
        if (popup == nullptr) {
            // Never open: end the menu's loop so that the test fails instead of hanging.
            PostMessageW(dona, WM_CANCELMODE, 0, 0);
            return;
        }
        // The menu's loop reads the keys from its thread's queue.
        PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);
        PostMessageW(popup, WM_KEYUP, VK_UP, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(popup, WM_KEYUP, VK_RETURN, 0);
    });
    PostMessageW(bandeja.janela(), BandejaWin32::mensagem_icone, MAKEWPARAM(10, 10),
                 MAKELPARAM(WM_CONTEXTMENU, BandejaWin32::numero_icone));
    const bool escolhido = testes::bombear_ate([&] { return !escolhas.empty(); });
    escolher.join();
    ASSERT_TRUE(escolhido);
    EXPECT_EQ(escolhas, std::vector<std::string>{"sair"});
}

TEST(BandejaWin32, TheIconComesBackAfterTaskbarCreatedAndGoesAtTheEnd) {
    std::vector<std::string> escolhas;
    HWND janela = nullptr;
    {
        BandejaWin32 bandeja(LoadIconW(nullptr, IDI_APPLICATION));
        ASSERT_TRUE(bandeja.criar_icone(descricao(escolhas)).ok());
        janela = bandeja.janela();
        // Explorer restarting forgets every icon; its broadcast makes the tray add it again.
        NOTIFYICONDATAW dados{};
        dados.cbSize = sizeof dados;
        dados.hWnd = janela;
        dados.uID = BandejaWin32::numero_icone;
        ASSERT_NE(Shell_NotifyIconW(NIM_DELETE, &dados), 0);
        EXPECT_FALSE(icone_presente(janela));
        SendMessageW(janela, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        EXPECT_TRUE(icone_presente(janela));
    }
    EXPECT_FALSE(icone_presente(janela));
}

// The shell played by a function that refuses the icon a number of times, as the taskbar does
// while it starts at sign-in; everything else (the window, its timer, the broadcast, the message
// loop) is the real one, and the tests above run the same class against the real shell.
struct ShellQueRecusa {
    int recusas = 0;  // NIM_ADD calls still to refuse
    std::vector<DWORD> acoes;
    std::wstring dica_acrescentada;
    NotificarIcone funcao() {
        return [this](DWORD acao, NOTIFYICONDATAW& dados) {
            acoes.push_back(acao);
            if (acao == NIM_ADD) {
                if (recusas > 0) {
                    --recusas;
                    SetLastError(ERROR_TIMEOUT);
                    return false;
                }
                dica_acrescentada = dados.szTip;
            }
            return true;
        };
    }
    [[nodiscard]] int quantas(DWORD acao) const {
        return static_cast<int>(std::count(acoes.begin(), acoes.end(), acao));
    }
};

TEST(BandejaWin32, AnIconTheTaskbarRefusesIsAddedLaterWithTheLatestTooltip) {
    std::vector<std::string> escolhas;
    std::vector<std::string> linhas;
    ShellQueRecusa shell;
    shell.recusas = 3;
    {
        BandejaWin32 bandeja(
            LoadIconW(nullptr, IDI_APPLICATION),
            [&](std::string_view linha) { linhas.emplace_back(linha); }, shell.funcao(),
            std::chrono::milliseconds(20));
        // The start goes on without the icon.
        ASSERT_TRUE(bandeja.criar_icone(descricao(escolhas)).ok());
        EXPECT_TRUE(bandeja.existe_icone("ravoqt"));
        EXPECT_FALSE(bandeja.icone_na_barra());
        ASSERT_EQ(linhas.size(), 1U);
        EXPECT_TRUE(linhas[0].starts_with("bandeja: o ícone foi recusado")) << linhas[0];
        // Changes made meanwhile succeed and are kept for the icon.
        EXPECT_TRUE(bandeja.mudar_dica("ravoqt", "ravoQT — Ctrl+Shift+Alt+C").ok());
        EXPECT_TRUE(bandeja.mudar_texto("winz", "x").ok());
        EXPECT_EQ(shell.quantas(NIM_MODIFY), 0);

        ASSERT_TRUE(testes::bombear_ate([&] { return bandeja.icone_na_barra(); }));
        EXPECT_EQ(shell.quantas(NIM_ADD), 4);
        EXPECT_EQ(shell.dica_acrescentada, L"ravoQT — Ctrl+Shift+Alt+C");
        EXPECT_TRUE(bandeja.versao_4());
        ASSERT_EQ(linhas.size(), 2U);
        EXPECT_EQ(linhas[1], "bandeja: o ícone foi aceite");
        // Once there, no more attempts.
        testes::bombear_ate([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(shell.quantas(NIM_ADD), 4);
        EXPECT_TRUE(bandeja.mudar_dica("ravoqt", "ravoQT — Win+Z").ok());
        EXPECT_EQ(shell.quantas(NIM_MODIFY), 1);
    }
    // The icon that was added is taken away at the end.
    EXPECT_EQ(shell.quantas(NIM_DELETE), 1);
}

TEST(BandejaWin32, TaskbarCreatedAddsAPendingIconAtOnceAndAPendingOneIsNeverDeleted) {
    std::vector<std::string> escolhas;
    ShellQueRecusa shell;
    shell.recusas = 1;
    {
        // A timer too slow to matter here: only the broadcast can add the icon.
        BandejaWin32 bandeja(LoadIconW(nullptr, IDI_APPLICATION), {}, shell.funcao(),
                             std::chrono::hours(1));
        ASSERT_TRUE(bandeja.criar_icone(descricao(escolhas)).ok());
        EXPECT_FALSE(bandeja.icone_na_barra());
        SendMessageW(bandeja.janela(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        EXPECT_TRUE(bandeja.icone_na_barra());
        EXPECT_EQ(shell.quantas(NIM_ADD), 2);
    }
    EXPECT_EQ(shell.quantas(NIM_DELETE), 1);

    ShellQueRecusa sempre;
    sempre.recusas = 1000;
    {
        BandejaWin32 bandeja(LoadIconW(nullptr, IDI_APPLICATION), {}, sempre.funcao(),
                             std::chrono::milliseconds(10));
        ASSERT_TRUE(bandeja.criar_icone(descricao(escolhas)).ok());
        // The timer keeps trying, however slowly a loaded machine delivers it.
        EXPECT_TRUE(testes::bombear_ate([&] { return sempre.quantas(NIM_ADD) > 2; },
                                        std::chrono::seconds(30)));
    }
    EXPECT_EQ(sempre.quantas(NIM_DELETE), 0);
}

TEST(BandejaWin32, TheIconIsTheSmallOneOfTheNotificationArea) {
    HICON icone = icone_pequeno(nullptr, IDI_APPLICATION);
    ASSERT_NE(icone, nullptr);
    ICONINFO info{};
    ASSERT_NE(GetIconInfo(icone, &info), 0);
    BITMAP mapa{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof mapa, &mapa);
    EXPECT_EQ(mapa.bmWidth, GetSystemMetrics(SM_CXSMICON));
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    DestroyIcon(icone);
}

}  // namespace
}  // namespace ravoqt::win32
