#include "plataforma/linux/transporte_curl.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

#include "documento_atualizacao.hpp"
#include "ravoqt_ganchos.hpp"

namespace ravoqt {

namespace {

namespace fs = std::filesystem;

// libcurl, opened the first time a transfer needs it rather than linked: linked, it and the
// libraries it brings (TLS, HTTP/2, SSH, LDAP, Kerberos) cost every start about 10 ms of loading
// and symbol binding before main, for a check the page asks for later, on a worker.
struct Curl {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
};

template <typename F>
bool ligar(void* biblioteca, const char* nome, F& funcao) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym yields an object pointer
    funcao = reinterpret_cast<F>(dlsym(biblioteca, nome));
    return funcao != nullptr;
}

// The library, opened and initialised once for the process; nothing (and the reason in `erro`)
// when it cannot be.
const Curl* curl_aberta(std::string& erro) {
    static std::string falha;
    static const Curl* const aberta = []() -> const Curl* {
        void* biblioteca = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (biblioteca == nullptr) {
            const char* motivo =
                dlerror();  // NOLINT(concurrency-mt-unsafe): once, under the static's lock
            falha = std::string("a libcurl não abriu: ") + (motivo != nullptr ? motivo : "?");
            return nullptr;
        }
        static Curl curl;
        if (!ligar(biblioteca, "curl_global_init", curl.global_init) ||
            !ligar(biblioteca, "curl_easy_init", curl.easy_init) ||
            !ligar(biblioteca, "curl_easy_setopt", curl.easy_setopt) ||
            !ligar(biblioteca, "curl_easy_getinfo", curl.easy_getinfo) ||
            !ligar(biblioteca, "curl_easy_perform", curl.easy_perform) ||
            !ligar(biblioteca, "curl_easy_cleanup", curl.easy_cleanup) ||
            !ligar(biblioteca, "curl_easy_strerror", curl.easy_strerror)) {
            falha = "a libcurl instalada não tem as funções esperadas";
            return nullptr;
        }
        curl.global_init(CURL_GLOBAL_DEFAULT);
        return &curl;
    }();
    if (aberta == nullptr) erro = falha;
    return aberta;
}

// Where the body of one transfer goes, and what it has seen so far.
struct Receptor {
    const Curl* api = nullptr;
    CURL* curl = nullptr;
    std::uint64_t maximo = 0;  // 0: unbounded
    std::uint64_t recebidos = 0;
    bool comecou = false;
    std::optional<std::string> erro;  // why the transfer was cut by us
    // Writes one chunk; false on failure (with `erro` set).
    std::function<bool(const char*, std::size_t)> escrever;
    const ObservadorDescarga* observador = nullptr;
};

long estado_http(const Curl& api, CURL* curl) {
    long codigo = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &codigo);
    return codigo;
}

// Called once the final response's headers are in (redirects have been followed by then).
bool comecar(Receptor& r) {
    r.comecou = true;
    if (const long codigo = estado_http(*r.api, r.curl); codigo != 200) {
        r.erro = "estado HTTP " + std::to_string(codigo);
        return false;
    }
    curl_off_t tamanho = -1;
    r.api->easy_getinfo(r.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
    if (r.maximo != 0 && tamanho > 0 && static_cast<std::uint64_t>(tamanho) > r.maximo) {
        r.erro = "o corpo (" + std::to_string(tamanho) + " bytes) passa o limite de " +
                 std::to_string(r.maximo) + " bytes";
        return false;
    }
    if (r.observador != nullptr && r.observador->ao_comecar) {
        r.observador->ao_comecar(tamanho >= 0 ? std::optional<std::uint64_t>(tamanho)
                                              : std::nullopt);
    }
    return true;
}

std::size_t ao_escrever(char* dados, std::size_t tamanho, std::size_t n, void* contexto) {
    auto& r = *static_cast<Receptor*>(contexto);
    const std::size_t bytes = tamanho * n;
    if (!r.comecou && !comecar(r)) return CURL_WRITEFUNC_ERROR;
    if (r.maximo != 0 && r.recebidos + bytes > r.maximo) {
        r.erro = "o corpo passa o limite de " + std::to_string(r.maximo) + " bytes";
        return CURL_WRITEFUNC_ERROR;
    }
    if (!r.escrever(dados, bytes)) return CURL_WRITEFUNC_ERROR;
    r.recebidos += bytes;
    if (r.observador != nullptr && r.observador->ao_progresso && bytes > 0) {
        r.observador->ao_progresso(bytes);
    }
    return bytes;
}

std::optional<std::string> ler_ficheiro(const fs::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) return std::nullopt;
    std::ostringstream conteudo;
    conteudo << entrada.rdbuf();
    return std::move(conteudo).str();
}

// The rule of the minimum average rate, checked by libcurl's progress callback, which is called
// about once a second even while nothing arrives.
struct Ritmo {
    const LimitesTransferencia* limites = nullptr;
    std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
    std::optional<std::string> erro;
};

int ao_progresso(void* dados, curl_off_t /*total*/, curl_off_t recebidos, curl_off_t /*enviar*/,
                 curl_off_t /*enviados*/) {
    auto* ritmo = static_cast<Ritmo*>(dados);
    ritmo->erro =
        ritmo_insuficiente(*ritmo->limites, std::chrono::steady_clock::now() - ritmo->inicio,
                           static_cast<std::uint64_t>(std::max<curl_off_t>(recebidos, 0)));
    return ritmo->erro ? 1 : 0;
}

struct LibertarCurl {
    const Curl* api;
    void operator()(CURL* c) const { api->easy_cleanup(c); }
};

// One transfer of `endereco` into `receptor`; the failure's text when it fails.
std::optional<std::string> transferir(const std::string& endereco,
                                      const LimitesTransferencia& limites,
                                      const std::optional<fs::path>& ca_extra, Receptor& receptor) {
    // Refused before anything leaves the machine, with a text that says why. The same rule as
    // the update document's addresses: the scheme in any case.
    if (!endereco_https(endereco)) return "só se obtêm endereços https: " + endereco;
    std::string sem_curl;
    const Curl* api = curl_aberta(sem_curl);
    if (api == nullptr) return sem_curl;

    const std::unique_ptr<CURL, LibertarCurl> curl(api->easy_init(), LibertarCurl{api});
    if (!curl) return "a libcurl não conseguiu começar uma transferência";
    CURL* c = curl.get();
    receptor.api = api;
    receptor.curl = c;
    char erro[CURL_ERROR_SIZE] = {};
    std::string cas;

    api->easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
    api->easy_setopt(c, CURLOPT_URL, endereco.c_str());
    api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    api->easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(c, CURLOPT_USERAGENT, "ravoQT");
    api->easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_escrever);
    api->easy_setopt(c, CURLOPT_WRITEDATA, &receptor);
    if (limites.bytes != 0) {
        api->easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limites.bytes));
    }
    if (limites.segundos_total != 0) {
        api->easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limites.segundos_total));
    }
    if (limites.segundos_parado != 0) {
        // Less than one byte a second for that long: the server has stopped sending.
        api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limites.segundos_parado));
        api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limites.segundos_parado));
    }
    Ritmo ritmo{&limites};
    if (limites.ritmo_minimo != 0) {
        api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ao_progresso);
        api->easy_setopt(c, CURLOPT_XFERINFODATA, &ritmo);
        api->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (ca_extra) {
        // The system's store and the extra authority, side by side in one bundle.
        char* sistema = nullptr;
        api->easy_getinfo(c, CURLINFO_CAINFO, &sistema);
        if (sistema != nullptr) {
            if (auto pem = ler_ficheiro(sistema)) cas = std::move(*pem) + "\n";
        }
        auto extra = ler_ficheiro(*ca_extra);
        if (!extra) return "não foi possível ler a autoridade de teste " + ca_extra->string();
        cas += *extra;
        curl_blob blob{cas.data(), cas.size(), CURL_BLOB_NOCOPY};
        api->easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }

    const CURLcode resultado = api->easy_perform(c);
    if (receptor.erro) return receptor.erro;
    if (ritmo.erro) return ritmo.erro;
    if (resultado == CURLE_FILESIZE_EXCEEDED) {
        return "o corpo passa o limite de " + std::to_string(limites.bytes) + " bytes";
    }
    if (resultado != CURLE_OK) {
        std::string texto = api->easy_strerror(resultado);
        if (erro[0] != '\0' && texto != erro) texto += std::string(": ") + erro;
        return texto;
    }
    // An empty body never reaches the write callback.
    if (!receptor.comecou && !comecar(receptor)) return receptor.erro;
    return std::nullopt;
}

// A file this process alone created, removed again unless kept.
class FicheiroNovo {
  public:
    explicit FicheiroNovo(fs::path caminho) : caminho_(std::move(caminho)) {
        fd_ = ::open(caminho_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) erro_ = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
    }
    FicheiroNovo(const FicheiroNovo&) = delete;
    FicheiroNovo& operator=(const FicheiroNovo&) = delete;
    ~FicheiroNovo() {
        if (fd_ >= 0) ::close(fd_);
        if (fd_ >= 0 && !manter_) ::unlink(caminho_.c_str());
    }

    [[nodiscard]] const std::string& erro() const { return erro_; }
    [[nodiscard]] bool aberto() const { return fd_ >= 0; }

    bool escrever(const char* dados, std::size_t n) {
        while (n > 0) {
            const ssize_t escritos = ::write(fd_, dados, n);
            if (escritos < 0 && errno == EINTR) continue;
            if (escritos <= 0) {
                erro_ = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
                return false;
            }
            dados += escritos;
            n -= static_cast<std::size_t>(escritos);
        }
        return true;
    }

    // Flushes and closes; the file then stays.
    bool terminar() {
        const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0;
        if (!ok) erro_ = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
        if (ok) manter_ = true;
        if (!ok) ::unlink(caminho_.c_str());
        fd_ = -1;
        return ok;
    }

  private:
    fs::path caminho_;
    int fd_ = -1;
    bool manter_ = false;
    std::string erro_;
};

}  // namespace

TransporteCurl::TransporteCurl(std::optional<fs::path> ca_extra) : ca_extra_(std::move(ca_extra)) {}

TransporteCurl TransporteCurl::do_programa() {
#if RAVOQT_GANCHOS_TESTE && defined(RAVOQT_ATUALIZACAO_CA_TESTE)
    return TransporteCurl(fs::path(RAVOQT_ATUALIZACAO_CA_TESTE));
#else
    return TransporteCurl();
#endif
}

Resultado<std::string> TransporteCurl::obter(const std::string& endereco,
                                             const LimitesTransferencia& limites) {
    std::string corpo;
    Receptor receptor;
    receptor.maximo = limites.bytes;
    receptor.escrever = [&corpo](const char* dados, std::size_t n) {
        corpo.append(dados, n);
        return true;
    };
    if (auto erro = transferir(endereco, limites, ca_extra_, receptor)) {
        return Falha{endereco + ": " + *erro};
    }
    return corpo;
}

Resultado<> TransporteCurl::descarregar(const std::string& endereco, const fs::path& destino,
                                        const LimitesTransferencia& limites,
                                        const ObservadorDescarga& observador) {
    if (!endereco_https(endereco)) return Falha{endereco + ": só se obtêm endereços https"};
    FicheiroNovo ficheiro(destino);
    if (!ficheiro.aberto()) return Falha{destino.string() + ": " + ficheiro.erro()};
    Receptor receptor;
    receptor.maximo = limites.bytes;
    receptor.observador = &observador;
    receptor.escrever = [&ficheiro, &receptor](const char* dados, std::size_t n) {
        if (ficheiro.escrever(dados, n)) return true;
        receptor.erro = "a escrita da descarga falhou: " + ficheiro.erro();
        return false;
    };
    if (auto erro = transferir(endereco, limites, ca_extra_, receptor)) {
        return Falha{endereco + ": " + *erro};
    }
    if (!ficheiro.terminar()) {
        return Falha{destino.string() + ": a escrita da descarga falhou: " + ficheiro.erro()};
    }
    return {};
}

}  // namespace ravoqt
