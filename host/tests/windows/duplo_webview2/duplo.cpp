// A test double of the WebView2 engine: a WebView2Loader.dll whose environment, controller and
// web view follow the documented contract where the program depends on it, and which plays the
// page from a script instead of running it.
//
// What it does as the documentation says the engine does:
//  - every callback runs on the thread that created the environment (posted to a hidden window
//    of that thread), never inside the call that caused it;
//  - AddScriptToExecuteOnDocumentCreated completes later (after RAVOQT_DUPLO atraso_registo ms),
//    and a document gets only the scripts whose registration completed before its navigation
//    started;
//  - WebResourceRequested is raised for requests matching a filter; a handler may take a
//    deferral and answer later; a request without a response goes to the network (here: is
//    recorded as unanswered);
//  - ExecuteScript delivers to the page (recorded), ProcessFailed is raised on request;
//  - a response's content stream is read on one thread of its own (the documentation asks for
//    an agile stream): one that is not agile, or whose Stat size is not what it reads, is recorded.
//
// The page it plays: after the navigation it fetches index.html and every asset the document
// names, then, if the bridge is in the document, runs the script's commands through
// http://ipc.localhost/ as page/public/ponte.js sends them (POST, JSON bodies, the copy's
// binary body). Everything it sees goes, one line each, to the file RAVOQT_DUPLO_REGISTO; the
// script is the file RAVOQT_DUPLO_GUIAO, one step a line:
//   atraso_registo MS      how long script registrations take (read at start)
//   comando NAME JSON      POST http://ipc.localhost/NAME with JSON as the body (the name
//                          pedido-ilegivel makes get_Request fail, as for a request the
//                          engine cannot hand over)
//   copia TEXT HTML        the copy's binary body (\t and \n stand for tab and line feed)
//   enviar NAME JSON       the same POST, without waiting for its answer (recorded when it
//                          comes): the next step goes at once
//   esperar MS             wait
//   lento FILE             (read at start) every ReadFile of the program on a file named FILE
//                          blocks until the file RAVOQT_DUPLO_GUIAO.soltar exists, as a read of a
//                          slow disk or share would: the double redirects the program's import of
//                          ReadFile to itself, and records whether the read waits on the window's
//                          thread or on another one
//   falha KIND             raise ProcessFailed with that COREWEBVIEW2_PROCESS_FAILED_KIND
// RAVOQT_DUPLO_FALHA_AMBIENTE, a hexadecimal HRESULT, makes the environment's creation fail.
#include <WebView2.h>
#include <shlwapi.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "esqueletos.hpp"

namespace {

std::string estreito(const wchar_t* w) {
    if (w == nullptr || *w == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, r.data(), n, nullptr, nullptr);
    r.resize(static_cast<std::size_t>(n) - 1);
    return r;
}

std::wstring largo(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), r.data(), n);
    return r;
}

LPWSTR texto_com(const std::string& s) {
    const std::wstring w = largo(s);
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
    std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    return p;
}

std::string variavel(const char* nome) {
    char valor[4096];
    const DWORD n = GetEnvironmentVariableA(nome, valor, sizeof valor);
    return n > 0 && n < sizeof valor ? std::string(valor, n) : std::string();
}

// ---- the record ----

std::mutex trinco_registo;
void registar(const std::string& linha) {
    const std::string caminho = variavel("RAVOQT_DUPLO_REGISTO");
    if (caminho.empty()) return;
    const std::lock_guard trinco(trinco_registo);
    std::ofstream f(caminho, std::ios::app | std::ios::binary);
    f << linha << '\n';
}

// ---- the creating thread's queue ----

class Fio {
  public:
    Fio() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Fio::procedimento;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ravoQT.DuploWebView2";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Runs `tarefa` on this thread after `ms`; called on this thread.
    void depois(UINT ms, std::function<void()> tarefa) {
        const UINT_PTR id = ++ultimo_;
        tarefas_[id] = std::move(tarefa);
        SetTimer(hwnd_, id, ms == 0 ? 1 : ms, nullptr);
    }
    // Runs `tarefa` on this thread soon; called from any thread.
    void postar(std::function<void()> tarefa) {
        {
            const std::lock_guard trinco(trinco_);
            postadas_.push_back(std::move(tarefa));
        }
        PostMessageW(hwnd_, WM_APP, 0, 0);
    }

  private:
    static LRESULT CALLBACK procedimento(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* eu = reinterpret_cast<Fio*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (m == WM_APP && eu != nullptr) {
            for (;;) {
                std::function<void()> tarefa;
                {
                    const std::lock_guard trinco(eu->trinco_);
                    if (eu->postadas_.empty()) break;
                    tarefa = std::move(eu->postadas_.front());
                    eu->postadas_.pop_front();
                }
                tarefa();
            }
            return 0;
        }
        if (m == WM_TIMER && eu != nullptr) {
            KillTimer(h, w);
            auto it = eu->tarefas_.find(w);
            if (it != eu->tarefas_.end()) {
                auto tarefa = std::move(it->second);
                eu->tarefas_.erase(it);
                tarefa();
            }
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    HWND hwnd_ = nullptr;
    UINT_PTR ultimo_ = 0;
    std::map<UINT_PTR, std::function<void()>> tarefas_;
    std::mutex trinco_;
    std::deque<std::function<void()>> postadas_;
};

Fio& fio() {
    static Fio f;
    return f;
}

// ---- COM objects over the generated skeletons ----

template <class Esqueleto, class Interface>
class Objeto : public Esqueleto {
  public:
    explicit Objeto(const IID& iid) : iid_(iid) {}
    virtual ~Objeto() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** p) override {
        if (p == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *p = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

  private:
    const IID& iid_;
    std::atomic<ULONG> refs_{1};
};

template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {}  // takes the reference
    Ref(const Ref& o) : p(o.p) {
        if (p) p->AddRef();
    }
    Ref& operator=(Ref o) {
        std::swap(p, o.p);
        return *this;
    }
    ~Ref() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct Resposta {
    int estado = 0;
    std::string cabecalhos;
    std::string corpo;
};

// The engine's reading thread: one, of the multithreaded apartment, for every response (it
// lives until the process ends).
class Leitor {
  public:
    Leitor() : fio_([this] { correr(); }) {}
    void pedir(std::function<void()> tarefa) {
        {
            const std::lock_guard trinco(trinco_);
            tarefas_.push_back(std::move(tarefa));
        }
        condicao_.notify_one();
    }

  private:
    void correr() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (;;) {
            std::function<void()> tarefa;
            {
                std::unique_lock trinco(trinco_);
                condicao_.wait(trinco, [this] { return !tarefas_.empty(); });
                tarefa = std::move(tarefas_.front());
                tarefas_.pop_front();
            }
            tarefa();
        }
    }
    std::mutex trinco_;
    std::condition_variable condicao_;
    std::deque<std::function<void()>> tarefas_;
    std::thread fio_;
};

Leitor& leitor() {
    static auto* l = new Leitor();  // never destroyed: its thread runs to the process's end
    return *l;
}

std::string ler_fluxo(IStream* fluxo) {
    IUnknown* agil = nullptr;
    if (FAILED(fluxo->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agil)))) {
        registar("fluxo nao agil");
    } else {
        agil->Release();
    }
    IStream* clone = nullptr;
    if (FAILED(fluxo->Clone(&clone)) || clone == nullptr) {
        registar("fluxo sem clone");
        fluxo->AddRef();
        clone = fluxo;
    }
    std::string corpo;
    STATSTG estado{};
    const bool com_tamanho = SUCCEEDED(clone->Stat(&estado, STATFLAG_NONAME));
    if (FAILED(clone->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))) registar("fluxo sem seek");
    char bloco[65536];
    for (;;) {
        ULONG lidos = 0;
        const HRESULT h = clone->Read(bloco, sizeof bloco, &lidos);
        corpo.append(bloco, lidos);
        if (FAILED(h) || h == S_FALSE || lidos == 0) break;
    }
    clone->Release();
    if (!com_tamanho || estado.cbSize.QuadPart != corpo.size()) {
        registar("fluxo com tamanho errado " + std::to_string(estado.cbSize.QuadPart) +
                 " != " + std::to_string(corpo.size()));
    }
    return corpo;
}

class RespostaWeb final
    : public Objeto<Esqueleto_ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {
  public:
    RespostaWeb(IStream* fluxo, int estado, std::string cabecalhos)
        : Objeto(IID_ICoreWebView2WebResourceResponse),
          estado_(estado),
          cabecalhos_(std::move(cabecalhos)) {
        if (fluxo != nullptr) {
            fluxo->AddRef();
            fluxo_ = Ref<IStream>(fluxo);
        }
    }
    // The body, read as the engine reads it: on a thread of its own (of the multithreaded
    // apartment), straight through the pointer it was given, which only an agile stream allows;
    // from a clone at the start, to the end, checked against the size Stat tells. `depois` gets
    // the answer on the creating thread.
    void ler(std::function<void(Resposta)> depois) {
        AddRef();
        leitor().pedir([this, depois = std::move(depois)]() mutable {
            Resposta r{estado_, cabecalhos_, {}};
            if (fluxo_) r.corpo = ler_fluxo(fluxo_.p);
            fio().postar([this, r = std::move(r), depois = std::move(depois)]() mutable {
                depois(std::move(r));
                Release();
            });
        });
    }

  private:
    int estado_;
    std::string cabecalhos_;
    Ref<IStream> fluxo_;
};

class PedidoWeb final
    : public Objeto<Esqueleto_ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
  public:
    PedidoWeb(std::string metodo, std::string uri, std::string corpo)
        : Objeto(IID_ICoreWebView2WebResourceRequest),
          metodo_(std::move(metodo)),
          uri_(std::move(uri)),
          corpo_(std::move(corpo)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = texto_com(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* metodo) override {
        *metodo = texto_com(metodo_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** conteudo) override {
        *conteudo = corpo_.empty() ? nullptr
                                   : SHCreateMemStream(reinterpret_cast<const BYTE*>(corpo_.data()),
                                                       static_cast<UINT>(corpo_.size()));
        return S_OK;
    }

    [[nodiscard]] const std::string& uri() const { return uri_; }

  private:
    std::string metodo_, uri_, corpo_;
};

class ArgsPedido;

class Adiamento final : public Objeto<Esqueleto_ICoreWebView2Deferral, ICoreWebView2Deferral> {
  public:
    explicit Adiamento(std::function<void()> ao_completar)
        : Objeto(IID_ICoreWebView2Deferral), ao_completar_(std::move(ao_completar)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (!ao_completar_) return E_FAIL;
        auto f = std::move(ao_completar_);
        ao_completar_ = nullptr;
        // The engine goes on later, on its own thread's turn, whoever completes.
        fio().depois(0, std::move(f));
        return S_OK;
    }

  private:
    std::function<void()> ao_completar_;
};

class ArgsPedido final : public Objeto<Esqueleto_ICoreWebView2WebResourceRequestedEventArgs,
                                       ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    ArgsPedido(Ref<PedidoWeb> pedido, std::function<void()> acabar)
        : Objeto(IID_ICoreWebView2WebResourceRequestedEventArgs),
          pedido_(std::move(pedido)),
          acabar_(std::move(acabar)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** p) override {
        // A request the engine cannot hand over (the command name asks for it).
        if (pedido_->uri().find("/pedido-ilegivel") != std::string::npos) {
            *p = nullptr;
            return E_FAIL;
        }
        pedido_->AddRef();
        *p = pedido_.p;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
        if (r != nullptr) r->AddRef();
        resposta_ = Ref<RespostaWeb>(static_cast<RespostaWeb*>(r));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** d) override {
        adiado_ = true;
        *d = new Adiamento(acabar_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* c) override {
        *c = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
        return S_OK;
    }
    bool adiado_ = false;
    Ref<RespostaWeb> resposta_;

  private:
    Ref<PedidoWeb> pedido_;
    std::function<void()> acabar_;
};

class ArgsFalha final : public Objeto<Esqueleto_ICoreWebView2ProcessFailedEventArgs,
                                      ICoreWebView2ProcessFailedEventArgs> {
  public:
    explicit ArgsFalha(COREWEBVIEW2_PROCESS_FAILED_KIND tipo)
        : Objeto(IID_ICoreWebView2ProcessFailedEventArgs), tipo_(tipo) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* t) override {
        *t = tipo_;
        return S_OK;
    }

  private:
    COREWEBVIEW2_PROCESS_FAILED_KIND tipo_;
};

class ArgsNavegacao final : public Objeto<Esqueleto_ICoreWebView2NavigationStartingEventArgs,
                                          ICoreWebView2NavigationStartingEventArgs> {
  public:
    explicit ArgsNavegacao(std::string uri)
        : Objeto(IID_ICoreWebView2NavigationStartingEventArgs), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = texto_com(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* u) override {
        *u = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL c) override {
        cancelada = c != FALSE;
        return S_OK;
    }
    bool cancelada = false;

  private:
    std::string uri_;
};

class Ajustes final : public Objeto<Esqueleto_ICoreWebView2Settings, ICoreWebView2Settings> {
  public:
    Ajustes() : Objeto(IID_ICoreWebView2Settings) {}
};

// ---- the script the page plays ----

struct Passo {
    std::string verbo, nome, resto;
};

std::string escapes(std::string s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 't' || s[i + 1] == 'n')) {
            r.push_back(s[i + 1] == 't' ? '\t' : '\n');
            ++i;
        } else {
            r.push_back(s[i]);
        }
    }
    return r;
}

// Bytes as one readable line: line feeds as \n, other control bytes as dots.
std::string legivel(std::string s) {
    std::string r;
    for (const char c : s) {
        if (c == '\n') {
            r += "\\n";
        } else {
            r.push_back(static_cast<unsigned char>(c) < 0x20 ? '.' : c);
        }
    }
    return r;
}

struct Guiao {
    UINT atraso_registo = 0;
    std::string lento;
    std::deque<Passo> passos;
};

Guiao ler_guiao() {
    Guiao g;
    std::ifstream f(variavel("RAVOQT_DUPLO_GUIAO"));
    for (std::string linha; std::getline(f, linha);) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        std::istringstream s(linha);
        Passo p;
        s >> p.verbo;
        if (p.verbo.empty()) continue;
        if (p.verbo == "atraso_registo") {
            s >> g.atraso_registo;
            continue;
        }
        if (p.verbo == "lento") {
            s >> g.lento;
            continue;
        }
        s >> p.nome;
        std::getline(s >> std::ws, p.resto);
        g.passos.push_back(p);
    }
    return g;
}

// ---- the slow read: the program's ReadFile, redirected ----

using LerFicheiro = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
LerFicheiro ler_original = nullptr;
std::wstring sufixo_lento;
DWORD fio_da_janela = 0;

BOOL WINAPI ler_devagar(HANDLE pega, LPVOID destino, DWORD n, LPDWORD lidos, LPOVERLAPPED o) {
    wchar_t caminho[4096];
    const DWORD c = GetFinalPathNameByHandleW(pega, caminho, 4096, FILE_NAME_NORMALIZED);
    const std::wstring_view visto(caminho, c < 4096 ? c : 0);
    if (!sufixo_lento.empty() && visto.ends_with(sufixo_lento)) {
        registar(std::string("leitura lenta a espera ") +
                 (GetCurrentThreadId() == fio_da_janela ? "no fio da janela" : "noutro fio"));
        const std::wstring soltar = largo(variavel("RAVOQT_DUPLO_GUIAO") + ".soltar");
        // Bounded, so that a test that never lets go still ends.
        for (int i = 0; i < 6000 && GetFileAttributesW(soltar.c_str()) == INVALID_FILE_ATTRIBUTES;
             ++i) {
            Sleep(20);
        }
        registar("leitura lenta solta");
    }
    return ler_original(pega, destino, n, lidos, o);
}

// Points the program's import of ReadFile (in its import address table) at ler_devagar.
void desviar_leituras(const std::string& nome) {
    sufixo_lento = L"\\" + largo(nome);
    fio_da_janela = GetCurrentThreadId();
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& tabela =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + tabela.VirtualAddress);
         tabela.VirtualAddress != 0 && dll->Name != 0; ++dll) {
        const DWORD nomes_rva =
            dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk;
        auto* nomes = reinterpret_cast<IMAGE_THUNK_DATA*>(base + nomes_rva);
        auto* enderecos = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; nomes->u1.AddressOfData != 0; ++nomes, ++enderecos) {
            if (IMAGE_SNAP_BY_ORDINAL(nomes->u1.Ordinal)) continue;
            const auto* importado =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + nomes->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(importado->Name), "ReadFile") != 0) {
                continue;
            }
            DWORD antes = 0;
            VirtualProtect(&enderecos->u1.Function, sizeof enderecos->u1.Function, PAGE_READWRITE,
                           &antes);
            ler_original = reinterpret_cast<LerFicheiro>(enderecos->u1.Function);
            enderecos->u1.Function = reinterpret_cast<ULONG_PTR>(&ler_devagar);
            VirtualProtect(&enderecos->u1.Function, sizeof enderecos->u1.Function, antes, &antes);
            registar("leituras desviadas");
        }
    }
}

std::string cabecalho(const std::string& cabecalhos, const std::string& nome) {
    std::istringstream s(cabecalhos);
    for (std::string linha; std::getline(s, linha);) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        if (linha.size() > nome.size() + 1 &&
            _strnicmp(linha.c_str(), nome.c_str(), nome.size()) == 0 && linha[nome.size()] == ':') {
            return linha.substr(linha.find_first_not_of(' ', nome.size() + 1));
        }
    }
    return {};
}

class Vista;
class Ambiente;
std::atomic<int> ambientes{0};

class Vista final : public Objeto<Esqueleto_ICoreWebView2, ICoreWebView2> {
  public:
    Vista(Ambiente* ambiente, Guiao guiao)
        : Objeto(IID_ICoreWebView2), ambiente_(ambiente), guiao_(std::move(guiao)) {}
    // A view stays until the process ends: the page's steps still queued refer to it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** s) override {
        *s = new Ajustes();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        *uri = texto_com(fonte_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* t) override {
        return guardar(navegacao_, h, t);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override {
        std::vector<Ref<ICoreWebView2NewWindowRequestedEventHandler>> ignorados;
        return guardar(ignorados, h, t);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken* t) override {
        return guardar(falhas_, h, t);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) override {
        return guardar(pedidos_, h, t);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*contexto*/) override {
        std::string f = estreito(uri);
        if (!f.empty() && f.back() == '*') f.pop_back();
        filtros_.push_back(f);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR /*script*/,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override {
        registar("registar script");
        if (h != nullptr) h->AddRef();
        Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> tratador(h);
        AddRef();
        Ref<Vista> eu(this);
        fio().depois(guiao_.atraso_registo, [eu, tratador] {
            ++eu->scripts_;
            registar("script registado");
            if (tratador) tratador->Invoke(S_OK, L"1");
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        const std::string endereco = estreito(uri);
        registar("navegar " + endereco);
        AddRef();
        Ref<Vista> eu(this);
        fio().depois(0, [eu, endereco] { eu->navegar(endereco); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reload() override {
        registar("recarregar");
        AddRef();
        Ref<Vista> eu(this);
        const std::string endereco = fonte_;
        fio().depois(0, [eu, endereco] { eu->navegar(endereco); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) override {
        registar("script " + estreito(script));
        if (h != nullptr) {
            h->AddRef();
            Ref<ICoreWebView2ExecuteScriptCompletedHandler> tratador(h);
            fio().depois(0, [tratador] { tratador->Invoke(S_OK, L"null"); });
        }
        return S_OK;
    }

    // Raised by the controller's Close: the view is gone.
    void fechar() { fechada_ = true; }

  private:
    template <class H>
    HRESULT guardar(std::vector<Ref<H>>& lista, H* h, EventRegistrationToken* t) {
        if (h == nullptr) return E_INVALIDARG;
        h->AddRef();
        lista.emplace_back(h);
        if (t != nullptr) t->value = static_cast<__int64>(lista.size());
        return S_OK;
    }

    void navegar(const std::string& endereco) {
        if (fechada_) return;
        // Only the scripts registered when the navigation starts run in its document.
        const int scripts_na_partida = scripts_;
        for (auto& h : navegacao_) {
            auto* args = new ArgsNavegacao(endereco);
            h->Invoke(this, args);
            const bool cancelada = args->cancelada;
            args->Release();
            if (cancelada) {
                registar("navegacao cancelada " + endereco);
                return;
            }
        }
        fonte_ = endereco;
        const bool ponte = scripts_na_partida > 0;
        registar("documento " + endereco + " ponte=" + (ponte ? "sim" : "nao"));
        pedir("GET", endereco, {}, [this, ponte, endereco](std::optional<Resposta> r) {
            if (!r) return;
            registar("pagina " + endereco + " " + std::to_string(r->estado) + " " +
                     cabecalho(r->cabecalhos, "Content-Type"));
            registar("politica " + cabecalho(r->cabecalhos, "Content-Security-Policy"));
            // The assets the document names, on the same origin.
            std::vector<std::string> recursos;
            const std::regex ligacao(R"re((?:src|href)="\.?(/assets/[^"]+)")re");
            for (std::sregex_iterator i(r->corpo.begin(), r->corpo.end(), ligacao), fim; i != fim;
                 ++i) {
                recursos.push_back((*i)[1]);
            }
            const std::string origem = endereco.substr(0, endereco.find('/', 8));
            pedir_recursos(origem, recursos, 0, [this, ponte] {
                if (ponte) {
                    correr_guiao();
                } else {
                    registar("sem ponte: a pagina nao fala com o programa");
                }
            });
        });
    }

    void pedir_recursos(const std::string& origem, std::vector<std::string> recursos, std::size_t i,
                        std::function<void()> depois) {
        if (i >= recursos.size()) {
            depois();
            return;
        }
        const std::string caminho = recursos[i];
        pedir("GET", origem + caminho, {},
              [this, origem, recursos, i, depois, caminho](std::optional<Resposta> r) {
                  if (r) {
                      registar("recurso " + caminho + " " + std::to_string(r->estado) + " " +
                               cabecalho(r->cabecalhos, "Content-Type"));
                  }
                  pedir_recursos(origem, recursos, i + 1, depois);
              });
    }

    void correr_guiao() {
        if (fechada_) return;
        if (guiao_.passos.empty()) {
            registar("guiao acabado");
            return;
        }
        const Passo p = guiao_.passos.front();
        guiao_.passos.pop_front();
        auto seguinte = [this] { correr_guiao(); };
        if (p.verbo == "esperar") {
            fio().depois(static_cast<UINT>(std::stoul(p.nome)), seguinte);
        } else if (p.verbo == "falha") {
            const auto tipo = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::stoi(p.nome));
            registar("falha " + p.nome);
            for (auto& h : falhas_) {
                auto* args = new ArgsFalha(tipo);
                h->Invoke(this, args);
                args->Release();
            }
            fio().depois(200, seguinte);
        } else if (p.verbo == "comando" || p.verbo == "copia" || p.verbo == "enviar") {
            std::string corpo = p.resto;
            std::string nome = p.nome;
            if (p.verbo == "copia") {
                const std::string texto = escapes(p.nome);
                const std::string html = escapes(p.resto);
                corpo = "RQC1";
                auto por = [&corpo](std::uint32_t n) {
                    for (int k = 0; k < 4; ++k)
                        corpo.push_back(static_cast<char>((n >> (8 * k)) & 0xFF));
                };
                por(static_cast<std::uint32_t>(texto.size()));
                por(static_cast<std::uint32_t>(html.size()));
                corpo += texto + html;
                nome = "shell/area_transferencia/escrever";
            }
            const bool esperar = p.verbo != "enviar";
            pedir("POST", "http://ipc.localhost/" + nome, corpo,
                  [nome, seguinte, esperar](std::optional<Resposta> r) {
                      if (r) {
                          const std::string tipo = cabecalho(r->cabecalhos, "Content-Type");
                          const bool json =
                              tipo.rfind("application/json", 0) == 0 || r->estado != 200;
                          registar("resposta " + nome + " " + std::to_string(r->estado) + " " +
                                   tipo + " " +
                                   (json ? r->corpo
                                         : "bytes " + std::to_string(r->corpo.size()) + " " +
                                               legivel(r->corpo.substr(0, 64))));
                      }
                      if (esperar) seguinte();
                  });
            if (!esperar) fio().depois(0, seguinte);
        } else {
            registar("passo desconhecido " + p.verbo);
            seguinte();
        }
    }

    // One request through WebResourceRequested; `depois` gets the answer, or nothing when no
    // handler answered (a real engine would then go to the network).
    void pedir(const std::string& metodo, const std::string& uri, const std::string& corpo,
               std::function<void(std::optional<Resposta>)> depois) {
        bool filtrado = false;
        for (const auto& f : filtros_) filtrado = filtrado || uri.rfind(f, 0) == 0;
        if (!filtrado || pedidos_.empty()) {
            registar("sem resposta " + uri + " (sem filtro)");
            depois(std::nullopt);
            return;
        }
        auto* pedido = new PedidoWeb(metodo, uri, corpo);
        auto estado = std::make_shared<ArgsPedido*>(nullptr);
        auto feito = std::make_shared<bool>(false);
        auto acabar = [estado, feito, uri, depois] {
            if (*feito) return;
            *feito = true;
            ArgsPedido* args = *estado;
            if (!args->resposta_) {
                registar("sem resposta " + uri);
                depois(std::nullopt);
            } else {
                args->resposta_->ler([depois](Resposta r) { depois(std::move(r)); });
            }
            args->Release();
        };
        auto* args = new ArgsPedido(Ref<PedidoWeb>(pedido), acabar);
        *estado = args;
        for (auto& h : pedidos_) h->Invoke(this, args);
        if (!args->adiado_) acabar();
    }

    Ambiente* ambiente_;
    Guiao guiao_;
    std::string fonte_;
    int scripts_ = 0;
    bool fechada_ = false;
    std::vector<Ref<ICoreWebView2NavigationStartingEventHandler>> navegacao_;
    std::vector<Ref<ICoreWebView2ProcessFailedEventHandler>> falhas_;
    std::vector<Ref<ICoreWebView2WebResourceRequestedEventHandler>> pedidos_;
    std::vector<std::string> filtros_;
};

class Controlador final
    : public Objeto<Esqueleto_ICoreWebView2Controller, ICoreWebView2Controller> {
  public:
    explicit Controlador(Vista* vista) : Objeto(IID_ICoreWebView2Controller), vista_(vista) {}
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** v) override {
        vista_->AddRef();
        *v = vista_.p;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        registar("fechar controlador");
        vista_->fechar();
        return S_OK;
    }

  private:
    Ref<Vista> vista_;
};

class Ambiente final : public Objeto<Esqueleto_ICoreWebView2Environment, ICoreWebView2Environment> {
  public:
    Ambiente() : Objeto(IID_ICoreWebView2Environment) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND /*pai*/, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) override {
        if (h == nullptr) return E_INVALIDARG;
        h->AddRef();
        Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> tratador(h);
        AddRef();
        Ref<Ambiente> eu(this);
        fio().depois(20, [eu, tratador] {
            registar("controlador criado");
            // The script is played once: a view made again after a failure gets what is left
            // of it (the registration delay stays).
            static Guiao guiao = ler_guiao();
            Guiao deste = guiao;
            guiao.passos.clear();
            auto* controlador = new Controlador(new Vista(eu.p, std::move(deste)));
            tratador->Invoke(S_OK, controlador);
            controlador->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* conteudo, int estado, LPCWSTR /*razao*/, LPCWSTR cabecalhos,
                              ICoreWebView2WebResourceResponse** r) override {
        std::string c = estreito(cabecalhos);
        *r = new RespostaWeb(conteudo, estado, c);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* v) override {
        *v = texto_com("120.0.0.0 (duplo)");
        return S_OK;
    }
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR /*pasta_navegador*/, PCWSTR pasta_dados, ICoreWebView2EnvironmentOptions* /*opcoes*/,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
    if (h == nullptr) return E_INVALIDARG;
    registar("ambiente " + std::to_string(++ambientes) + " dados=" + estreito(pasta_dados));
    static const bool desviado = [] {
        const std::string lento = ler_guiao().lento;
        if (!lento.empty()) desviar_leituras(lento);
        return true;
    }();
    (void)desviado;
    h->AddRef();
    Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> tratador(h);
    // RAVOQT_DUPLO_FALHA_AMBIENTE: the failure code the creation completes with, as the engine
    // reports a runtime it cannot use or a data folder that other processes hold.
    const std::string falha = variavel("RAVOQT_DUPLO_FALHA_AMBIENTE");
    if (!falha.empty()) {
        const auto codigo = static_cast<HRESULT>(std::stoul(falha, nullptr, 16));
        fio().depois(20, [tratador, codigo] { tratador->Invoke(codigo, nullptr); });
        return S_OK;
    }
    fio().depois(20, [tratador] {
        auto* ambiente = new Ambiente();
        tratador->Invoke(S_OK, ambiente);
        ambiente->Release();
    });
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* v) {
    *v = texto_com("120.0.0.0 (duplo)");
    return S_OK;
}
