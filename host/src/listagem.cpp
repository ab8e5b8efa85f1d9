#include "listagem.hpp"

#include <utility>

#include "caminhos.hpp"
#include "plataforma/texto.hpp"

namespace ravoqt {

namespace {

// 1970-01-01T00:00:00Z in 100-ns ticks since 1601-01-01.
constexpr std::int64_t epoca_unix_em_ticks = 116444736000000000;
constexpr std::int64_t ticks_por_segundo = 10000000;
constexpr std::int64_t ticks_por_milissegundo = 10000;

}  // namespace

std::optional<double> milissegundos_unix(std::optional<std::int64_t> ticks) {
    if (!ticks || *ticks < epoca_unix_em_ticks) return std::nullopt;
    const std::int64_t desde_1970 = *ticks - epoca_unix_em_ticks;
    const std::int64_t ms = desde_1970 / ticks_por_segundo * 1000 +
                            desde_1970 % ticks_por_segundo / ticks_por_milissegundo;
    return static_cast<double>(ms);
}

std::optional<ItemFicheiro> item_de_caminho(const std::string& caminho) {
    const auto meta = ler_metadados(caminho);
    if (!meta) return std::nullopt;
    ItemFicheiro item;
    item.caminho = caminho;
    item.nome = nome_de(caminho);
    item.pasta = pasta_de(caminho);
    item.extensao = minusculas(extensao_de(caminho));
    item.e_pasta = meta->e_pasta;
    if (!meta->e_pasta) item.bytes = meta->bytes;
    item.modificado = milissegundos_unix(meta->modificado_ticks);
    item.criado = milissegundos_unix(meta->criado_ticks);
    return item;
}

EntradaFicheiros listar(const std::vector<std::string>& caminhos, bool subpastas) {
    EntradaFicheiros resultado;
    resultado.subpastas = subpastas;
    auto& itens = resultado.itens;

    for (const auto& dado : caminhos) {
        const auto meta = ler_metadados(dado);
        if (!meta || !meta->e_pasta) {
            // A given file always gets its item; only items met inside folders are cut.
            if (auto item = item_de_caminho(dado)) itens.push_back(std::move(*item));
            continue;
        }
        resultado.pastas.push_back(dado);

        // Last in, first out: all entries of a folder come before the content of its
        // subfolders, and the subfolder found last is expanded first.
        std::vector<std::string> pilha{dado};
        while (!pilha.empty()) {
            const std::string pasta = std::move(pilha.back());
            pilha.pop_back();
            enumerar_pasta(pasta, [&](std::string_view nome) {
                if (itens.size() >= limite_da_listagem) {
                    resultado.cortado = true;
                    return false;
                }
                auto item = item_de_caminho(juntar(pasta, nome));
                if (!item) return true;
                if (item->e_pasta && subpastas) pilha.push_back(item->caminho);
                itens.push_back(std::move(*item));
                return true;
            });
            if (resultado.cortado) return resultado;
        }
    }
    return resultado;
}

std::variant<std::vector<unsigned char>, std::string> ler_ficheiro(const std::string& caminho) {
    auto lido = ler_ficheiro_inteiro(caminho);
    if (auto* erro = std::get_if<ErroSistema>(&lido)) {
        return caminho + ": " + erro->descricao + " (os error " + std::to_string(erro->codigo) +
               ")";
    }
    return std::move(std::get<std::vector<unsigned char>>(lido));
}

}  // namespace ravoqt
