#include "plataforma/ficheiros.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace ravoqt {

namespace {

// 1970-01-01T00:00:00Z in 100-ns ticks since 1601-01-01.
constexpr std::int64_t epoca_unix_em_ticks = 116444736000000000;
constexpr std::int64_t ticks_por_segundo = 10000000;

std::optional<std::int64_t> em_ticks(const struct statx_timestamp& t) {
    // tv_nsec (0..999999999) counts forward from tv_sec, also before 1970. Times outside what a
    // Windows file time can hold are unknown.
    constexpr std::int64_t limite = (INT64_MAX - epoca_unix_em_ticks) / ticks_por_segundo - 1;
    if (t.tv_sec > limite || t.tv_sec < -epoca_unix_em_ticks / ticks_por_segundo) {
        return std::nullopt;
    }
    return epoca_unix_em_ticks + t.tv_sec * ticks_por_segundo +
           static_cast<std::int64_t>(t.tv_nsec) / 100;
}

std::string descricao_do_erro(int codigo) {
    char texto[256] = {};
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    return ::strerror_r(codigo, texto, sizeof texto);
}

struct FecharPasta {
    void operator()(DIR* d) const { ::closedir(d); }
};

class Descritor {
  public:
    explicit Descritor(int fd) : fd_(fd) {}
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    Descritor(Descritor&&) = delete;
    Descritor& operator=(Descritor&&) = delete;
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
};

// A path with a NUL byte in it would name a shorter path than the one given.
bool tem_nulo(const std::string& caminho) { return caminho.find('\0') != std::string::npos; }

}  // namespace

namespace {

constexpr unsigned int campos_statx =
    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;

// `nome` read relative to the open folder `pasta` (AT_FDCWD for the working folder), links
// followed.
std::optional<Metadados> metadados_em(int pasta, const char* nome) {
    struct statx st {};
    if (::statx(pasta, nome, AT_STATX_SYNC_AS_STAT, campos_statx, &st) != 0) return std::nullopt;
    Metadados meta;
    meta.e_pasta = S_ISDIR(st.stx_mode);
    meta.bytes = st.stx_size;
    if ((st.stx_mask & STATX_MTIME) != 0) meta.modificado_ticks = em_ticks(st.stx_mtime);
    if ((st.stx_mask & STATX_BTIME) != 0) meta.criado_ticks = em_ticks(st.stx_btime);
    if ((st.stx_mask & STATX_INO) != 0) {
        meta.identidade = {(std::uint64_t{st.stx_dev_major} << 32U) | st.stx_dev_minor, st.stx_ino};
    }
    return meta;
}

}  // namespace

std::optional<Metadados> ler_metadados(const std::string& caminho) {
    if (tem_nulo(caminho)) return std::nullopt;
    return metadados_em(AT_FDCWD, caminho.c_str());
}

bool enumerar_pasta(const std::string& pasta,
                    const std::function<bool(std::string_view nome)>& por_entrada) {
    if (tem_nulo(pasta)) return false;
    const std::unique_ptr<DIR, FecharPasta> d(::opendir(pasta.c_str()));
    if (!d) return false;
    while (const dirent* entrada = ::readdir(d.get())) {
        const std::string_view nome(entrada->d_name);
        if (nome == "." || nome == "..") continue;
        if (!por_entrada(nome)) break;
    }
    return true;
}

namespace {

// Names read from a folder and then looked up at once, a batch at a time: looking an entry up is
// nearly all of a listing's time, spent in the kernel, and several threads do it side by side.
constexpr std::size_t entradas_por_lote = 4096;
constexpr std::size_t entradas_por_fio = 512;
constexpr unsigned int maximo_de_fios = 4;

constexpr std::size_t entradas_por_pedaco = 64;

void ler_lote(int pasta, const std::vector<std::string>& nomes,
              std::vector<std::optional<Metadados>>& metas) {
    metas.assign(nomes.size(), std::nullopt);
    // Each thread takes the next piece not yet taken, so a thread that never starts leaves no
    // entry unread: the calling thread takes whatever is left.
    std::atomic<std::size_t> seguinte{0};
    const auto ler = [&] {
        for (;;) {
            const std::size_t inicio = seguinte.fetch_add(entradas_por_pedaco);
            if (inicio >= nomes.size()) return;
            const std::size_t fim = std::min(nomes.size(), inicio + entradas_por_pedaco);
            for (std::size_t i = inicio; i < fim; ++i) {
                metas[i] = metadados_em(pasta, nomes[i].c_str());
            }
        }
    };
    const std::size_t fios =
        std::min<std::size_t>({maximo_de_fios, std::max(1U, std::thread::hardware_concurrency()),
                               (nomes.size() + entradas_por_fio - 1) / entradas_por_fio});
    std::vector<std::thread> ajudantes;
    for (std::size_t k = 1; k < fios; ++k) {
        try {
            ajudantes.emplace_back(ler);
        } catch (const std::system_error&) {
            break;
        }
    }
    ler();
    for (auto& fio : ajudantes) fio.join();
}

}  // namespace

bool enumerar_pasta_com_metadados(
    const std::string& pasta,
    const std::function<bool(std::string_view nome, const std::optional<Metadados>& meta)>&
        por_entrada) {
    if (tem_nulo(pasta)) return false;
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // From here the stream owns the descriptor and closes it.
    const std::unique_ptr<DIR, FecharPasta> d(::fdopendir(fd));
    if (!d) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> nomes;
    std::vector<std::optional<Metadados>> metas;
    for (bool fim = false; !fim;) {
        nomes.clear();
        while (nomes.size() < entradas_por_lote) {
            const dirent* entrada = ::readdir(d.get());
            if (entrada == nullptr) {
                fim = true;
                break;
            }
            const std::string_view nome(entrada->d_name);
            if (nome != "." && nome != "..") nomes.emplace_back(nome);
        }
        ler_lote(fd, nomes, metas);
        for (std::size_t i = 0; i < nomes.size(); ++i) {
            if (!por_entrada(nomes[i], metas[i])) return true;
        }
    }
    return true;
}

std::variant<std::vector<unsigned char>, ErroSistema, NaoEFicheiroComum, FicheiroGrandeDemais>
ler_ficheiro_inteiro(const std::string& caminho, std::uint64_t maximo) {
    const auto erro = [](int codigo) { return ErroSistema{codigo, descricao_do_erro(codigo)}; };
    if (tem_nulo(caminho)) return erro(EINVAL);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait until something writes to it.
    const Descritor f(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd() < 0) return erro(errno);
    // What was opened, not what the path named a moment earlier, decides.
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0) return erro(errno);
    if (S_ISDIR(st.st_mode)) return erro(EISDIR);
    if (!S_ISREG(st.st_mode)) return NaoEFicheiroComum{};
    const auto tamanho = static_cast<std::uint64_t>(st.st_size);
    if (tamanho > maximo) return FicheiroGrandeDemais{tamanho};

    // The size is a hint: the file may grow or shrink while it is read, and files such as those
    // of /proc report 0. The maximum holds whatever the size said.
    constexpr std::size_t bloco = 1 << 16;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(tamanho) + bloco);
    for (;;) {
        const std::size_t antes = bytes.size();
        // One byte past the maximum is enough to know it was passed.
        const auto pedir =
            static_cast<std::size_t>(std::min<std::uint64_t>(bloco, maximo + 1 - antes));
        bytes.resize(antes + pedir);
        const ssize_t lidos = ::read(f.fd(), bytes.data() + antes, pedir);
        if (lidos < 0) {
            const int codigo = errno;
            bytes.resize(antes);
            if (codigo == EINTR) continue;
            return erro(codigo);
        }
        bytes.resize(antes + static_cast<std::size_t>(lidos));
        if (bytes.size() > maximo) return FicheiroGrandeDemais{bytes.size()};
        if (lidos == 0) break;
    }
    return bytes;
}

}  // namespace ravoqt
