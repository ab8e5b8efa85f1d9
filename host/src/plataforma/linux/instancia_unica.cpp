#include "plataforma/linux/instancia_unica.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace ravoqt {
namespace {

constexpr std::string_view magia = "RAVOQT1";
constexpr std::size_t maximo_pedido = 4U << 20U;  // 4 MiB of arguments is plenty
constexpr std::uint32_t maximo_textos = 1U << 16U;
constexpr unsigned char estado_aceite = 0;
constexpr unsigned char estado_recusado = 1;
// A later start waits this long for the running instance to listen (it may be starting too).
constexpr auto espera_ligacao = std::chrono::seconds(3);
constexpr timeval espera_leitura{.tv_sec = 3, .tv_usec = 0};
// The running instance gives each later start this long to send its whole message, and reads
// this many at once: enough for a burst of starts from a file manager, few enough that idle
// connections cost little.
constexpr auto espera_mensagem = std::chrono::seconds(2);
constexpr std::size_t maximo_ligacoes = 16;

void juntar_u32(std::string& saida, std::uint32_t valor) {
    for (int i = 0; i < 4; ++i) saida += static_cast<char>((valor >> (8 * i)) & 0xFFU);
}

std::optional<std::uint32_t> ler_u32(std::string_view& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    std::uint32_t valor = 0;
    for (int i = 0; i < 4; ++i) {
        valor |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    bytes.remove_prefix(4);
    return valor;
}

std::string erro_sistema(std::string_view o_que) {
    return std::string(o_que) + ": " + std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
}

bool escrever_tudo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<sockaddr_un> endereco(const std::filesystem::path& socket) {
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    const std::string texto = socket.string();
    if (texto.size() >= sizeof endereco.sun_path) return std::nullopt;
    std::memcpy(endereco.sun_path, texto.c_str(), texto.size() + 1);
    return endereco;
}

// A folder of ours that nobody else can enter: a real folder (not a link), owned by us, with no
// access for group or others.
bool pasta_privada(const std::filesystem::path& pasta) {
    struct stat info {};
    if (::lstat(pasta.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

const char* ambiente(const char* nome) {
    const char* valor = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe): read at start
    return (valor != nullptr && *valor != '\0') ? valor : nullptr;
}

}  // namespace

std::string id_de_arranque() {
    // X11 launchers set DESKTOP_STARTUP_ID; Wayland ones set XDG_ACTIVATION_TOKEN, and GLib's
    // both, to the same token.
    for (const char* nome : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        if (const char* id = ambiente(nome)) return id;
    }
    return {};
}

Descritor& Descritor::operator=(Descritor&& outro) noexcept {
    if (this != &outro) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = outro.soltar();
    }
    return *this;
}

Descritor::~Descritor() {
    if (fd_ >= 0) ::close(fd_);
}

std::string codificar_pedido(const PedidoArranque& pedido) {
    std::string saida(magia);
    juntar_u32(saida, static_cast<std::uint32_t>(pedido.argumentos.size() + 2));
    const auto juntar_texto = [&saida](std::string_view texto) {
        juntar_u32(saida, static_cast<std::uint32_t>(texto.size()));
        saida += texto;
    };
    juntar_texto(pedido.pasta_de_trabalho);
    juntar_texto(pedido.id_arranque);
    for (const auto& argumento : pedido.argumentos) juntar_texto(argumento);
    return saida;
}

std::optional<PedidoArranque> descodificar_pedido(std::string_view bytes) {
    if (!bytes.starts_with(magia)) return std::nullopt;
    bytes.remove_prefix(magia.size());
    const auto quantos = ler_u32(bytes);
    if (!quantos || *quantos < 2 || *quantos > maximo_textos) return std::nullopt;
    std::vector<std::string> textos;
    for (std::uint32_t i = 0; i < *quantos; ++i) {
        const auto tamanho = ler_u32(bytes);
        if (!tamanho || *tamanho > bytes.size()) return std::nullopt;
        textos.emplace_back(bytes.substr(0, *tamanho));
        bytes.remove_prefix(*tamanho);
    }
    if (!bytes.empty()) return std::nullopt;
    PedidoArranque pedido;
    pedido.pasta_de_trabalho = std::move(textos[0]);
    pedido.id_arranque = std::move(textos[1]);
    pedido.argumentos.assign(std::make_move_iterator(textos.begin() + 2),
                             std::make_move_iterator(textos.end()));
    return pedido;
}

namespace {

// The folder `pasta`, created private when missing; nothing when it is missing and cannot be made
// or is not a private folder of ours.
bool preparar_pasta_privada(const std::filesystem::path& pasta) {
    if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return pasta_privada(pasta);
}

// A name for this machine that is safe in a file name: a home folder shared between machines
// (NFS) must not have two of them meet on one socket.
std::string nome_da_maquina() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0 || nome[0] == '\0') return "local";
    std::string saida;
    for (const char* c = nome; *c != '\0'; ++c) {
        const bool simples = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                             (*c >= '0' && *c <= '9') || *c == '-' || *c == '.' || *c == '_';
        saida += simples ? *c : '_';
    }
    return saida;
}

// The folder of the user's cache ($XDG_CACHE_HOME, else ~/.cache), when it is an absolute path.
std::optional<std::filesystem::path> pasta_de_cache() {
    if (const char* cache = ambiente("XDG_CACHE_HOME")) {
        std::filesystem::path pasta(cache);
        if (pasta.is_absolute()) return pasta;
    }
    if (const char* casa = ambiente("HOME")) {
        std::filesystem::path pasta(casa);
        if (pasta.is_absolute()) return pasta / ".cache";
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::filesystem::path, std::string> pasta_da_instancia() {
    if (const char* execucao = ambiente("XDG_RUNTIME_DIR")) {
        const std::filesystem::path pasta(execucao);
        if (pasta.is_absolute() && pasta_privada(pasta)) return pasta;
    }
    // Without a runtime folder: a private folder in the user's own cache, which no other user
    // can create first (a shared /tmp name can be taken by anyone, and would then stop the
    // program from starting).
    if (const auto cache = pasta_de_cache()) {
        const auto ravoqt = *cache / "ravoqt";
        const auto pasta = ravoqt / ("instancia-" + nome_da_maquina());
        std::error_code erro;
        std::filesystem::create_directories(*cache, erro);
        if (preparar_pasta_privada(ravoqt) && preparar_pasta_privada(pasta) &&
            endereco(pasta / "ravoqt.sock")) {
            return pasta;
        }
    }
    // No usable home either: a private folder in the shared temporary folder, checked to be ours.
    const char* temporaria = ambiente("TMPDIR");
    std::filesystem::path pasta(temporaria != nullptr ? temporaria : "/tmp");
    if (!pasta.is_absolute()) pasta = "/tmp";
    pasta /= "ravoqt-" + std::to_string(::geteuid());
    if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) {
        return erro_sistema("não foi possível criar " + pasta.string());
    }
    if (!pasta_privada(pasta)) {
        return pasta.string() +
               " não é uma pasta privada deste utilizador (outro utilizador pode tê-la criado); "
               "defina XDG_RUNTIME_DIR ou HOME";
    }
    return pasta;
}

InstanciaUnicaLinux::InstanciaUnicaLinux(std::function<void(std::function<void()>)> no_ciclo,
                                         std::filesystem::path pasta)
    : no_ciclo_(std::move(no_ciclo)), pasta_(std::move(pasta)) {}

InstanciaUnicaLinux::~InstanciaUnicaLinux() {
    a_terminar_ = true;
    // Wakes the listening thread's poll().
    if (despertar_[1].valido()) {
        const char um = 1;
        [[maybe_unused]] const ssize_t escrito = ::write(despertar_[1].fd(), &um, 1);
    }
    if (fio_.joinable()) fio_.join();
    if (escuta_.valido()) ::unlink((pasta_ / "ravoqt.sock").c_str());
}

void InstanciaUnicaLinux::ao_id_arranque(std::function<void(std::string)> tratador) {
    ao_id_arranque_ = std::move(tratador);
}

bool InstanciaUnicaLinux::tomar(const std::vector<std::string>& argumentos,
                                const std::string& pasta_de_trabalho,
                                AoSegundoArranque ao_segundo) {
    if (!reservar(argumentos, pasta_de_trabalho)) return false;
    ao_segundo_ = std::move(ao_segundo);
    return comecar_a_escutar();
}

bool InstanciaUnicaLinux::comecar_a_escutar() {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) {
        erro_ = erro_sistema("pipe");
        return false;
    }
    despertar_[0] = Descritor(tubo[0]);
    despertar_[1] = Descritor(tubo[1]);
    fio_ = std::thread([this] { escutar(); });
    return true;
}

std::optional<InstanciaUnicaLinux::Descritores> InstanciaUnicaLinux::passar() {
    if (!trinco_.valido() || !escuta_.valido() || fio_.joinable()) return std::nullopt;
    for (int fd : {trinco_.fd(), escuta_.fd()}) {
        const int marcas = ::fcntl(fd, F_GETFD);
        if (marcas < 0 || ::fcntl(fd, F_SETFD, marcas & ~FD_CLOEXEC) != 0) return std::nullopt;
    }
    return Descritores{trinco_.soltar(), escuta_.soltar()};
}

bool InstanciaUnicaLinux::adotar(Descritores descritores, AoSegundoArranque ao_segundo) {
    erro_.reset();
    Descritor trinco(descritores.trinco);
    Descritor escuta(descritores.escuta);
    int escuta_ativa = 0;
    socklen_t tamanho = sizeof escuta_ativa;
    // flock on the same open file is granted again: it proves the lock is held through it.
    if (::flock(trinco.fd(), LOCK_EX | LOCK_NB) != 0 ||
        ::getsockopt(escuta.fd(), SOL_SOCKET, SO_ACCEPTCONN, &escuta_ativa, &tamanho) != 0 ||
        escuta_ativa == 0) {
        erro_ = "a instância recebida do lançador não é válida";
        trinco.soltar();  // not ours to close: they may be anything
        escuta.soltar();
        return false;
    }
    for (int fd : {trinco.fd(), escuta.fd()}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    trinco_ = std::move(trinco);
    escuta_ = std::move(escuta);
    ao_segundo_ = std::move(ao_segundo);
    return comecar_a_escutar();
}

bool InstanciaUnicaLinux::reservar(const std::vector<std::string>& argumentos,
                                   const std::string& pasta_de_trabalho) {
    erro_.reset();
    const auto caminho_trinco = pasta_ / "ravoqt.lock";
    const auto caminho_socket = pasta_ / "ravoqt.sock";
    const auto alvo = endereco(caminho_socket);
    if (!alvo) {
        erro_ = "o caminho " + caminho_socket.string() + " é demasiado longo para um socket";
        return false;
    }
    Descritor trinco(
        ::open(caminho_trinco.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!trinco.valido()) {
        erro_ = erro_sistema("não foi possível abrir " + caminho_trinco.string());
        return false;
    }
    if (::flock(trinco.fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            erro_ = erro_sistema("flock " + caminho_trinco.string());
            return false;
        }
        entregar_a_quem_corre({argumentos, pasta_de_trabalho, id_de_arranque()});
        return false;
    }

    // We are the first: a socket left by a process that died is stale, since the lock is ours.
    ::unlink(caminho_socket.c_str());
    Descritor escuta(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!escuta.valido()) {
        erro_ = erro_sistema("socket");
        return false;
    }
    const mode_t mascara = ::umask(0077);
    const int ligado =
        ::bind(escuta.fd(), reinterpret_cast<const sockaddr*>(&*alvo), sizeof *alvo);  // NOLINT
    ::umask(mascara);
    if (ligado != 0 || ::listen(escuta.fd(), 64) != 0) {
        erro_ = erro_sistema("não foi possível escutar em " + caminho_socket.string());
        return false;
    }
    trinco_ = std::move(trinco);
    escuta_ = std::move(escuta);
    return true;
}

bool InstanciaUnicaLinux::entregar_a_quem_corre(const PedidoArranque& pedido) {
    const auto alvo = endereco(pasta_ / "ravoqt.sock");
    const auto limite = std::chrono::steady_clock::now() + espera_ligacao;
    Descritor ligacao;
    while (true) {
        ligacao = Descritor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!ligacao.valido()) {
            erro_ = erro_sistema("socket");
            return false;
        }
        if (::connect(ligacao.fd(), reinterpret_cast<const sockaddr*>(&*alvo),  // NOLINT
                      sizeof *alvo) == 0) {
            break;
        }
        // The running instance holds the lock but may not be listening yet.
        if ((errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN) ||
            std::chrono::steady_clock::now() >= limite) {
            erro_ = erro_sistema("a instância em execução não atende");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setsockopt(ligacao.fd(), SOL_SOCKET, SO_RCVTIMEO, &espera_leitura, sizeof espera_leitura);
    ::setsockopt(ligacao.fd(), SOL_SOCKET, SO_SNDTIMEO, &espera_leitura, sizeof espera_leitura);
    if (!escrever_tudo(ligacao.fd(), codificar_pedido(pedido))) {
        erro_ = erro_sistema("não foi possível enviar os argumentos");
        return false;
    }
    ::shutdown(ligacao.fd(), SHUT_WR);
    unsigned char estado = estado_recusado;
    ssize_t lido = 0;
    do {
        lido = ::recv(ligacao.fd(), &estado, 1, 0);
    } while (lido < 0 && errno == EINTR);
    if (lido != 1) {
        erro_ = "a instância em execução não respondeu";
        return false;
    }
    if (estado != estado_aceite) {
        erro_ = "a instância em execução recusou os argumentos";
        return false;
    }
    return true;
}

namespace {

// One later start being read: its bytes so far and when it must have said everything.
struct Ligacao {
    Descritor fd;
    std::string bytes;
    std::chrono::steady_clock::time_point limite;
};

enum class Leitura { falta, completa, falhou };

// Reads what the client has sent so far, without waiting.
Leitura ler_disponivel(Ligacao& ligacao) {
    char bloco[16384];
    while (true) {
        const ssize_t n = ::recv(ligacao.fd.fd(), bloco, sizeof bloco, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Leitura::falta;
        if (n < 0) return Leitura::falhou;
        if (n == 0) return Leitura::completa;  // the client ends its message by shutting down
        ligacao.bytes.append(bloco, static_cast<std::size_t>(n));
        if (ligacao.bytes.size() > maximo_pedido) return Leitura::falhou;
    }
}

void responder(int fd, unsigned char estado) {
    ::send(fd, &estado, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

// One thread serves every later start at once: each connection is read as its bytes arrive, so a
// client that is slow or silent holds up no other. Each must finish its message within
// `espera_mensagem` of being accepted; at most `maximo_ligacoes` are read at a time, the oldest
// giving way to a new one.
void InstanciaUnicaLinux::escutar() {
    std::vector<Ligacao> ligacoes;
    std::vector<pollfd> vigiados;
    while (!a_terminar_) {
        const auto agora = std::chrono::steady_clock::now();
        std::erase_if(ligacoes, [&](const Ligacao& l) { return l.limite <= agora; });
        int espera = -1;
        for (const auto& l : ligacoes) {
            const auto resta =
                std::chrono::ceil<std::chrono::milliseconds>(l.limite - agora).count();
            if (espera < 0 || resta < espera) espera = static_cast<int>(resta);
        }
        vigiados.assign(1, pollfd{escuta_.fd(), POLLIN, 0});
        vigiados.push_back(pollfd{despertar_[0].fd(), POLLIN, 0});
        for (const auto& l : ligacoes) vigiados.push_back(pollfd{l.fd.fd(), POLLIN, 0});
        if (::poll(vigiados.data(), vigiados.size(), espera) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (a_terminar_) return;
        // Clients first, then new ones: `ligacoes` and `vigiados` stay aligned until then.
        std::vector<bool> acabou(ligacoes.size(), false);
        for (std::size_t i = 0; i < ligacoes.size(); ++i) {
            if (vigiados[i + 2].revents == 0) continue;
            const Leitura r = ler_disponivel(ligacoes[i]);
            if (r == Leitura::falta) continue;
            if (r == Leitura::completa) concluir(ligacoes[i].fd.fd(), ligacoes[i].bytes);
            if (r == Leitura::falhou) responder(ligacoes[i].fd.fd(), estado_recusado);
            acabou[i] = true;
        }
        for (std::size_t i = ligacoes.size(); i-- > 0;) {
            if (acabou[i]) ligacoes.erase(ligacoes.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if ((vigiados[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(escuta_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            return;
        }
        Ligacao nova{Descritor(fd), {}, std::chrono::steady_clock::now() + espera_mensagem};
        ucred credenciais{};
        socklen_t tamanho = sizeof credenciais;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credenciais, &tamanho) != 0 ||
            credenciais.uid != ::geteuid()) {
            continue;  // not ours: no answer at all
        }
        // A later start has usually sent everything by the time it is accepted.
        const Leitura r = ler_disponivel(nova);
        if (r == Leitura::completa) concluir(fd, nova.bytes);
        if (r == Leitura::falhou) responder(fd, estado_recusado);
        if (r != Leitura::falta) continue;
        if (ligacoes.size() >= maximo_ligacoes) ligacoes.erase(ligacoes.begin());
        ligacoes.push_back(std::move(nova));
    }
}

void InstanciaUnicaLinux::concluir(int fd, const std::string& bytes) {
    auto pedido = descodificar_pedido(bytes);
    if (pedido) {
        // Queued before the answer, so that the running instance acts on the start even when
        // the later one has already gone.
        no_ciclo_([this, pedido = std::move(*pedido)]() mutable {
            if (ao_id_arranque_) ao_id_arranque_(std::move(pedido.id_arranque));
            if (ao_segundo_)
                ao_segundo_(std::move(pedido.argumentos), std::move(pedido.pasta_de_trabalho));
        });
    }
    responder(fd, pedido ? estado_aceite : estado_recusado);
}

}  // namespace ravoqt
