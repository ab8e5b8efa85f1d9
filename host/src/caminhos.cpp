#include "caminhos.hpp"

#include <cstddef>

namespace ravoqt {

namespace {

bool e_separador(char c, EstiloCaminho estilo) {
    return c == '/' || (estilo == EstiloCaminho::windows && c == '\\');
}

bool e_letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the prefix that does not split into components: nothing on Linux; on Windows a drive
// ("C:"), a share ("\\server\share"), or a verbatim or device form ("\\?\C:", "\\?\UNC\s\x",
// "\\.\COM1").
std::size_t tamanho_do_prefixo(std::string_view c, EstiloCaminho estilo) {
    if (estilo != EstiloCaminho::windows) return 0;
    const auto ate_separador = [&](std::size_t desde) {
        while (desde < c.size() && !e_separador(c[desde], estilo)) ++desde;
        return desde;
    };
    if (c.size() >= 2 && e_separador(c[0], estilo) && e_separador(c[1], estilo)) {
        if (c.size() >= 4 && (c[2] == '?' || c[2] == '.') && e_separador(c[3], estilo)) {
            std::size_t i = 4;
            if (c.substr(i, 4) == "UNC\\" || c.substr(i, 4) == "UNC/") {
                const std::size_t servidor = ate_separador(i + 4);
                return servidor < c.size() ? ate_separador(servidor + 1) : servidor;
            }
            if (c.size() >= i + 2 && e_letra(c[i]) && c[i + 1] == ':') return i + 2;
            return ate_separador(i);
        }
        const std::size_t servidor = ate_separador(2);
        return servidor < c.size() ? ate_separador(servidor + 1) : servidor;
    }
    if (c.size() >= 2 && e_letra(c[0]) && c[1] == ':') return 2;
    return 0;
}

// The path split around its last component: [0, inicio_raiz) is the prefix and root,
// [inicio_ultimo, fim_ultimo) the last component (empty when only a prefix and root remain).
struct Partes {
    std::size_t fim_raiz = 0;
    std::size_t inicio_ultimo = 0;
    std::size_t fim_ultimo = 0;
};

// Trailing separators and "." components are not components of their own.
std::size_t sem_cauda(std::string_view c, std::size_t fim_raiz, std::size_t fim,
                      EstiloCaminho estilo) {
    while (fim > fim_raiz) {
        if (e_separador(c[fim - 1], estilo)) {
            --fim;
        } else if (c[fim - 1] == '.' && ((fim - 1 == fim_raiz && fim_raiz > 0) ||
                                         (fim - 1 > fim_raiz && e_separador(c[fim - 2], estilo)))) {
            fim -= 1;  // "." after a separator or right after the root
        } else {
            break;
        }
    }
    return fim;
}

Partes partir(std::string_view c, EstiloCaminho estilo) {
    Partes p;
    p.fim_raiz = tamanho_do_prefixo(c, estilo);
    if (p.fim_raiz < c.size() && e_separador(c[p.fim_raiz], estilo)) ++p.fim_raiz;
    p.fim_ultimo = sem_cauda(c, p.fim_raiz, c.size(), estilo);
    p.inicio_ultimo = p.fim_ultimo;
    while (p.inicio_ultimo > p.fim_raiz && !e_separador(c[p.inicio_ultimo - 1], estilo)) {
        --p.inicio_ultimo;
    }
    return p;
}

// The last component when it is a name (not "." or ".."), else empty.
std::string_view nome_proprio(std::string_view c, EstiloCaminho estilo) {
    const Partes p = partir(c, estilo);
    const std::string_view ultimo = c.substr(p.inicio_ultimo, p.fim_ultimo - p.inicio_ultimo);
    if (ultimo == "." || ultimo == "..") return {};
    return ultimo;
}

}  // namespace

std::string nome_de(std::string_view caminho, EstiloCaminho estilo) {
    const std::string_view nome = nome_proprio(caminho, estilo);
    return std::string(nome.empty() ? caminho : nome);
}

std::string pasta_de(std::string_view caminho, EstiloCaminho estilo) {
    const Partes p = partir(caminho, estilo);
    if (p.fim_ultimo == p.inicio_ultimo) return {};  // only a prefix and root: no parent
    return std::string(caminho.substr(0, sem_cauda(caminho, p.fim_raiz, p.inicio_ultimo, estilo)));
}

std::string_view extensao_de(std::string_view caminho, EstiloCaminho estilo) {
    const std::string_view nome = nome_proprio(caminho, estilo);
    const std::size_t ponto = nome.rfind('.');
    if (ponto == std::string_view::npos || ponto == 0) return {};
    return nome.substr(ponto + 1);
}

bool e_relativo(std::string_view caminho, EstiloCaminho estilo) {
    if (caminho.empty() || e_separador(caminho[0], estilo)) return false;
    return tamanho_do_prefixo(caminho, estilo) == 0;
}

std::string juntar(std::string_view pasta, std::string_view nome, EstiloCaminho estilo) {
    std::string junto(pasta);
    // "C:" + "x" is "C:x" (relative to that drive's current folder), not "C:\x".
    const bool so_unidade = estilo == EstiloCaminho::windows && pasta.size() == 2 &&
                            e_letra(pasta[0]) && pasta[1] == ':';
    if (!junto.empty() && !e_separador(junto.back(), estilo) && !so_unidade) {
        junto += estilo == EstiloCaminho::windows ? '\\' : '/';
    }
    junto += nome;
    return junto;
}

}  // namespace ravoqt
