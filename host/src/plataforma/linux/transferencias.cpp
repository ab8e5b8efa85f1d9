#include "plataforma/linux/transferencias.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ravoqt {

namespace fs = std::filesystem;

fs::path pasta_de_transferencias() {
    // GLib reads user-dirs.dirs afresh only at start; the folder is the one named then.
    if (const char* pasta = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return pasta;
    return g_get_home_dir();
}

namespace {

std::string erro_do_sistema(const fs::path& caminho, int codigo) {
    return caminho.string() + ": " + std::strerror(codigo);  // NOLINT(concurrency-mt-unsafe)
}

// The n-th name for `nome`: itself, then "base (n).ext" (the extension being what follows the
// last dot).
std::string nome_candidato(std::string_view nome, int n) {
    if (n == 0) return std::string(nome);
    const auto ponto = nome.rfind('.');
    const std::string_view base = ponto == std::string_view::npos ? nome : nome.substr(0, ponto);
    const std::string_view extensao =
        ponto == std::string_view::npos ? std::string_view() : nome.substr(ponto);
    return std::string(base) + " (" + std::to_string(n) + ")" + std::string(extensao);
}

// Gives the whole file `temporario` the name `destino` unless that name is taken.
int renomear_sem_substituir(const fs::path& temporario, const fs::path& destino) {
    if (::renameat2(AT_FDCWD, temporario.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that flag: a hard link never replaces either.
    if (::link(temporario.c_str(), destino.c_str()) != 0) return errno;
    ::unlink(temporario.c_str());
    return 0;
}

}  // namespace

std::variant<fs::path, std::string> guardar_transferencia(const fs::path& pasta,
                                                          std::string_view nome,
                                                          std::string_view bytes) {
    if (g_mkdir_with_parents(pasta.c_str(), 0755) != 0) return erro_do_sistema(pasta, errno);
    std::string modelo = (pasta / ".ravoqt-XXXXXX").string();
    const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
    if (fd < 0) return erro_do_sistema(pasta, errno);
    const fs::path temporario = modelo;
    int codigo = 0;
    for (std::size_t escrito = 0; codigo == 0 && escrito < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + escrito, bytes.size() - escrito);
        if (n < 0 && errno != EINTR) codigo = errno;
        if (n > 0) escrito += static_cast<std::size_t>(n);
    }
    // As a download usually is (the temporary file was private to the user while it was written).
    if (codigo == 0 && ::fchmod(fd, 0644) != 0) codigo = errno;
    if (codigo == 0 && ::fsync(fd) != 0) codigo = errno;
    if (::close(fd) != 0 && codigo == 0) codigo = errno;
    if (codigo != 0) {
        ::unlink(temporario.c_str());
        return erro_do_sistema(temporario, codigo);
    }
    constexpr int maximo_tentativas = 1000;
    for (int n = 0; n < maximo_tentativas; ++n) {
        const fs::path destino = pasta / nome_candidato(nome, n);
        codigo = renomear_sem_substituir(temporario, destino);
        if (codigo == 0) return destino;
        if (codigo != EEXIST) {
            ::unlink(temporario.c_str());
            return erro_do_sistema(destino, codigo);
        }
    }
    ::unlink(temporario.c_str());
    return erro_do_sistema(pasta / nome, EEXIST);
}

}  // namespace ravoqt
