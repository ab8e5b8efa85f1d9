#include "listagem.hpp"

#include <set>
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

namespace {

// `nome` and `pasta` are those of `caminho`, already known for an entry met in a folder.
ItemFicheiro item_de_metadados(std::string caminho, std::string nome, std::string pasta,
                               const Metadados& meta) {
    ItemFicheiro item;
    item.extensao = minusculas(extensao_de(nome));
    item.caminho = std::move(caminho);
    item.nome = std::move(nome);
    item.pasta = std::move(pasta);
    item.e_pasta = meta.e_pasta;
    if (!meta.e_pasta) item.bytes = meta.bytes;
    item.modificado = milissegundos_unix(meta.modificado_ticks);
    item.criado = milissegundos_unix(meta.criado_ticks);
    return item;
}

}  // namespace

std::optional<ItemFicheiro> item_de_caminho(const std::string& caminho) {
    const auto meta = ler_metadados(caminho);
    if (!meta) return std::nullopt;
    return item_de_metadados(caminho, nome_de(caminho), pasta_de(caminho), *meta);
}

EntradaFicheiros listar(const std::vector<std::string>& caminhos, bool subpastas) {
    return listar(caminhos, subpastas, LimitesListagem{});
}

EntradaFicheiros listar(const std::vector<std::string>& caminhos, bool subpastas,
                        const LimitesListagem& limites) {
    EntradaFicheiros resultado;
    resultado.subpastas = subpastas;
    auto& itens = resultado.itens;
    // Every real folder is walked once, however many links lead to it: a link back into the
    // walk (a/ligacao -> a) would otherwise walk it inside itself until the path grew too long,
    // and a thousand links to one folder walk it a thousand times.
    std::set<std::pair<std::uint64_t, std::uint64_t>> percorridas;
    auto primeira_vez = [&percorridas](const Metadados& meta) {
        return !meta.identidade || percorridas.insert(*meta.identidade).second;
    };
    // Every entry met counts toward its own bound, items or not: entries that cannot be read
    // (links to nowhere) cost the walk as much time as any other.
    std::size_t vistas = 0;

    for (const auto& dado : caminhos) {
        const auto meta = ler_metadados(dado);
        if (!meta || !meta->e_pasta) {
            // A given file always gets its item; only items met inside folders are cut.
            if (auto item = item_de_caminho(dado)) itens.push_back(std::move(*item));
            continue;
        }
        resultado.pastas.push_back(dado);
        if (!primeira_vez(*meta)) continue;

        // Last in, first out: all entries of a folder come before the content of its
        // subfolders, and the subfolder found last is expanded first.
        std::vector<std::string> pilha{dado};
        while (!pilha.empty()) {
            const std::string pasta = std::move(pilha.back());
            pilha.pop_back();
            // Every entry of one folder has the same parent folder: reckoned once.
            std::optional<std::string> pasta_das_entradas;
            enumerar_pasta_com_metadados(
                pasta, [&](std::string_view nome, const std::optional<Metadados>& meta_entrada) {
                    if (itens.size() >= limites.itens || vistas >= limites.entradas) {
                        resultado.cortado = true;
                        return false;
                    }
                    ++vistas;
                    if (!meta_entrada) return true;
                    std::string caminho = juntar(pasta, nome);
                    if (!pasta_das_entradas) pasta_das_entradas = pasta_de(caminho);
                    // A folder, or a link to one, is listed; it is entered the first time only.
                    if (meta_entrada->e_pasta && subpastas && primeira_vez(*meta_entrada)) {
                        pilha.push_back(caminho);
                    }
                    itens.push_back(item_de_metadados(std::move(caminho), std::string(nome),
                                                      *pasta_das_entradas, *meta_entrada));
                    return true;
                });
            if (resultado.cortado) return resultado;
        }
    }
    return resultado;
}

std::string caminho_para_mensagem(std::string_view caminho) {
    // Linux and Windows paths end well before 4096 bytes; a longer one is not a path anyone
    // needs to read back whole (the channel takes arguments up to 64 MiB).
    constexpr std::size_t maximo = 4096;
    constexpr std::size_t mostrado = 160;
    if (caminho.size() <= maximo) return std::string(caminho);
    std::size_t corte = mostrado;
    // Never cut inside a UTF-8 sequence.
    while (corte > 0 && (static_cast<unsigned char>(caminho[corte]) & 0xC0U) == 0x80U) --corte;
    return std::string(caminho.substr(0, corte)) + "… (" + std::to_string(caminho.size()) +
           " bytes)";
}

namespace {

// Sizes as people read them: "210 MB", "64 MB" (MiB, whole).
std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (std::uint64_t{1} << 20U) - 1) >> 20U) + " MB";
}

}  // namespace

std::variant<std::vector<unsigned char>, std::string> ler_ficheiro(const std::string& caminho,
                                                                   std::uint64_t maximo) {
    auto lido = ler_ficheiro_inteiro(caminho, maximo);
    if (auto* bytes = std::get_if<std::vector<unsigned char>>(&lido)) return std::move(*bytes);
    const std::string prefixo = caminho_para_mensagem(caminho) + ": ";
    if (auto* erro = std::get_if<ErroSistema>(&lido)) {
        return prefixo + erro->descricao + " (os error " + std::to_string(erro->codigo) + ")";
    }
    if (auto* grande = std::get_if<FicheiroGrandeDemais>(&lido)) {
        return prefixo + "ficheiro grande demais para abrir (" + megabytes(grande->bytes) +
               "; o máximo é " + megabytes(maximo) + ")";
    }
    return prefixo + "não é um ficheiro comum (é um pipe, um dispositivo ou um socket)";
}

}  // namespace ravoqt
