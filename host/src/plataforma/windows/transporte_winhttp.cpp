/*
 * Fetches an https address over WinHTTP into a string or a newly created file. Both public methods
 * build one Transferencia, which checks and splits the address, sends a GET, follows redirects
 * itself and passes the body in chunks to a callback that stores it. A single deadline, fixed when
 * the transfer is built, covers the redirects and the body. Before blocking, the code asks
 * proxima_espera for the bound of the wait; that call also records which limit set it, and
 * falha_no_prazo reads this record to name the failure.
 */
#include "plataforma/windows/transporte_winhttp.hpp"

// clang-format off
#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "definicoes.hpp"
#include "documento_atualizacao.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

namespace {

using Relogio = std::chrono::steady_clock;

// Redirects followed before giving up: a loop, or a server that never answers with the body.
constexpr int maximo_redirecionamentos = 8;
// The most one read takes, 65536 bytes, and so the most the receiving callback gets in one call.
constexpr DWORD tamanho_bloco = 64 * 1024;

// Sole owner of a WinHTTP handle. These need WinHttpCloseHandle, not the CloseHandle that Pega
// uses, and null is their one "no handle" value.
class Internet {
  public:
    Internet() = default;
    explicit Internet(HINTERNET h) : h_(h) {}
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    Internet(Internet&& outra) noexcept : h_(std::exchange(outra.h_, nullptr)) {}
    Internet& operator=(Internet&& outra) noexcept {
        // The old handle moves into `outra` and closes when that object dies. Assigning from a
        // temporary therefore closes it at the end of the statement.
        std::swap(h_, outra.h_);
        return *this;
    }
    ~Internet() {
        if (h_ != nullptr) WinHttpCloseHandle(h_);
    }
    [[nodiscard]] HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    HINTERNET h_ = nullptr;
};

// WinHTTP's messages are not in the system's message table that texto_do_erro searches, so the
// common codes get their words here. A timeout, code 12002, becomes "o prazo esgotou-se (erro do
// WinHTTP 12002)"; codes not listed fall back to the system's description.
std::string texto_winhttp(DWORD codigo) {
    std::string texto;
    switch (codigo) {
        case ERROR_WINHTTP_TIMEOUT:
            texto = "o prazo esgotou-se";
            break;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            texto = "o nome do servidor não foi resolvido";
            break;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            texto = "não foi possível ligar";
            break;
        case ERROR_WINHTTP_CONNECTION_ERROR:
            texto = "a ligação foi interrompida ou fechada";
            break;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            texto = "o certificado do servidor ou a ligação TLS foi recusada";
            break;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            texto = "a resposta do servidor não é HTTP válido";
            break;
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            texto = "o endereço não é válido";
            break;
        default:
            return texto_do_erro(codigo);
    }
    return texto + " (erro do WinHTTP " + std::to_string(codigo) + ")";
}

// Call it right after the failed WinHTTP call, since it reads the thread's last error.
Falha falha_winhttp(std::string_view passo) {
    return Falha{std::string(passo) + ": " + texto_winhttp(GetLastError())};
}

// The parts of an https: address that WinHTTP needs.
struct Endereco {
    std::wstring completo;
    std::wstring anfitriao;
    INTERNET_PORT porta = 0;
    std::wstring caminho;  // path and query
};

// Splits and checks an address in one place, used for the first address and for redirect targets
// alike. Anything but https, credentials in the address or a missing host is a failure, so an
// Endereco returned from here can go straight to pedir.
Resultado<Endereco> decompor(const std::wstring& texto) {
    URL_COMPONENTS partes{};
    partes.dwStructSize = sizeof partes;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into `texto` instead of
    // copying. The parts are therefore not null-terminated and are valid only while `texto` lives,
    // which is why they are copied out by length below.
    partes.dwSchemeLength = static_cast<DWORD>(-1);
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUserNameLength = static_cast<DWORD>(-1);
    partes.dwPasswordLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    const std::string legivel = estreito(texto);
    if (texto.empty() || WinHttpCrackUrl(texto.c_str(), 0, 0, &partes) == FALSE) {
        return Falha{"não é um endereço válido: " + legivel};
    }
    // Compared on the scheme itself too: WinHTTP maps unknown schemes to http.
    const std::wstring esquema(partes.lpszScheme, partes.dwSchemeLength);
    // TRUE makes the comparison ignore case, so "HTTPS" passes as well.
    if (partes.nScheme != INTERNET_SCHEME_HTTPS ||
        CompareStringOrdinal(esquema.c_str(), -1, L"https", -1, TRUE) != CSTR_EQUAL) {
        return Falha{"só se obtêm endereços https: " + legivel};
    }
    if (partes.dwUserNameLength > 0 || partes.dwPasswordLength > 0) {
        // This message leaves the address out, so the password does not travel in the failure's
        // text.
        return Falha{"um endereço com credenciais não se obtém"};
    }
    if (partes.dwHostNameLength == 0) return Falha{"sem servidor no endereço: " + legivel};
    Endereco e;
    e.completo = texto;
    e.anfitriao.assign(partes.lpszHostName, partes.dwHostNameLength);
    e.porta = partes.nPort;
    e.caminho.assign(partes.lpszUrlPath, partes.dwUrlPathLength);
    // The extra part begins with its own "?", so plain joining is enough: "/a" and "?v=2" give
    // "/a?v=2".
    if (partes.dwExtraInfoLength > 0)
        e.caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    // An address that stops at the host still needs a path in the request line.
    if (e.caminho.empty()) e.caminho = L"/";
    return e;
}

// Reads one response header as text. The first call has no buffer and is expected to fail with the
// size needed; any other outcome, a missing header included, gives nullopt.
std::optional<std::wstring> cabecalho(HINTERNET pedido, DWORD qual) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &bytes, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
    // On success `bytes` comes back without the final null. For the value "12" the first call asks
    // for 6 bytes, the buffer holds 4 characters (8 bytes), and the second call reports 4 bytes,
    // so the string ends at 2 characters.
    std::wstring valor(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(valor.size() * sizeof(wchar_t));
    if (WinHttpQueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, valor.data(), &bytes,
                            WINHTTP_NO_HEADER_INDEX) == FALSE) {
        return std::nullopt;
    }
    valor.resize(bytes / sizeof(wchar_t));
    return valor;
}

// A redirect's target, relative ones resolved against the address that answered.
Resultado<std::wstring> resolver(const std::wstring& base, const std::wstring& alvo) {
    // Room for 4096 characters with the final null. UrlCombineW fails on a longer result, which
    // ends the transfer rather than using a cut address. On success `n` is the length without the
    // null.
    std::wstring resultado(4096, L'\0');
    auto n = static_cast<DWORD>(resultado.size());
    if (FAILED(UrlCombineW(base.c_str(), alvo.c_str(), resultado.data(), &n, URL_ESCAPE_UNSAFE))) {
        return Falha{"um redirecionamento para um endereço que não se lê: " + estreito(alvo)};
    }
    resultado.resize(n);
    return resultado;
}

// One transfer: the body goes to `receber` chunk by chunk, after `ao_comecar` has had the length.
class Transferencia {
  public:
    // The clock starts here, not at the first request. `prazo_` is computed from `inicio_`, so
    // `inicio_` must stay declared before it: members are initialised in declaration order.
    Transferencia(const LimitesTransferencia& limites,
                  std::function<void(std::optional<std::uint64_t>)> ao_comecar,
                  std::function<Resultado<>(const char*, std::size_t)> receber)
        : limites_(limites),
          inicio_(Relogio::now()),
          prazo_(inicio_ + std::chrono::seconds(limites.segundos_total)),
          ao_comecar_(std::move(ao_comecar)),
          receber_(std::move(receber)) {}

    // Runs the whole transfer: checks, session, then one request per hop until a response is
    // final. Success means the body was read to its end and each chunk was accepted by `receber_`.
    Resultado<> correr(const std::string& endereco) {
        if (limites_.segundos_total == 0 || limites_.segundos_parado == 0) {
            return Falha{"uma transferência precisa dos dois limites de tempo"};
        }
        // The rule the update document's addresses follow, as the curl transport applies it.
        if (!endereco_https(endereco)) return Falha{"só se obtêm endereços https: " + endereco};
        Resultado<Endereco> atual = decompor(largo(endereco));
        if (!atual) return atual.falha();

        const std::wstring agente =
            largo(std::string(nome_produto) + "/" + std::string(versao_produto()));
        // The system's proxy settings when the system has that (Windows 8.1 on), else WinHTTP's.
        sessao_ = Internet(WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!sessao_) {
            sessao_ = Internet(WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        }
        if (!sessao_) return falha_winhttp("WinHttpOpen");
        DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;  // where the system has it; HTTP/1.1 otherwise
        // The result is ignored on purpose: a system that does not know the option keeps HTTP/1.1
        // and the transfer still works.
        WinHttpSetOption(sessao_.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);

        // One turn per response. `salto` counts the redirects already followed, so turns 0 to 7
        // may follow one and a redirect at turn 8 fails: nine requests at most.
        for (int salto = 0;; ++salto) {
            auto resposta = pedir(atual.valor());
            if (!resposta) return resposta.falha();
            const DWORD estado = resposta.valor();
            // The request is a GET without a body, so these five codes can be handled alike: ask
            // again at the new place.
            if (estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308) {
                if (salto >= maximo_redirecionamentos) return Falha{"redirecionamentos demais"};
                const auto alvo = cabecalho(pedido_.get(), WINHTTP_QUERY_LOCATION);
                if (!alvo || alvo->empty()) return Falha{"um redirecionamento sem Location"};
                // Resolved against the current hop, not the first address, so a relative Location
                // after a change of host stays on the new host.
                auto novo = resolver(atual.valor().completo, *alvo);
                if (!novo) return novo.falha();
                // The target passes the same checks as the first address, which stops a redirect
                // from leading to plain http.
                atual = decompor(novo.valor());
                if (!atual) return Falha{"redirecionamento recusado: " + atual.falha().texto};
                continue;
            }
            if (estado == 407) {
                // The system's proxy wants a login the program has none of: say so in the log,
                // where a bare status would read like the update server's own refusal.
                return Falha{
                    "o proxy pede uma autenticação (HTTP 407 Proxy Authentication "
                    "Required) para " +
                    estreito(atual.valor().completo) +
                    ": as atualizações precisam de um proxy que deixe passar sem ela"};
            }
            // Other success codes fail too: a 204 or a 206 would not bring the whole body.
            if (estado != 200) {
                return Falha{"o servidor respondeu HTTP " + std::to_string(estado) + " para " +
                             estreito(atual.valor().completo)};
            }
            return ler_corpo();
        }
    }

  private:
    // Sends the request and waits for the response's headers; the status code.
    Resultado<DWORD> pedir(const Endereco& endereco) {
        // Closes the previous hop's request before its connection handle is replaced just below.
        pedido_ = Internet();
        ligacao_ =
            Internet(WinHttpConnect(sessao_.get(), endereco.anfitriao.c_str(), endereco.porta, 0));
        if (!ligacao_) return falha_winhttp("WinHttpConnect");
        pedido_ = Internet(WinHttpOpenRequest(
            ligacao_.get(), L"GET", endereco.caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
        if (!pedido_) return falha_winhttp("WinHttpOpenRequest");
        // Redirects come back to `correr`, which checks where they lead. Without a way to stop
        // WinHTTP following them itself there is no transfer.
        DWORD sem_redirecionar = WINHTTP_DISABLE_REDIRECTS;
        // Two ways to the same end: if the feature flag cannot be set, the redirect policy is
        // tried, and the request goes out only when one of them took effect.
        if (WinHttpSetOption(pedido_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &sem_redirecionar,
                             sizeof sem_redirecionar) == FALSE) {
            DWORD nunca = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
            if (WinHttpSetOption(pedido_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &nunca,
                                 sizeof nunca) == FALSE) {
                return falha_winhttp("desligar os redirecionamentos do WinHTTP");
            }
        }
        const auto espera = static_cast<int>(proxima_espera());
        // The same bound applies separately to resolving the name, connecting, sending and
        // receiving. Together those phases can outlast the deadline, hence the clock check after
        // the response arrives.
        if (WinHttpSetTimeouts(pedido_.get(), espera, espera, espera, espera) == FALSE) {
            return falha_winhttp("WinHttpSetTimeouts");
        }
        if (WinHttpSendRequest(pedido_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                               WINHTTP_NO_REQUEST_DATA, 0, 0, 0) == FALSE) {
            return falha_no_prazo("envio do pedido");
        }
        if (WinHttpReceiveResponse(pedido_.get(), nullptr) == FALSE) {
            return falha_no_prazo("espera pela resposta");
        }
        if (passou_prazo()) return falha_prazo();
        DWORD estado = 0;
        DWORD tamanho = sizeof estado;
        // With the NUMBER flag WinHTTP writes the status as a DWORD, so no text has to be parsed.
        if (WinHttpQueryHeaders(pedido_.get(),
                                WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &estado, &tamanho,
                                WINHTTP_NO_HEADER_INDEX) == FALSE) {
            return falha_winhttp("leitura do estado");
        }
        return estado;
    }

    // Reads the body of the response that pedir left in `pedido_`. Without a Content-Length
    // `total` stays empty: the size limit is then enforced by counting, and the final length
    // comparison is skipped.
    Resultado<> ler_corpo() {
        std::optional<std::uint64_t> total;
        if (const auto texto = cabecalho(pedido_.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
            const std::string numero = estreito(*texto);
            std::uint64_t valor = 0;
            const auto [fim, erro] =
                std::from_chars(numero.data(), numero.data() + numero.size(), valor);
            // from_chars stops at the first character that is not a digit, so the end is checked
            // too: "12x" is refused instead of being read as 12. A number too large for 64 bits
            // fails through `erro`.
            if (erro != std::errc() || fim != numero.data() + numero.size()) {
                return Falha{"o servidor mandou um Content-Length que não é um número"};
            }
            total = valor;
        }
        if (total && *total > limites_.bytes) {
            return Falha{"o corpo (" + std::to_string(*total) + " bytes) é maior do que " +
                         std::to_string(limites_.bytes) + " bytes"};
        }
        // Called once, after redirects and the declared size have been dealt with, and before the
        // first chunk.
        if (ao_comecar_) ao_comecar_(total);

        std::vector<char> bloco(tamanho_bloco);
        std::uint64_t recebidos = 0;
        for (;;) {
            // Each wait for more data is bounded by the stall limit and what is left of the total.
            DWORD espera = proxima_espera();
            // Set again before each chunk because the time left shrinks; the bound given in pedir
            // dates from before the response.
            WinHttpSetOption(pedido_.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &espera, sizeof espera);
            DWORD disponiveis = 0;
            if (WinHttpQueryDataAvailable(pedido_.get(), &disponiveis) == FALSE) {
                return falha_no_prazo("receção do corpo");
            }
            // Zero means the response has ended, not that data is late; a late server shows up as
            // a timeout above.
            if (disponiveis == 0) break;
            DWORD lidos = 0;
            // Whatever does not fit waits for the next turn: with 100000 bytes available, 65536
            // are read now and the rest later.
            if (WinHttpReadData(pedido_.get(), bloco.data(), std::min(disponiveis, tamanho_bloco),
                                &lidos) == FALSE) {
                return falha_no_prazo("receção do corpo");
            }
            if (lidos == 0) break;
            recebidos += lidos;
            // Checked before the chunk is handed over, so the receiver gets no more than
            // `limites_.bytes` in all, even when the server declared no length.
            if (recebidos > limites_.bytes) {
                return Falha{"o corpo é maior do que " + std::to_string(limites_.bytes) + " bytes"};
            }
            // A failure from the receiver, such as a full disk, ends the transfer with its own
            // message.
            if (auto feito = receber_(bloco.data(), lidos); !feito) return feito;
            if (passou_prazo()) return falha_prazo();
            // Catches a server that keeps sending small pieces: the stall limit would not stop it,
            // as each wait is short. The time and the bytes are those of the whole transfer so
            // far.
            if (auto lento = ritmo_insuficiente(limites_, Relogio::now() - inicio_, recebidos)) {
                return Falha{*lento};
            }
        }
        // A connection that closes early can look like a normal end, so the count must match the
        // declared length exactly.
        if (total && recebidos != *total) {
            return Falha{"a ligação acabou depois de " + std::to_string(recebidos) + " de " +
                         std::to_string(*total) + " bytes"};
        }
        return {};
    }

    // The next wait's bound, set on the request; remembered for the failure it may end in.
    DWORD proxima_espera() {
        const auto espera = espera_transferencia(prazo_ - Relogio::now(), parado_ms());
        espera_pelo_prazo_ = espera.pelo_prazo;
        return static_cast<DWORD>(espera.ms);
    }
    [[nodiscard]] int parado_ms() const {
        // The multiplication is done in 64 bits and capped at the largest int before the cast, so
        // a huge limit becomes a very long wait and not a negative one. A limit of 30 s gives
        // 30000.
        return static_cast<int>(
            std::min<std::uint64_t>(limites_.segundos_parado * 1000ULL, 0x7fffffffULL));
    }
    [[nodiscard]] bool passou_prazo() const { return Relogio::now() >= prazo_; }
    [[nodiscard]] Falha falha_prazo() const {
        return Falha{"a transferência levou mais de " + std::to_string(limites_.segundos_total) +
                     " s"};
    }
    // A failed wait: past the whole transfer's deadline it is that, and so is a timeout of a wait
    // the deadline bounded; another timeout is the stall limit; anything else is WinHTTP's own
    // error.
    [[nodiscard]] Falha falha_no_prazo(std::string_view passo) const {
        // Read first, before another call on this thread can replace the last error.
        const DWORD erro = GetLastError();
        if (passou_prazo()) return falha_prazo();
        // Wine reports the socket's own timeout (WSAETIMEDOUT) where Windows says WinHTTP's.
        if (erro == ERROR_WINHTTP_TIMEOUT || erro == WSAETIMEDOUT) {
            if (espera_pelo_prazo_) return falha_prazo();
            return Falha{std::string(passo) + ": nada chegou durante " +
                         std::to_string(limites_.segundos_parado) + " s"};
        }
        return Falha{std::string(passo) + ": " + texto_winhttp(erro)};
    }

    LimitesTransferencia limites_;
    Relogio::time_point inicio_;
    Relogio::time_point prazo_;
    // Whether the deadline, and not the stall limit, bounded the wait most recently set.
    bool espera_pelo_prazo_ = false;
    std::function<void(std::optional<std::uint64_t>)> ao_comecar_;
    std::function<Resultado<>(const char*, std::size_t)> receber_;
    // Kept in this order so that destruction, which runs backwards, closes the request, then the
    // connection, then the session.
    Internet sessao_;
    Internet ligacao_;
    Internet pedido_;
};

}  // namespace

// Picks the shorter of the two bounds; on a tie the stall limit is named. With 2.3 ms left and a
// 30000 ms stall limit the wait is 3 ms, bounded by the deadline. A deadline already passed gives
// a zero or negative rest, raised to 1.
EsperaTransferencia espera_transferencia(std::chrono::steady_clock::duration resta, int parado_ms) {
    const auto ate_ao_prazo = std::chrono::ceil<std::chrono::milliseconds>(resta).count();
    if (ate_ao_prazo < parado_ms) {
        return {.ms = static_cast<int>(std::clamp<long long>(ate_ao_prazo, 1, 0x7fffffff)),
                .pelo_prazo = true};
    }
    return {.ms = std::max(parado_ms, 1), .pelo_prazo = false};
}

// Collects the body in memory, with `limites.bytes` as its ceiling. A failed transfer returns the
// failure and drops what had arrived.
Resultado<std::string> TransporteWinHttp::obter(const std::string& endereco,
                                                const LimitesTransferencia& limites) {
    std::string corpo;
    Transferencia transferencia(limites, nullptr, [&corpo](const char* dados, std::size_t n) {
        corpo.append(dados, n);
        return Resultado<>();
    });
    if (auto feito = transferencia.correr(endereco); !feito) return feito.falha();
    return corpo;
}

// Writes chunks to disk as they arrive, so the body is not held in memory. The callback borrows
// `ficheiro` and the path by reference, which holds because the transfer runs to its end inside
// this method.
Resultado<> TransporteWinHttp::descarregar(const std::string& endereco,
                                           const std::filesystem::path& destino,
                                           const LimitesTransferencia& limites,
                                           const ObservadorDescarga& observador) {
    const std::wstring caminho = destino.wstring();
    // A new file, never an existing one: whatever is already there is not ours to overwrite or
    // remove. Nobody else may open it while it is being written.
    Pega ficheiro(CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ficheiro.valida()) {
        return Falha{"não foi possível criar " + estreito(caminho) + ": " + ultima_falha().texto};
    }
    Transferencia transferencia(
        limites, observador.ao_comecar, [&](const char* dados, std::size_t n) -> Resultado<> {
            DWORD escritos = 0;
            // A chunk is at most 65536 bytes, so the cast to DWORD loses nothing. A short write
            // counts as a failure.
            if (WriteFile(ficheiro.get(), dados, static_cast<DWORD>(n), &escritos, nullptr) ==
                    FALSE ||
                escritos != n) {
                return Falha{"escrita de " + estreito(caminho) + ": " + ultima_falha().texto};
            }
            // Receives the size of this chunk, not a running total, and only after it has been
            // written.
            if (observador.ao_progresso) observador.ao_progresso(n);
            return {};
        });
    Resultado<> feito = transferencia.correr(endereco);
    // Flushed before success is reported, so a write error that surfaces late still fails the
    // download and removes the file.
    if (feito && FlushFileBuffers(ficheiro.get()) == FALSE) {
        feito = Falha{"escrita de " + estreito(caminho) + ": " + ultima_falha().texto};
    }
    // The handle must be closed before the deletion: the file was opened without sharing, so
    // DeleteFileW would be refused while it is open.
    ficheiro = Pega();
    if (!feito) DeleteFileW(caminho.c_str());
    return feito;
}

}  // namespace ravoqt::win32
