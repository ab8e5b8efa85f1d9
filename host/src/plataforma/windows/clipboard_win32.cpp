#include "plataforma/windows/clipboard_win32.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "listagem.hpp"
#include "plataforma/windows/sistema_win32.hpp"
#include "plataforma/windows/win32.hpp"

namespace ravoqt::win32 {

namespace {

// Closes the clipboard when it goes, under the anonymous token, so that the closing is not
// attributed to this user's token (clipboard history and monitors see no owner).
class ClipboardAberto {
  public:
    ClipboardAberto() = default;
    ClipboardAberto(const ClipboardAberto&) = delete;
    ClipboardAberto& operator=(const ClipboardAberto&) = delete;
    ClipboardAberto(ClipboardAberto&&) = delete;
    ClipboardAberto& operator=(ClipboardAberto&&) = delete;
    ~ClipboardAberto() {
        const bool impersonado = ImpersonateAnonymousToken(GetCurrentThread()) != 0;
        CloseClipboard();
        if (impersonado) RevertToSelf();
    }
};

// A locked clipboard block, unlocked when it goes.
class Bloco {
  public:
    explicit Bloco(HANDLE dados)
        : dados_(dados), ponteiro_(dados != nullptr ? GlobalLock(dados) : nullptr) {}
    Bloco(const Bloco&) = delete;
    Bloco& operator=(const Bloco&) = delete;
    Bloco(Bloco&&) = delete;
    Bloco& operator=(Bloco&&) = delete;
    ~Bloco() {
        if (ponteiro_ != nullptr) GlobalUnlock(dados_);
    }
    [[nodiscard]] const void* ponteiro() const { return ponteiro_; }
    [[nodiscard]] std::size_t tamanho() const { return GlobalSize(dados_); }

  private:
    HANDLE dados_;
    void* ponteiro_;
};

std::vector<std::string> ler_ficheiros(bool& cortados) {
    if (IsClipboardFormatAvailable(CF_HDROP) == 0) return {};
    HANDLE dados = GetClipboardData(CF_HDROP);
    const Bloco bloco(dados);
    if (bloco.ponteiro() == nullptr) return {};
    auto* lista = static_cast<HDROP>(dados);
    UINT quantos = DragQueryFileW(lista, 0xFFFFFFFF, nullptr, 0);
    // As many as a listing shows: a list of a million names is not read whole.
    cortados = quantos > limite_da_listagem;
    if (cortados) quantos = static_cast<UINT>(limite_da_listagem);
    std::vector<std::string> caminhos;
    for (UINT i = 0; i < quantos; ++i) {
        const UINT tamanho = DragQueryFileW(lista, i, nullptr, 0);
        if (tamanho == 0) return {};
        std::wstring nome(static_cast<std::size_t>(tamanho) + 1, L'\0');
        const UINT copiados = DragQueryFileW(lista, i, nome.data(), tamanho + 1);
        if (copiados == 0) return {};
        nome.resize(copiados);
        caminhos.push_back(estreito(nome));
    }
    return caminhos;
}

std::optional<std::string> ler_html() {
    const UINT formato = RegisterClipboardFormatW(L"HTML Format");
    if (formato == 0 || IsClipboardFormatAvailable(formato) == 0) return std::nullopt;
    const Bloco bloco(GetClipboardData(formato));
    if (bloco.ponteiro() == nullptr) return std::nullopt;
    return std::string(static_cast<const char*>(bloco.ponteiro()), bloco.tamanho());
}

std::optional<std::string> ler_texto() {
    const Bloco bloco(GetClipboardData(CF_UNICODETEXT));
    if (bloco.ponteiro() == nullptr) return std::nullopt;
    return estreito(std::wstring_view(static_cast<const wchar_t*>(bloco.ponteiro()),
                                      bloco.tamanho() / sizeof(wchar_t)));
}

}  // namespace

std::uint32_t ClipboardWin32::numero_sequencia() { return GetClipboardSequenceNumber(); }

std::int64_t ClipboardWin32::janela_da_frente() {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(GetForegroundWindow()));
}

std::optional<ConteudoClipboard> ClipboardWin32::ler(std::chrono::milliseconds /*limite*/) {
    if (OpenClipboard(nullptr) == 0) return std::nullopt;
    const ClipboardAberto aberto;
    ConteudoClipboard conteudo;
    conteudo.ficheiros = ler_ficheiros(conteudo.ficheiros_cortados);
    if (!conteudo.ficheiros.empty()) return conteudo;
    conteudo.html = ler_html();
    conteudo.texto = ler_texto();
    return conteudo;
}

}  // namespace ravoqt::win32
