#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/windows/janela_oculta.hpp"
#include "plataforma/windows/win32.hpp"

namespace ravoqt::win32 {

// The application's own icon (icon group 32512 of the exe) at the notification area's size (the
// small-icon metric, drawn from the image of that size rather than the large one scaled down),
// or NULL when the exe carries none.
HICON icone_da_aplicacao();
// The icon `id` of `modulo` (NULL for the system's) at the small-icon metric; NULL if none.
HICON icone_pequeno(HINSTANCE modulo, const wchar_t* id);

// The one call the tray makes into the shell: Shell_NotifyIconW. Tests put a failing one here.
using NotificarIcone = std::function<bool(DWORD acao, NOTIFYICONDATAW& dados)>;

// The notification-area icon through Shell_NotifyIconW, owned by a hidden top-level window of the
// message loop's thread: its callbacks (clicks) and the menu's choices arrive there, and so does
// the "TaskbarCreated" broadcast after Explorer restarts, which adds the icon again. A completed
// left click chooses the description's `entrada_do_clique`; a right click opens the popup menu
// with TrackPopupMenu, the window put in front first and sent WM_NULL after, so that the menu
// closes when the user clicks elsewhere. The icon is removed when the service goes. Create and
// destroy it on the loop's thread; the change calls may come from any thread.
//
// At sign-in the taskbar may not be ready when the program starts: an icon the shell refuses is
// pending, not a failure. The tray is built all the same, and the icon is added again on a timer
// and at "TaskbarCreated" until the shell takes it; tooltip changes meanwhile are kept for it.
class BandejaWin32 final : public ServicoBandeja {
  public:
    // `icone` is not owned; NULL makes criar_icone fail with "ícone". `registar` receives one log
    // line when the shell refuses the icon and one when it takes it after all.
    explicit BandejaWin32(HICON icone, std::function<void(std::string_view)> registar = {},
                          NotificarIcone notificar = {},
                          std::chrono::milliseconds intervalo = std::chrono::seconds(2));
    ~BandejaWin32() override;
    BandejaWin32(const BandejaWin32&) = delete;
    BandejaWin32& operator=(const BandejaWin32&) = delete;
    BandejaWin32(BandejaWin32&&) = delete;
    BandejaWin32& operator=(BandejaWin32&&) = delete;

    Resultado<> criar_icone(const DescricaoIcone& descricao) override;
    bool existe_icone(const std::string& id_icone) override;
    Resultado<> mudar_dica(const std::string& id_icone, const std::string& dica) override;
    Resultado<> mudar_texto(const std::string& id_entrada, const std::string& texto) override;
    Resultado<> ativar(const std::string& id_entrada, bool ativa) override;

    // The window that owns the icon, the icon's number and the menu (for tests).
    [[nodiscard]] HWND janela() const { return janela_.hwnd(); }
    static constexpr UINT numero_icone = 1;
    static constexpr UINT mensagem_icone = WM_APP + 1;
    [[nodiscard]] HMENU menu() const { return menu_; }
    // Whether the shell holds the icon now (false while it is pending), and whether it speaks
    // the version-4 callbacks to it (for tests).
    [[nodiscard]] bool icone_na_barra() const { return icone_na_barra_; }
    [[nodiscard]] bool versao_4() const { return versao_4_; }

  private:
    std::optional<LRESULT> tratar(UINT mensagem, WPARAM w, LPARAM l);
    Resultado<> criar_no_fio(const DescricaoIcone& descricao);
    NOTIFYICONDATAW dados_icone(UINT campos) const;
    // Adds the icon; when the shell refuses, retries on the timer.
    void acrescentar_icone();
    void mostrar_menu(POINT ponto);
    // The command number of an entry; 0 when there is none.
    UINT comando_de(const std::string& id_entrada);

    HICON icone_;
    std::function<void(std::string_view)> registar_;
    NotificarIcone notificar_;
    std::chrono::milliseconds intervalo_;
    UINT msg_barra_criada_;
    std::mutex trinco_;  // guards the ids below; the menu and the icon are used on the loop only
    std::string id_icone_;
    std::vector<std::string> ids_entradas_;  // command number = index + 1
    std::wstring dica_;
    std::string entrada_do_clique_;
    std::function<void(const std::string&)> ao_menu_;
    HMENU menu_ = nullptr;
    bool icone_criado_ = false;    // the tray was built: the icon is wanted
    bool icone_na_barra_ = false;  // the shell holds it
    bool versao_4_ = false;
    bool recusa_registada_ = false;
    JanelaOculta janela_;
};

}  // namespace ravoqt::win32
