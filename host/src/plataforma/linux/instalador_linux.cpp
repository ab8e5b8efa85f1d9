#include "plataforma/linux/instalador_linux.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ravoqt {

namespace {

namespace fs = std::filesystem;

std::string erro_sistema() {
    return std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
}

struct LibertarLeitor {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct LibertarEscritor {
    void operator()(archive* a) const { archive_write_free(a); }
};

// A member's name as a path inside the unpacking folder; none when it could leave it.
std::optional<fs::path> nome_seguro(const char* nome) {
    if (nome == nullptr || *nome == '\0') return std::nullopt;
    const fs::path caminho(nome);
    if (caminho.is_absolute()) return std::nullopt;
    fs::path limpo;
    for (const auto& parte : caminho) {
        if (parte == "..") return std::nullopt;
        if (parte == "." || parte.empty()) continue;
        limpo /= parte;
    }
    if (limpo.empty()) return std::nullopt;
    return limpo;
}

// A link's target must stay inside the unpacking folder, seen from where the link is.
bool alvo_seguro(const fs::path& ligacao, const char* alvo) {
    if (alvo == nullptr || *alvo == '\0') return false;
    const fs::path destino(alvo);
    if (destino.is_absolute()) return false;
    int profundidade = 0;
    for (const auto& parte : ligacao.parent_path() / destino) {
        if (parte == "..") {
            if (--profundidade < 0) return false;
        } else if (parte != "." && !parte.empty()) {
            ++profundidade;
        }
    }
    return true;
}

// Unpacks `ficheiro` into the folder `destino` (which exists and is empty).
std::optional<std::string> desempacotar(const fs::path& ficheiro, const fs::path& destino) {
    const std::unique_ptr<archive, LibertarLeitor> leitor(archive_read_new());
    const std::unique_ptr<archive, LibertarEscritor> escritor(archive_write_disk_new());
    if (!leitor || !escritor) return "a libarchive não arrancou";
    archive* a = leitor.get();
    archive* w = escritor.get();
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    archive_write_disk_set_options(
        w, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
               ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(a, ficheiro.c_str(), 65536) != ARCHIVE_OK) {
        return std::string("não foi possível ler o arquivo: ") + archive_error_string(a);
    }
    archive_entry* membro = nullptr;
    int estado = ARCHIVE_OK;
    while ((estado = archive_read_next_header(a, &membro)) == ARCHIVE_OK) {
        const char* nome_original = archive_entry_pathname(membro);
        const std::string nome_texto = nome_original != nullptr ? nome_original : "";
        // The archive's own root ("./", as `tar -C tree .` writes it) is the unpacking folder.
        if (archive_entry_filetype(membro) == AE_IFDIR && !nome_texto.empty() &&
            nome_texto.find_first_not_of("./") == std::string::npos &&
            nome_texto.find("..") == std::string::npos) {
            archive_read_data_skip(a);
            continue;
        }
        const auto nome = nome_seguro(nome_original);
        if (!nome) return "membro do arquivo fora da pasta: " + nome_texto;
        if (archive_entry_hardlink(membro) != nullptr) {
            return "membro do arquivo é uma ligação rígida: " + nome_texto;
        }
        switch (archive_entry_filetype(membro)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK:
                if (!alvo_seguro(*nome, archive_entry_symlink(membro))) {
                    return "ligação do arquivo aponta para fora da pasta: " + nome_texto;
                }
                break;
            default:
                return "membro do arquivo de um tipo não suportado: " + nome_texto;
        }
        archive_entry_set_perm(membro, archive_entry_perm(membro) & 0755);
        const fs::path final = destino / *nome;
        archive_entry_set_pathname(membro, final.c_str());
        if (archive_write_header(w, membro) != ARCHIVE_OK) {
            return "não foi possível desempacotar " + nome_texto + ": " + archive_error_string(w);
        }
        if (archive_entry_filetype(membro) == AE_IFREG && archive_entry_size(membro) > 0) {
            const void* bloco = nullptr;
            std::size_t tamanho = 0;
            la_int64_t posicao = 0;
            int lido = ARCHIVE_OK;
            while ((lido = archive_read_data_block(a, &bloco, &tamanho, &posicao)) == ARCHIVE_OK) {
                if (archive_write_data_block(w, bloco, tamanho, posicao) != ARCHIVE_OK) {
                    return "não foi possível desempacotar " + nome_texto + ": " +
                           archive_error_string(w);
                }
            }
            if (lido != ARCHIVE_EOF) {
                return "arquivo danificado em " + nome_texto + ": " + archive_error_string(a);
            }
        }
        if (archive_write_finish_entry(w) != ARCHIVE_OK) {
            return "não foi possível desempacotar " + nome_texto + ": " + archive_error_string(w);
        }
    }
    if (estado != ARCHIVE_EOF) {
        return std::string("arquivo danificado: ") + archive_error_string(a);
    }
    if (archive_write_close(w) != ARCHIVE_OK) {
        return std::string("não foi possível acabar de desempacotar: ") + archive_error_string(w);
    }
    return std::nullopt;
}

// Where `relativo` leads inside `raiz`, the way the system resolves it once the folder stands
// wherever it is moved: every link on the way is followed (chains included) and must stay
// inside. None when the path leaves `raiz` (an absolute target, a `..` above it) or the links
// loop. A part that does not exist ends the following of links: the rest is read as text, so
// that a dangling link is judged by where it points.
std::optional<fs::path> resolver_dentro(const fs::path& raiz, const fs::path& relativo) {
    constexpr int saltos_maximos = 40;  // the kernel's own bound on links in one path
    std::vector<std::string> feito;
    std::vector<std::string> resta;  // what is left, last part first
    auto empilhar = [&resta](const fs::path& caminho) {
        std::vector<std::string> partes;
        for (const auto& parte : caminho) partes.push_back(parte.string());
        resta.insert(resta.end(), partes.rbegin(), partes.rend());
    };
    empilhar(relativo);
    int saltos = 0;
    bool existe = true;
    while (!resta.empty()) {
        const std::string parte = std::move(resta.back());
        resta.pop_back();
        if (parte.empty() || parte == ".") continue;
        if (parte == "..") {
            if (feito.empty()) return std::nullopt;
            feito.pop_back();
            continue;
        }
        if (parte == "/") return std::nullopt;
        fs::path aqui = raiz;
        for (const auto& f : feito) aqui /= f;
        aqui /= parte;
        struct stat info {};
        if (existe && ::lstat(aqui.c_str(), &info) != 0) {
            existe = false;
        } else if (existe && S_ISLNK(info.st_mode)) {
            if (++saltos > saltos_maximos) return std::nullopt;
            std::error_code erro;
            const fs::path alvo = fs::read_symlink(aqui, erro);
            if (erro || alvo.empty() || alvo.is_absolute()) return std::nullopt;
            empilhar(alvo);
            continue;
        }
        feito.push_back(parte);
    }
    fs::path r;
    for (const auto& f : feito) r /= f;
    return r;
}

// Every link of the version folder stays inside it, and both programs are regular, executable
// files reached inside it: only that folder is kept, so nothing outside it may be relied on.
std::optional<std::string> conferir_versao(const fs::path& versao) {
    std::error_code e;
    for (auto i = fs::recursive_directory_iterator(versao, e); !e && i != fs::end(i);
         i.increment(e)) {
        if (!i->is_symlink(e)) continue;
        const fs::path relativo = fs::relative(i->path(), versao, e);
        if (e || !resolver_dentro(versao, relativo)) {
            return "ligação do arquivo sai da pasta da versão: " + relativo.string();
        }
    }
    if (e) return "não foi possível ler a versão desempacotada: " + e.message();
    for (const fs::path programa : {"bin/ravoqt", "libexec/ravoqt/ravoqt-janela"}) {
        const auto alvo = resolver_dentro(versao, programa);
        struct stat info {};
        if (!alvo || ::lstat((versao / *alvo).c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            ::access((versao / *alvo).c_str(), X_OK) != 0) {
            return "a versão " + versao.filename().string() + " não traz os seus programas";
        }
    }
    return std::nullopt;
}

// The one lib/ravoqt/<version> folder of an unpacked release (at any depth, so that a release
// laid out under a prefix such as usr/local is found too).
std::optional<fs::path> versao_desempacotada(const fs::path& pasta, std::string& erro) {
    std::vector<fs::path> achadas;
    std::error_code e;
    for (auto i = fs::recursive_directory_iterator(pasta, e); !e && i != fs::end(i);
         i.increment(e)) {
        if (i.depth() > 6) {
            i.disable_recursion_pending();
            continue;
        }
        const fs::path& p = i->path();
        if (i->is_symlink(e) || !i->is_directory(e)) continue;
        if (p.parent_path().filename() == "ravoqt" &&
            p.parent_path().parent_path().filename() == "lib" &&
            nome_de_versao(p.filename().string())) {
            achadas.push_back(p);
        }
    }
    if (e) {
        erro = "não foi possível ler a versão desempacotada: " + e.message();
        return std::nullopt;
    }
    if (achadas.size() != 1) {
        erro = achadas.empty() ? "o arquivo não tem pasta lib/ravoqt/<versão>"
                               : "o arquivo tem mais do que uma versão";
        return std::nullopt;
    }
    const fs::path& versao = achadas.front();
    if (auto falha = conferir_versao(versao)) {
        erro = std::move(*falha);
        return std::nullopt;
    }
    return versao;
}

bool sincronizar_pasta(const fs::path& pasta) {
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A folder with a name no one else uses, made in `pai`.
std::optional<fs::path> pasta_nova(const fs::path& pai, const std::string& prefixo) {
    std::string modelo = (pai / (prefixo + "XXXXXX")).string();
    if (::mkdtemp(modelo.data()) == nullptr) return std::nullopt;
    return fs::path(modelo);
}

// Removes a folder tree at the end of the scope unless released.
class Remover {
  public:
    explicit Remover(fs::path caminho) : caminho_(std::move(caminho)) {}
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;
    ~Remover() {
        if (!caminho_.empty()) {
            std::error_code erro;
            fs::remove_all(caminho_, erro);
        }
    }
    void largar() { caminho_.clear(); }

  private:
    fs::path caminho_;
};

const char* const prefixo_desempacotar = ".instalar-";

}  // namespace

InstaladorLinux::InstaladorLinux(std::optional<InstalacaoLinux> instalacao,
                                 fs::path pasta_temporaria)
    : instalacao_(std::move(instalacao)), pasta_temporaria_(std::move(pasta_temporaria)) {}

InstaladorLinux InstaladorLinux::do_programa() {
    std::error_code erro;
    const fs::path executavel = fs::read_symlink("/proc/self/exe", erro);
    std::optional<InstalacaoLinux> instalacao;
    if (!erro) instalacao = instalacao_de(executavel);
    fs::path base;
    // NOLINTBEGIN(concurrency-mt-unsafe): read once, at start-up
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* casa = std::getenv("HOME");
    const char* execucao = std::getenv("XDG_RUNTIME_DIR");
    // NOLINTEND(concurrency-mt-unsafe)
    if (cache != nullptr && *cache == '/') {
        base = cache;
    } else if (casa != nullptr && *casa == '/') {
        base = fs::path(casa) / ".cache";
    } else if (execucao != nullptr && *execucao == '/') {
        base = execucao;
    }
    return {std::move(instalacao), base.empty() ? fs::path() : base / "ravoQT" / "atualizacoes"};
}

Resultado<> InstaladorLinux::pode_atualizar() {
    if (!instalacao_) {
        return Falha{
            "o programa não corre de uma árvore instalada do ravoQT (lib/ravoqt/<versão>)"};
    }
    const fs::path& raiz = instalacao_->raiz;
    struct stat info {};
    if (::stat(raiz.c_str(), &info) != 0 || info.st_uid != ::getuid() ||
        ::access(raiz.c_str(), W_OK) != 0) {
        return Falha{
            raiz.string() +
            " não pode ser mudada por este utilizador: as atualizações vêm do gestor de pacotes"};
    }
    return {};
}

Resultado<fs::path> InstaladorLinux::pasta_temporaria() {
    if (pasta_temporaria_.empty()) return Falha{"sem pasta de cache (HOME não está definida)"};
    std::error_code erro;
    fs::create_directories(pasta_temporaria_.parent_path(), erro);
    if (::mkdir(pasta_temporaria_.c_str(), 0700) != 0 && errno != EEXIST) {
        return Falha{pasta_temporaria_.string() + ": " + erro_sistema()};
    }
    // An existing one must be a real folder of this user's, and nobody else's to read.
    struct stat info {};
    if (::lstat(pasta_temporaria_.c_str(), &info) != 0) {
        return Falha{pasta_temporaria_.string() + ": " + erro_sistema()};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return Falha{pasta_temporaria_.string() + " não é uma pasta deste utilizador"};
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(pasta_temporaria_.c_str(), 0700) != 0) {
        return Falha{pasta_temporaria_.string() + ": " + erro_sistema()};
    }
    return pasta_temporaria_;
}

Resultado<> InstaladorLinux::instalar(const fs::path& ficheiro_verificado) {
    if (auto pode = pode_atualizar(); !pode) return pode;
    std::error_code erro;
    // Resolved, so that no link in the prefix is mistaken for one inside the archive.
    const fs::path raiz = fs::canonical(instalacao_->raiz, erro);
    if (erro) return Falha{instalacao_->raiz.string() + ": " + erro.message()};
    const fs::path atual = raiz / ligacao_atual;
    const fs::path anterior = fs::read_symlink(atual, erro);
    if (erro) return Falha{atual.string() + ": " + erro.message()};

    // What an interrupted earlier attempt left behind.
    for (const auto& entrada : fs::directory_iterator(raiz, erro)) {
        if (entrada.path().filename().string().starts_with(prefixo_desempacotar)) {
            std::error_code ignorado;
            fs::remove_all(entrada.path(), ignorado);
        }
    }

    const auto pasta = pasta_nova(raiz, prefixo_desempacotar);
    if (!pasta) return Falha{raiz.string() + ": " + erro_sistema()};
    Remover remover_pasta(*pasta);
    const fs::path desempacotado = *pasta / "arvore";
    fs::create_directory(desempacotado, erro);
    if (erro) return Falha{desempacotado.string() + ": " + erro.message()};
    if (auto falha = desempacotar(ficheiro_verificado, desempacotado)) return Falha{*falha};
    std::string porque;
    const auto nova = versao_desempacotada(desempacotado, porque);
    if (!nova) return Falha{porque};
    const std::string versao = nova->filename().string();
    if (fs::path(versao) == anterior) return Falha{"a versão " + versao + " já está em uso"};

    // A folder of that version not in use is a leftover: set aside, removed with the rest.
    const fs::path destino = raiz / versao;
    if (fs::exists(fs::symlink_status(destino, erro))) {
        if (::rename(destino.c_str(), (*pasta / "sobra").c_str()) != 0) {
            return Falha{destino.string() + ": " + erro_sistema()};
        }
    }
    if (::rename(nova->c_str(), destino.c_str()) != 0) {
        return Falha{destino.string() + ": " + erro_sistema()};
    }
    Remover remover_versao(destino);
    // The new link, made under a private name, then put in place of the old one in one step.
    const fs::path ligacao_nova = *pasta / "atual";
    if (::symlink(versao.c_str(), ligacao_nova.c_str()) != 0) {
        return Falha{ligacao_nova.string() + ": " + erro_sistema()};
    }
    if (::rename(ligacao_nova.c_str(), atual.c_str()) != 0) {
        return Falha{atual.string() + ": " + erro_sistema()};
    }
    remover_versao.largar();
    sincronizar_pasta(raiz);

    // Kept: the new version and the one in use until now. Older ones go.
    std::vector<fs::path> velhas;
    for (const auto& entrada : fs::directory_iterator(raiz, erro)) {
        const std::string nome = entrada.path().filename().string();
        if (nome_de_versao(nome) && nome != versao && fs::path(nome) != anterior &&
            entrada.is_directory(erro) && !entrada.is_symlink(erro)) {
            velhas.push_back(entrada.path());
        }
    }
    for (const auto& velha : velhas) {
        std::error_code ignorado;
        fs::remove_all(velha, ignorado);
    }
    return {};
}

}  // namespace ravoqt
