#include "plataforma/windows/bandeja_win32.hpp"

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
        if (c == L'&') r.push_back(L'&');
    }
    return r;
}

// Copies `texto` into a fixed field, cut so that it fits with its NUL and no surrogate pair is
// split.
template <std::size_t N>
void copiar_campo(wchar_t (&campo)[N], const std::wstring& texto) {
    std::size_t n = std::min(texto.size(), N - 1);
    if (n > 0 && n < texto.size() && texto[n - 1] >= 0xD800 && texto[n - 1] <= 0xDBFF) --n;
    std::wmemcpy(campo, texto.data(), n);
    campo[n] = L'\0';
}

}  // namespace

HICON icone_da_aplicacao() { return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512)); }

BandejaWin32::BandejaWin32(HICON icone)
    : icone_(icone),
      msg_barra_criada_(RegisterWindowMessageW(L"TaskbarCreated")),
      janela_(L"ravoQT.Bandeja", JanelaOculta::Tipo::topo,
              [this](UINT m, WPARAM w, LPARAM l) { return tratar(m, w, l); }) {}

BandejaWin32::~BandejaWin32() {
    if (icone_criado_) {
        NOTIFYICONDATAW dados = dados_icone(0);
        Shell_NotifyIconW(NIM_DELETE, &dados);
    }
    if (menu_ != nullptr) DestroyMenu(menu_);
}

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

bool BandejaWin32::acrescentar_icone() {
    NOTIFYICONDATAW dados = dados_icone(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    return Shell_NotifyIconW(NIM_ADD, &dados) != 0;
}

Resultado<> BandejaWin32::criar_icone(const DescricaoIcone& descricao) {
    Resultado<> resultado = Falha{"not run"};
    janela_.executar([&] { resultado = criar_no_fio(descricao); });
    return resultado;
}

Resultado<> BandejaWin32::criar_no_fio(const DescricaoIcone& descricao) {
    if (icone_criado_) return Falha{"the tray icon already exists"};
    if (janela_.hwnd() == nullptr) return falha_do_sistema(janela_.erro());
    if (icone_ == nullptr) return Falha{"ícone"};
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return ultima_falha();
    std::vector<std::string> ids;
    for (const auto& entrada : descricao.entradas) {
        const auto comando = static_cast<UINT_PTR>(ids.size() + 1);
        const std::wstring texto = texto_de_menu(entrada.texto);
        if (AppendMenuW(menu, MF_STRING | (entrada.ativa ? MF_ENABLED : MF_GRAYED), comando,
                        texto.c_str()) == 0) {
            const Falha falha{"menu entry " + entrada.id + ": " + ultima_falha().texto};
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
    if (!acrescentar_icone()) {
        const Falha falha{"Shell_NotifyIcon: " + ultima_falha().texto};
        DestroyMenu(menu_);
        menu_ = nullptr;
        const std::lock_guard trinco(trinco_);
        ids_entradas_.clear();
        id_icone_.clear();
        return falha;
    }
    icone_criado_ = true;
    return {};
}

bool BandejaWin32::existe_icone(const std::string& id_icone) {
    const std::lock_guard trinco(trinco_);
    return !id_icone_.empty() && id_icone_ == id_icone;
}

Resultado<> BandejaWin32::mudar_dica(const std::string& id_icone, const std::string& dica) {
    if (!existe_icone(id_icone)) return Falha{"no icon " + id_icone};
    Resultado<> resultado = Falha{"not run"};
    janela_.executar([&] {
        dica_ = largo(dica);
        NOTIFYICONDATAW dados = dados_icone(NIF_TIP);
        if (Shell_NotifyIconW(NIM_MODIFY, &dados) == 0) {
            resultado = Falha{"Shell_NotifyIcon: " + ultima_falha().texto};
        } else {
            resultado = {};
        }
    });
    return resultado;
}

UINT BandejaWin32::comando_de(const std::string& id_entrada) {
    const std::lock_guard trinco(trinco_);
    const auto it = std::find(ids_entradas_.begin(), ids_entradas_.end(), id_entrada);
    if (it == ids_entradas_.end()) return 0;
    return static_cast<UINT>(it - ids_entradas_.begin()) + 1;
}

Resultado<> BandejaWin32::mudar_texto(const std::string& id_entrada, const std::string& texto) {
    const UINT comando = comando_de(id_entrada);
    if (comando == 0) return Falha{"no menu entry " + id_entrada};
    Resultado<> resultado = Falha{"not run"};
    janela_.executar([&] {
        std::wstring largo_ = texto_de_menu(texto);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = largo_.data();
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
    if (comando == 0) return Falha{"no menu entry " + id_entrada};
    Resultado<> resultado = Falha{"not run"};
    janela_.executar([&] {
        // EnableMenuItem answers the previous state, or -1 when the entry does not exist.
        if (EnableMenuItem(menu_, comando, MF_BYCOMMAND | (ativa ? MF_ENABLED : MF_GRAYED)) == -1) {
            resultado = Falha{"no menu entry " + id_entrada};
        } else {
            resultado = {};
        }
    });
    return resultado;
}

void BandejaWin32::mostrar_menu() {
    if (menu_ == nullptr) return;
    POINT ponto{};
    GetCursorPos(&ponto);
    // Without the window in front the menu would not close on a click elsewhere; the WM_NULL
    // after it makes the next right click open it again at once.
    SetForegroundWindow(janela_.hwnd());
    TrackPopupMenu(menu_, TPM_RIGHTBUTTON, ponto.x, ponto.y, 0, janela_.hwnd(), nullptr);
    PostMessageW(janela_.hwnd(), WM_NULL, 0, 0);
}

std::optional<LRESULT> BandejaWin32::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == mensagem_icone) {
        // Without NIM_SETVERSION the shell passes the mouse message itself.
        const auto rato = static_cast<UINT>(l);
        if (rato == WM_LBUTTONUP && !entrada_do_clique_.empty() && ao_menu_) {
            ao_menu_(entrada_do_clique_);
        } else if (rato == WM_RBUTTONUP) {
            mostrar_menu();
        }
        return 0;
    }
    if (mensagem == WM_COMMAND && HIWORD(w) == 0) {
        std::string id;
        {
            const std::lock_guard trinco(trinco_);
            const std::size_t indice = LOWORD(w);
            if (indice >= 1 && indice <= ids_entradas_.size()) id = ids_entradas_[indice - 1];
        }
        if (!id.empty() && ao_menu_) ao_menu_(id);
        return 0;
    }
    if (mensagem == msg_barra_criada_ && msg_barra_criada_ != 0) {
        // Explorer started again with an empty notification area: put the icon back.
        if (icone_criado_) acrescentar_icone();
        return 0;
    }
    return std::nullopt;
}

}  // namespace ravoqt::win32
