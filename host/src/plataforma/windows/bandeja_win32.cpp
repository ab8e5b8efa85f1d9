/*
 * Keeps one icon in the notification area with its menu, and reports the chosen entry's id through
 * `ao_menu_`. criar_icone builds the menu and then offers the icon to the shell, which may refuse
 * it; a timer repeats the offer until it is taken. `icone_criado_` says that the menu and its data
 * exist, `icone_na_barra_` that the shell holds the icon, and they differ while an offer is
 * pending. Changes run through `janela_.executar`; `trinco_` guards the ids, which are looked up
 * before that.
 */
#include "plataforma/windows/bandeja_win32.hpp"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

namespace {

// Menu texts carry no accelerators: an ampersand is shown as it is.
std::wstring texto_de_menu(const std::string& texto) {
    std::wstring largo_ = largo(texto);
    std::wstring r;
    r.reserve(largo_.size());
    for (const wchar_t c : largo_) {
        r.push_back(c);
        // In a menu text a single ampersand marks the accelerator letter, a double one is drawn as
        // one: "A & B" is stored as "A && B".
        if (c == L'&') r.push_back(L'&');
    }
    return r;
}

// Copies `texto` into a fixed field, cut so that it fits with its NUL and no surrogate pair is
// split.
template <std::size_t N>
void copiar_campo(wchar_t (&campo)[N], const std::wstring& texto) {
    // The tooltip field holds 128 units, so a text of 200 is cut to 127. If the last unit kept is
    // the first half of a surrogate pair, it is dropped too, leaving 126. A text that fits whole
    // is not touched.
    std::size_t n = std::min(texto.size(), N - 1);
    if (n > 0 && n < texto.size() && texto[n - 1] >= 0xD800 && texto[n - 1] <= 0xDBFF) --n;
    std::wmemcpy(campo, texto.data(), n);
    campo[n] = L'\0';
}

constexpr UINT_PTR temporizador_acrescentar = 1;

}  // namespace

HICON icone_pequeno(HINSTANCE modulo, const wchar_t* id) {
    HICON icone = nullptr;
    if (FAILED(LoadIconMetric(modulo, id, LIM_SMALL, &icone))) return nullptr;
    return icone;
}

HICON icone_da_aplicacao() {
    // Loaded once and kept for the program's life.
    static const HICON icone = icone_pequeno(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
    return icone;
}

// An empty `notificar` means the real Shell_NotifyIconW; another function can take the shell's
// place. The window is a top-level one because "TaskbarCreated" is broadcast, and message-only
// windows receive no broadcasts.
BandejaWin32::BandejaWin32(HICON icone, std::function<void(std::string_view)> registar,
                           NotificarIcone notificar, std::chrono::milliseconds intervalo)
    : icone_(icone),
      registar_(std::move(registar)),
      notificar_(notificar ? std::move(notificar)
                           : NotificarIcone([](DWORD acao, NOTIFYICONDATAW& dados) {
                                 return Shell_NotifyIconW(acao, &dados) != 0;
                             })),
      intervalo_(intervalo),
      msg_barra_criada_(RegisterWindowMessageW(L"TaskbarCreated")),
      janela_(L"ravoQT.Bandeja", JanelaOculta::Tipo::topo,
              [this](UINT m, WPARAM w, LPARAM l) { return tratar(m, w, l); }) {}

BandejaWin32::~BandejaWin32() {
    if (janela_.hwnd() != nullptr) KillTimer(janela_.hwnd(), temporizador_acrescentar);
    if (icone_na_barra_) {
        // The shell finds the icon by window and number alone, so no field needs to be marked as
        // valid. `icone_` is not destroyed here, since the handle came from outside.
        NOTIFYICONDATAW dados = dados_icone(0);
        notificar_(NIM_DELETE, dados);
    }
    if (menu_ != nullptr) DestroyMenu(menu_);
}

// `campos` tells the shell which of the fields to heed, so they can all be filled each time. The
// window and `numero_icone` together identify the icon and must be the same in every call.
NOTIFYICONDATAW BandejaWin32::dados_icone(UINT campos) const {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof dados;
    dados.hWnd = janela_.hwnd();
    dados.uID = numero_icone;
    dados.uFlags = campos;
    dados.uCallbackMessage = mensagem_icone;
    dados.hIcon = icone_;
    copiar_campo(dados.szTip, dica_);
    return dados;
}

void BandejaWin32::acrescentar_icone() {
    NOTIFYICONDATAW dados = dados_icone(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (!notificar_(NIM_ADD, dados)) {
        // The taskbar is not there yet (sign-in) or is starting again: try later.
        const DWORD erro = GetLastError();
        // A row of refusals is logged once, with the first error; the flag is cleared when the
        // icon is accepted and that has been logged.
        if (!recusa_registada_ && registar_) {
            recusa_registada_ = true;
            registar_("bandeja: o ícone foi recusado (" + texto_do_erro(erro) +
                      "); nova tentativa até a barra de tarefas o aceitar");
        }
        // Setting a timer under the same number replaces the running one, so repeated refusals
        // never pile up timers.
        SetTimer(janela_.hwnd(), temporizador_acrescentar, static_cast<UINT>(intervalo_.count()),
                 nullptr);
        return;
    }
    KillTimer(janela_.hwnd(), temporizador_acrescentar);
    icone_na_barra_ = true;
    // Version 4: clicks arrive as NIN_SELECT and WM_CONTEXTMENU, with the keyboard's too.
    dados.uVersion = NOTIFYICON_VERSION_4;
    // The version can be set only on an icon already added, and has to be set again after each
    // add. The answer decides how tratar reads the icon's messages.
    versao_4_ = notificar_(NIM_SETVERSION, dados);
    if (recusa_registada_ && registar_) {
        recusa_registada_ = false;
        registar_("bandeja: o ícone foi aceite");
    }
}

Resultado<> BandejaWin32::criar_icone(const DescricaoIcone& descricao) {
    Resultado<> resultado = Falha{"não correu"};
    janela_.executar([&] { resultado = criar_no_fio(descricao); });
    return resultado;
}

// Steps that can fail come before the members are changed, so a failure leaves the object as it
// was and creation can be tried again. An icon the shell refuses is still a success here, because
// the timer goes on offering it.
Resultado<> BandejaWin32::criar_no_fio(const DescricaoIcone& descricao) {
    if (icone_criado_) return Falha{"o ícone da bandeja já existe"};
    if (janela_.hwnd() == nullptr) return falha_do_sistema(janela_.erro());
    if (icone_ == nullptr) return Falha{"ícone"};
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return ultima_falha();
    std::vector<std::string> ids;
    for (const auto& entrada : descricao.entradas) {
        // Command numbers are the entry's position plus one, so the first entry is 1 and the third
        // is 3. Zero stays free for comando_de to mean "no such entry".
        const auto comando = static_cast<UINT_PTR>(ids.size() + 1);
        const std::wstring texto = texto_de_menu(entrada.texto);
        if (AppendMenuW(menu, MF_STRING | (entrada.ativa ? MF_ENABLED : MF_GRAYED), comando,
                        texto.c_str()) == 0) {
            // The system's error text is taken before DestroyMenu, which could overwrite the last
            // error.
            const Falha falha{"entrada do menu " + entrada.id + ": " + ultima_falha().texto};
            DestroyMenu(menu);
            return falha;
        }
        ids.push_back(entrada.id);
    }
    {
        const std::lock_guard trinco(trinco_);
        ids_entradas_ = std::move(ids);
        id_icone_ = descricao.id;
    }
    menu_ = menu;
    dica_ = largo(descricao.dica);
    entrada_do_clique_ = descricao.entrada_do_clique;
    ao_menu_ = descricao.ao_menu;
    icone_criado_ = true;
    // Comes last because the icon's data includes `dica_`, and a message about the icon needs the
    // menu and `ao_menu_` in place.
    acrescentar_icone();
    return {};
}

bool BandejaWin32::existe_icone(const std::string& id_icone) {
    const std::lock_guard trinco(trinco_);
    // An empty `id_icone_` means that no icon was created yet, so it must not match an empty id
    // from the caller.
    return !id_icone_.empty() && id_icone_ == id_icone;
}

Resultado<> BandejaWin32::mudar_dica(const std::string& id_icone, const std::string& dica) {
    if (!existe_icone(id_icone)) return Falha{"não há ícone " + id_icone};
    Resultado<> resultado = Falha{"não correu"};
    janela_.executar([&] {
        // Stored before the shell is told, so that an icon added again after the taskbar restarts
        // also carries the newest text.
        dica_ = largo(dica);
        // A pending icon is added with the tooltip of the moment.
        if (!icone_na_barra_) {
            resultado = {};
            return;
        }
        NOTIFYICONDATAW dados = dados_icone(NIF_TIP);
        if (!notificar_(NIM_MODIFY, dados)) {
            resultado = Falha{"Shell_NotifyIcon: " + ultima_falha().texto};
        } else {
            resultado = {};
        }
    });
    return resultado;
}

// The lock ends with this lookup. Callers then wait for the window's thread, which takes `trinco_`
// itself in tratar, so holding it across that wait could block both.
UINT BandejaWin32::comando_de(const std::string& id_entrada) {
    const std::lock_guard trinco(trinco_);
    const auto it = std::find(ids_entradas_.begin(), ids_entradas_.end(), id_entrada);
    if (it == ids_entradas_.end()) return 0;
    return static_cast<UINT>(it - ids_entradas_.begin()) + 1;
}

Resultado<> BandejaWin32::mudar_texto(const std::string& id_entrada, const std::string& texto) {
    const UINT comando = comando_de(id_entrada);
    if (comando == 0) return Falha{"não há entrada " + id_entrada};
    Resultado<> resultado = Falha{"não correu"};
    janela_.executar([&] {
        std::wstring largo_ = texto_de_menu(texto);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = largo_.data();
        // FALSE makes `comando` a command number; TRUE would read it as a position counted from
        // zero and change the entry after the intended one.
        if (SetMenuItemInfoW(menu_, comando, FALSE, &info) == 0) {
            resultado = ultima_falha();
        } else {
            resultado = {};
        }
    });
    return resultado;
}

Resultado<> BandejaWin32::ativar(const std::string& id_entrada, bool ativa) {
    const UINT comando = comando_de(id_entrada);
    if (comando == 0) return Falha{"não há entrada " + id_entrada};
    Resultado<> resultado = Falha{"não correu"};
    janela_.executar([&] {
        // EnableMenuItem answers the previous state, or -1 when the entry does not exist.
        if (EnableMenuItem(menu_, comando, MF_BYCOMMAND | (ativa ? MF_ENABLED : MF_GRAYED)) == -1) {
            resultado = Falha{"não há entrada " + id_entrada};
        } else {
            resultado = {};
        }
    });
    return resultado;
}

void BandejaWin32::mostrar_menu(POINT ponto) {
    if (menu_ == nullptr) return;
    // Without the window in front the menu would not close on a click elsewhere; the WM_NULL
    // after it makes the next right click open it again at once.
    SetForegroundWindow(janela_.hwnd());
    // Returns when the menu closes. The choice is not in the return value: it arrives in tratar as
    // a WM_COMMAND carrying the entry's number.
    TrackPopupMenu(menu_, TPM_RIGHTBUTTON, ponto.x, ponto.y, 0, janela_.hwnd(), nullptr);
    PostMessageW(janela_.hwnd(), WM_NULL, 0, 0);
}

std::optional<LRESULT> BandejaWin32::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == mensagem_icone) {
        // Version 4 passes the event in the low word and the anchor point in `w`: a completed
        // click or the keyboard's Enter is NIN_SELECT or NIN_KEYSELECT, the menu's request
        // WM_CONTEXTMENU. Without it the shell passes the mouse message itself.
        const UINT evento = versao_4_ ? LOWORD(l) : static_cast<UINT>(l);
        const bool escolher =
            versao_4_ ? (evento == NIN_SELECT || evento == NIN_KEYSELECT) : evento == WM_LBUTTONUP;
        const bool menu = versao_4_ ? evento == WM_CONTEXTMENU : evento == WM_RBUTTONUP;
        // With no entry set for the click, choosing the icon does nothing; the menu opens only on
        // its own request.
        if (escolher && !entrada_do_clique_.empty() && ao_menu_) {
            ao_menu_(entrada_do_clique_);
        } else if (menu) {
            POINT ponto{};
            if (versao_4_) {
                // The macros keep the sign, which matters on a screen left of or above the main
                // one: a low word of 0xFFF6 is x = -10, not 65526.
                ponto = {GET_X_LPARAM(w), GET_Y_LPARAM(w)};
            } else {
                GetCursorPos(&ponto);
            }
            mostrar_menu(ponto);
        }
        return 0;
    }
    if (mensagem == WM_TIMER && w == temporizador_acrescentar) {
        // KillTimer does not take back a WM_TIMER already queued, so a late tick can arrive after
        // the icon was accepted; the test keeps it from being added twice.
        if (icone_criado_ && !icone_na_barra_) acrescentar_icone();
        return 0;
    }
    // A zero high word marks a command that comes from a menu.
    if (mensagem == WM_COMMAND && HIWORD(w) == 0) {
        std::string id;
        {
            const std::lock_guard trinco(trinco_);
            const std::size_t indice = LOWORD(w);
            // Undoes the numbering of criar_no_fio: command 2 is `ids_entradas_[1]`. The id is
            // copied so that the lock is free before `ao_menu_` runs, which may itself call
            // mudar_texto or ativar.
            if (indice >= 1 && indice <= ids_entradas_.size()) id = ids_entradas_[indice - 1];
        }
        if (!id.empty() && ao_menu_) ao_menu_(id);
        return 0;
    }
    // RegisterWindowMessageW answers 0 on failure, and 0 is also WM_NULL, which mostrar_menu posts
    // to this window. Without the second test, closing the menu would then pass for a taskbar
    // restart.
    if (mensagem == msg_barra_criada_ && msg_barra_criada_ != 0) {
        // Explorer started (again) with an empty notification area: put the icon there.
        if (icone_criado_) {
            // Cleared before the new attempt: if the shell refuses, the timer branch above keeps
            // trying, and mudar_dica does not try to modify an icon that is gone.
            icone_na_barra_ = false;
            acrescentar_icone();
        }
        return 0;
    }
    return std::nullopt;
}

}  // namespace ravoqt::win32
