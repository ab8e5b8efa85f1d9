#include "plataforma/ficheiros.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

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

}  // namespace

std::optional<Metadados> ler_metadados(const std::string& caminho) {
    struct statx st {};
    if (::statx(AT_FDCWD, caminho.c_str(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) {
        return std::nullopt;
    }
    Metadados meta;
    meta.e_pasta = S_ISDIR(st.stx_mode);
    meta.bytes = st.stx_size;
    if ((st.stx_mask & STATX_MTIME) != 0) meta.modificado_ticks = em_ticks(st.stx_mtime);
    if ((st.stx_mask & STATX_BTIME) != 0) meta.criado_ticks = em_ticks(st.stx_btime);
    return meta;
}

bool enumerar_pasta(const std::string& pasta,
                    const std::function<bool(std::string_view nome)>& por_entrada) {
    const std::unique_ptr<DIR, FecharPasta> d(::opendir(pasta.c_str()));
    if (!d) return false;
    while (const dirent* entrada = ::readdir(d.get())) {
        const std::string_view nome(entrada->d_name);
        if (nome == "." || nome == "..") continue;
        if (!por_entrada(nome)) break;
    }
    return true;
}

std::variant<std::vector<unsigned char>, ErroSistema> ler_ficheiro_inteiro(
    const std::string& caminho) {
    const Descritor f(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd() < 0) {
        const int codigo = errno;
        return ErroSistema{codigo, descricao_do_erro(codigo)};
    }
    constexpr std::size_t bloco = 1 << 16;
    std::vector<unsigned char> bytes;
    struct stat st {};
    if (::fstat(f.fd(), &st) == 0 && st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size) + bloco);
    }
    for (;;) {
        const std::size_t antes = bytes.size();
        bytes.resize(antes + bloco);
        const ssize_t lidos = ::read(f.fd(), bytes.data() + antes, bloco);
        if (lidos < 0) {
            const int codigo = errno;
            if (codigo == EINTR) {
                bytes.resize(antes);
                continue;
            }
            return ErroSistema{codigo, descricao_do_erro(codigo)};
        }
        bytes.resize(antes + static_cast<std::size_t>(lidos));
        if (lidos == 0) break;
    }
    return bytes;
}

}  // namespace ravoqt
