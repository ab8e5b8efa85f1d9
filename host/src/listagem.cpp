#include "listagem.hpp"

#include <memory>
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

// A folder on the walk's stack, with the folders it was reached through. A link back to one of
// those (a/ligacao -> a) would otherwise be walked again inside itself, over and over, until the
// path grew too long to resolve.
struct NoDaPasta {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identidade;
    std::shared_ptr<const NoDaPasta> pai;

    [[nodiscard]] bool dentro_de_si(
        const std::optional<std::pair<std::uint64_t, std::uint64_t>>& outra) const {
        if (!outra) return false;
        for (const NoDaPasta* no = this; no != nullptr; no = no->pai.get()) {
            if (no->identidade == outra) return true;
        }
        return false;
    }
};

}  // namespace

std::optional<ItemFicheiro> item_de_caminho(const std::string& caminho) {
    const auto meta = ler_metadados(caminho);
    if (!meta) return std::nullopt;
    return item_de_metadados(caminho, nome_de(caminho), pasta_de(caminho), *meta);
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
        std::vector<std::pair<std::string, std::shared_ptr<const NoDaPasta>>> pilha;
        pilha.emplace_back(dado,
                           std::make_shared<const NoDaPasta>(NoDaPasta{meta->identidade, nullptr}));
        while (!pilha.empty()) {
            const std::string pasta = std::move(pilha.back().first);
            const std::shared_ptr<const NoDaPasta> no = std::move(pilha.back().second);
            pilha.pop_back();
            // Every entry of one folder has the same parent folder: reckoned once.
            std::optional<std::string> pasta_das_entradas;
            enumerar_pasta_com_metadados(
                pasta, [&](std::string_view nome, const std::optional<Metadados>& meta_entrada) {
                    if (itens.size() >= limite_da_listagem) {
                        resultado.cortado = true;
                        return false;
                    }
                    if (!meta_entrada) return true;
                    std::string caminho = juntar(pasta, nome);
                    if (!pasta_das_entradas) pasta_das_entradas = pasta_de(caminho);
                    // A link to a folder is walked like the folder, unless it leads back into
                    // itself: then it is listed but not entered.
                    if (meta_entrada->e_pasta && subpastas &&
                        !no->dentro_de_si(meta_entrada->identidade)) {
                        pilha.emplace_back(caminho, std::make_shared<const NoDaPasta>(
                                                        NoDaPasta{meta_entrada->identidade, no}));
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
