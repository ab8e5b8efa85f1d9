/*
 * Carries messages and tasks to the thread that owns a hidden window. The constructor passes
 * `this` through CreateWindowExW so that `procedimento` can find the object again; from there the
 * two private messages run tasks, and the others are offered to the handler before the default
 * handling. `executar` blocks on a sent message, while `enfileirar` fills a locked queue and posts
 * a message that makes `correr_fila` empty it.
 */
#include "plataforma/windows/janela_oculta.hpp"

#include <utility>

namespace ravoqt::win32 {

namespace {

// Private messages of the window: run the task whose address is in LPARAM; drain the queue.
constexpr UINT msg_executar = WM_APP + 0x3A0;
constexpr UINT msg_fila = WM_APP + 0x3A1;

HINSTANCE este_modulo() { return GetModuleHandleW(nullptr); }

}  // namespace

JanelaOculta::JanelaOculta(const std::wstring& classe, Tipo tipo, Tratador tratador)
    : tratador_(std::move(tratador)), fio_(GetCurrentThreadId()) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &JanelaOculta::procedimento;
    wc.hInstance = este_modulo();
    wc.lpszClassName = classe.c_str();
    // A class is registered once per process; a second window of the same class reuses it.
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        erro_ = GetLastError();
        return;
    }
    hwnd_ = CreateWindowExW(tipo == Tipo::topo ? WS_EX_TOOLWINDOW : 0, classe.c_str(), L"",
                            WS_POPUP, 0, 0, 0, 0, tipo == Tipo::topo ? nullptr : HWND_MESSAGE,
                            nullptr, este_modulo(), this);
    if (hwnd_ == nullptr) erro_ = GetLastError();
}

JanelaOculta::~JanelaOculta() {
    if (hwnd_ != nullptr) {
        // With the pointer cleared first, the messages that DestroyWindow itself sends get the
        // default handling and never reach the handler of an object being torn down.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    const std::lock_guard trinco(trinco_);
    fila_.clear();
}

bool JanelaOculta::no_fio() const { return GetCurrentThreadId() == fio_; }

// The task travels as a bare address, which stays valid because SendMessageW returns only once it
// has run. With no window it runs on the calling thread, whichever that is.
void JanelaOculta::executar(const std::function<void()>& tarefa) {
    if (no_fio() || hwnd_ == nullptr) {
        tarefa();
        return;
    }
    SendMessageW(hwnd_, msg_executar, 0, reinterpret_cast<LPARAM>(&tarefa));
}

void JanelaOculta::enfileirar(std::function<void()> tarefa) {
    {
        const std::lock_guard trinco(trinco_);
        fila_.push_back(std::move(tarefa));
    }
    if (hwnd_ != nullptr) PostMessageW(hwnd_, msg_fila, 0, 0);
}

// The lock covers only the removal, so a task may itself call `enfileirar`. With two tasks queued,
// the first msg_fila may run both and the second then finds nothing.
void JanelaOculta::correr_fila() {
    for (;;) {
        std::function<void()> tarefa;
        {
            const std::lock_guard trinco(trinco_);
            if (fila_.empty()) return;
            tarefa = std::move(fila_.front());
            fila_.pop_front();
        }
        tarefa();
    }
}

LRESULT CALLBACK JanelaOculta::procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);
        // From here on the handler can be called while CreateWindowExW is still running, before
        // `hwnd_` is set.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
    }
    auto* janela = reinterpret_cast<JanelaOculta*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (janela != nullptr) {
        if (mensagem == msg_executar) {
            (*reinterpret_cast<const std::function<void()>*>(l))();
            return 0;
        }
        if (mensagem == msg_fila) {
            janela->correr_fila();
            return 0;
        }
        if (janela->tratador_) {
            if (const auto resultado = janela->tratador_(mensagem, w, l)) return *resultado;
        }
    }
    return DefWindowProcW(hwnd, mensagem, w, l);
}

}  // namespace ravoqt::win32
