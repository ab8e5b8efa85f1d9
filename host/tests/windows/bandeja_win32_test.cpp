// The tray through Shell_NotifyIconW under Wine: the icon, its tooltip and menu, the clicks, the
// menu opened by a right click, the re-adding after "TaskbarCreated", the removal at the end.
#include "plataforma/windows/bandeja_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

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

    // The shell's callbacks for a left click: the press does nothing, the release chooses the
    // click's entry.
    const auto rato = [&](UINT mensagem) {
        SendMessageW(bandeja.janela(), BandejaWin32::mensagem_icone, BandejaWin32::numero_icone,
                     mensagem);
    };
    rato(WM_LBUTTONDOWN);
    EXPECT_TRUE(escolhas.empty());
    rato(WM_LBUTTONUP);
    EXPECT_EQ(escolhas, std::vector<std::string>{"abrir"});
    rato(WM_MOUSEMOVE);
    rato(WM_MBUTTONUP);
    EXPECT_EQ(escolhas.size(), 1U);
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
    PostMessageW(bandeja.janela(), BandejaWin32::mensagem_icone, BandejaWin32::numero_icone,
                 WM_RBUTTONUP);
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

}  // namespace
}  // namespace ravoqt::win32
