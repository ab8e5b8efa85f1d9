#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/windows/janela_oculta.hpp"
#include "plataforma/windows/win32.hpp"

namespace ravoqt::win32 {

// The application's own icon (icon group 32512 of the exe), or NULL when the exe carries none.
HICON icone_da_aplicacao();

// The notification-area icon through Shell_NotifyIconW, owned by a hidden top-level window of the
// message loop's thread: its callbacks (clicks) and the menu's choices arrive there, and so does
// the "TaskbarCreated" broadcast after Explorer restarts, which adds the icon again. A completed
// left click chooses the description's `entrada_do_clique`; a right click opens the popup menu
// with TrackPopupMenu, the window put in front first and sent WM_NULL after, so that the menu
// closes when the user clicks elsewhere. The icon is removed when the service goes. Create and
// destroy it on the loop's thread; the change calls may come from any thread.
class BandejaWin32 final : public ServicoBandeja {
  public:
    // `icone` is not owned (LoadIcon's icons are shared); NULL makes criar_icone fail with "ícone".
    explicit BandejaWin32(HICON icone);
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

  private:
    std::optional<LRESULT> tratar(UINT mensagem, WPARAM w, LPARAM l);
    Resultado<> criar_no_fio(const DescricaoIcone& descricao);
    NOTIFYICONDATAW dados_icone(UINT campos) const;
    bool acrescentar_icone();
    void mostrar_menu();
    // The command number of an entry; 0 when there is none.
    UINT comando_de(const std::string& id_entrada);

    HICON icone_;
    UINT msg_barra_criada_;
    std::mutex trinco_;  // guards the ids below; the menu and the icon are used on the loop only
    std::string id_icone_;
    std::vector<std::string> ids_entradas_;  // command number = index + 1
    std::wstring dica_;
    std::string entrada_do_clique_;
    std::function<void(const std::string&)> ao_menu_;
    HMENU menu_ = nullptr;
    bool icone_criado_ = false;
    JanelaOculta janela_;
};

}  // namespace ravoqt::win32
