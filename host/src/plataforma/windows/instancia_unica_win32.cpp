#include "plataforma/windows/instancia_unica_win32.hpp"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "plataforma/windows/win32.hpp"

namespace ravoqt::win32 {

namespace {

constexpr std::string_view magia = "ravoQT\1";
// WM_COPYDATA's dwData for a hand-over, and the answer that says it was taken.
constexpr ULONG_PTR tipo_pedido = 0x52515431;  // "RQT1"
constexpr LRESULT resposta_aceite = 0x5251;
// A payload larger than this is not ours (a command line is at most 32 767 characters).
constexpr std::size_t maximo_pedido = 4U << 20U;
// How long a later start keeps looking for the running instance's window (it may still be
// starting) and how long it waits for one answer.
constexpr std::chrono::seconds limite_procura{10};
constexpr UINT limite_resposta_ms = 10000;
constexpr std::chrono::milliseconds pausa_procura{50};

void por_u32(std::string& destino, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) destino.push_back(static_cast<char>((n >> (8 * i)) & 0xFFU));
}

void por_texto(std::string& destino, std::string_view texto) {
    por_u32(destino, static_cast<std::uint32_t>(texto.size()));
    destino.append(texto);
}

bool tirar_u32(std::string_view& resto, std::uint32_t& n) {
    if (resto.size() < 4) return false;
    n = 0;
    for (int i = 0; i < 4; ++i) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(resto[i])) << (8 * i);
    }
    resto.remove_prefix(4);
    return true;
}

bool tirar_texto(std::string_view& resto, std::string& texto) {
    std::uint32_t n = 0;
    if (!tirar_u32(resto, n) || resto.size() < n) return false;
    texto.assign(resto.substr(0, n));
    resto.remove_prefix(n);
    return true;
}

// The user a token belongs to, as its SID bytes.
std::vector<unsigned char> utilizador_do_token(HANDLE token) {
    DWORD tamanho = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &tamanho);
    if (tamanho == 0) return {};
    std::vector<unsigned char> memoria(tamanho);
    if (GetTokenInformation(token, TokenUser, memoria.data(), tamanho, &tamanho) == 0) return {};
    const auto* utilizador = reinterpret_cast<const TOKEN_USER*>(memoria.data());
    const DWORD n = GetLengthSid(utilizador->User.Sid);
    const auto* sid = static_cast<const unsigned char*>(utilizador->User.Sid);
    return {sid, sid + n};
}

std::vector<unsigned char> utilizador_do_processo(HANDLE processo) {
    HANDLE token = nullptr;
    if (OpenProcessToken(processo, TOKEN_QUERY, &token) == 0) return {};
    const Pega pega(token);
    return utilizador_do_token(token);
}

// Whether the window's process runs as the same user as this one.
bool do_mesmo_utilizador(HWND janela, DWORD& pid) {
    pid = 0;
    GetWindowThreadProcessId(janela, &pid);
    if (pid == 0) return false;
    const Pega processo(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!processo.valida()) return false;
    const auto dele = utilizador_do_processo(processo.get());
    const auto meu = utilizador_do_processo(GetCurrentProcess());
    return !meu.empty() && dele == meu;
}

// The mandatory integrity level of a process's token (SECURITY_MANDATORY_*_RID); 0 if unknown.
DWORD nivel_de_integridade(HANDLE processo) {
    HANDLE token = nullptr;
    if (OpenProcessToken(processo, TOKEN_QUERY, &token) == 0) return 0;
    const Pega pega(token);
    DWORD tamanho = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &tamanho);
    if (tamanho == 0) return 0;
    std::vector<unsigned char> memoria(tamanho);
    if (GetTokenInformation(token, TokenIntegrityLevel, memoria.data(), tamanho, &tamanho) == 0) {
        return 0;
    }
    const auto* rotulo = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(memoria.data());
    PSID sid = rotulo->Label.Sid;
    if (sid == nullptr || IsValidSid(sid) == 0 || *GetSidSubAuthorityCount(sid) == 0) return 0;
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1U);
}

}  // namespace

std::string codificar_pedido(const PedidoArranque& pedido) {
    std::string bytes(magia);
    por_texto(bytes, pedido.pasta_de_trabalho);
    por_u32(bytes, static_cast<std::uint32_t>(pedido.argumentos.size()));
    for (const auto& argumento : pedido.argumentos) por_texto(bytes, argumento);
    return bytes;
}

std::optional<PedidoArranque> descodificar_pedido(std::string_view bytes) {
    if (!bytes.starts_with(magia)) return std::nullopt;
    bytes.remove_prefix(magia.size());
    PedidoArranque pedido;
    std::uint32_t quantos = 0;
    if (!tirar_texto(bytes, pedido.pasta_de_trabalho) || !tirar_u32(bytes, quantos)) {
        return std::nullopt;
    }
    // Every argument takes at least its four-byte length: a larger count is a lie.
    if (quantos > bytes.size() / 4) return std::nullopt;
    pedido.argumentos.resize(quantos);
    for (auto& argumento : pedido.argumentos) {
        if (!tirar_texto(bytes, argumento)) return std::nullopt;
    }
    if (!bytes.empty()) return std::nullopt;
    return pedido;
}

std::wstring sid_do_utilizador() {
    const auto sid = utilizador_do_processo(GetCurrentProcess());
    if (sid.empty()) return {};
    wchar_t* texto = nullptr;
    // ConvertSidToStringSidW takes a non-const SID.
    std::vector<unsigned char> copia = sid;
    if (ConvertSidToStringSidW(static_cast<PSID>(copia.data()), &texto) == 0) return {};
    std::wstring resultado(texto);
    LocalFree(texto);
    return resultado;
}

bool acima_do_ambiente(DWORD nosso, DWORD do_ambiente) {
    return nosso != 0 && do_ambiente != 0 && nosso > do_ambiente;
}

bool elevado_acima_do_ambiente() {
    DWORD pid = 0;
    if (HWND ambiente = GetShellWindow(); ambiente != nullptr) {
        GetWindowThreadProcessId(ambiente, &pid);
    }
    if (pid == 0) return false;
    const Pega processo(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!processo.valida()) return false;
    return acima_do_ambiente(nivel_de_integridade(GetCurrentProcess()),
                             nivel_de_integridade(processo.get()));
}

InstanciaUnicaWin32::InstanciaUnicaWin32(std::wstring nome) {
    const std::wstring sid = sid_do_utilizador();
    // "Local\" is the session's own namespace: one instance per user and per session.
    nome_mutex_ = L"Local\\" + nome + L".Instancia." + sid;
    classe_ = nome + L".Instancia." + sid;
}

InstanciaUnicaWin32::~InstanciaUnicaWin32() = default;

bool InstanciaUnicaWin32::tomar(const std::vector<std::string>& argumentos,
                                const std::string& pasta_de_trabalho,
                                AoSegundoArranque ao_segundo) {
    const std::string payload = codificar_pedido({argumentos, pasta_de_trabalho});
    const auto fim = std::chrono::steady_clock::now() + limite_procura;
    for (;;) {
        Pega mutex(CreateMutexW(nullptr, FALSE, nome_mutex_.c_str()));
        const DWORD codigo = GetLastError();
        if (!mutex.valida()) {
            // ERROR_ACCESS_DENIED: the name exists but is not ours to open; a running instance
            // of another session cannot hold it, so this is someone else's object.
            erro_ = "mutex da instância única: " + texto_do_erro(codigo);
            return false;
        }
        if (codigo != ERROR_ALREADY_EXISTS) {
            mutex_ = std::move(mutex);
            ao_segundo_ = std::move(ao_segundo);
            janela_ = std::make_unique<JanelaOculta>(
                classe_, JanelaOculta::Tipo::topo,
                [this](UINT m, WPARAM w, LPARAM l) { return tratar(m, w, l); });
            return true;
        }
        mutex = Pega();
        if (HWND alvo = FindWindowW(classe_.c_str(), nullptr); alvo != nullptr) {
            if (entregar(alvo, payload)) return false;
        }
        if (std::chrono::steady_clock::now() >= fim) {
            erro_ = "o ravoQT em execução não aceitou o arranque";
            return false;
        }
        std::this_thread::sleep_for(pausa_procura);
    }
}

bool InstanciaUnicaWin32::entregar(HWND alvo, const std::string& payload) {
    DWORD pid = 0;
    if (!do_mesmo_utilizador(alvo, pid)) return false;
    // This start was launched by the user and may pass its right to the foreground on.
    AllowSetForegroundWindow(pid);
    COPYDATASTRUCT dados{};
    dados.dwData = tipo_pedido;
    dados.cbData = static_cast<DWORD>(payload.size());
    dados.lpData = const_cast<char*>(payload.data());
    DWORD_PTR resposta = 0;
    const LRESULT enviado =
        SendMessageTimeoutW(alvo, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&dados),
                            SMTO_ABORTIFHUNG, limite_resposta_ms, &resposta);
    return enviado != 0 && static_cast<LRESULT>(resposta) == resposta_aceite;
}

std::optional<LRESULT> InstanciaUnicaWin32::tratar(UINT mensagem, WPARAM /*w*/, LPARAM l) {
    if (mensagem != WM_COPYDATA) return std::nullopt;
    const auto* dados = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (dados == nullptr || dados->dwData != tipo_pedido || dados->cbData > maximo_pedido ||
        (dados->cbData > 0 && dados->lpData == nullptr)) {
        return FALSE;
    }
    auto pedido = descodificar_pedido(
        std::string_view(static_cast<const char*>(dados->lpData), dados->cbData));
    if (!pedido) return FALSE;
    // The data is copied: release the later start now, then act on it.
    if (InSendMessage() != 0) ReplyMessage(resposta_aceite);
    if (ao_segundo_)
        ao_segundo_(std::move(pedido->argumentos), std::move(pedido->pasta_de_trabalho));
    return resposta_aceite;
}

}  // namespace ravoqt::win32
