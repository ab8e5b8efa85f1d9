/*
 * Keeps the file-manager entries, the start at sign-in and the hold on Win+Z in the registry.
 * instalar_integracao writes the menu keys and the start command, then calls tirar_win_z, which
 * adds Z to the disabled hotkeys and leaves a marker under the program's own key.
 * remover_integracao relies on that marker to decide whether Z is to be given back. The two value
 * readers at the top turn raw registry bytes into text and numbers for these steps.
 */
#include "integracao_registo.hpp"

#include <algorithm>
#include <cstddef>

#include "definicoes.hpp"
#include "unicode.hpp"

namespace ravoqt {

std::optional<std::string> texto_de_valor(const ValorRegisto& valor) {
    if (valor.tipo != TipoValor::sz && valor.tipo != TipoValor::expand_sz &&
        valor.tipo != TipoValor::multi_sz) {
        return std::nullopt;
    }
    std::u16string unidades;
    unidades.reserve(valor.dados.size() / 2);
    // Low byte first: 5A 00 gives 'Z'. The bound i + 1 leaves out an odd last byte.
    for (std::size_t i = 0; i + 1 < valor.dados.size(); i += 2) {
        unidades.push_back(static_cast<char16_t>(valor.dados[i] | (valor.dados[i + 1] << 8U)));
    }
    while (!unidades.empty() && unidades.back() == u'\0') unidades.pop_back();
    // Done after the trailing NULs are dropped, so that the terminators do not become line feeds:
    // A, NUL, B, NUL, NUL reads as "A\nB".
    if (valor.tipo == TipoValor::multi_sz) {
        std::replace(unidades.begin(), unidades.end(), u'\0', u'\n');
    }
    return utf16_para_utf8(unidades);
}

std::optional<std::uint32_t> dword_de_valor(const ValorRegisto& valor) {
    // Checked before any indexing, as both byte orders read d[0] to d[3].
    if (valor.dados.size() != 4) return std::nullopt;
    const auto& d = valor.dados;
    if (valor.tipo == TipoValor::dword) {
        return static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8U) |
               (static_cast<std::uint32_t>(d[2]) << 16U) |
               (static_cast<std::uint32_t>(d[3]) << 24U);
    }
    if (valor.tipo == TipoValor::dword_big_endian) {
        // The most significant byte comes first: 00 00 00 01 reads as 1.
        return static_cast<std::uint32_t>(d[3]) | (static_cast<std::uint32_t>(d[2]) << 8U) |
               (static_cast<std::uint32_t>(d[1]) << 16U) |
               (static_cast<std::uint32_t>(d[0]) << 24U);
    }
    return std::nullopt;
}

namespace {

std::string entre_aspas(std::string_view texto) { return "\"" + std::string(texto) + "\""; }

bool tem_z(std::string_view texto) { return texto.find_first_of("Zz") != std::string_view::npos; }

// Nothing is returned both when the value is absent and when it is not of a text type.
std::optional<std::string> ler_teclas_desligadas(ChaveRegisto& chave) {
    const auto valor = chave.ler(valor_teclas_desligadas);
    if (!valor) return std::nullopt;
    return texto_de_valor(*valor);
}

}  // namespace

bool IntegracaoRegisto::esta_registado() {
    // The first menu key stands for the whole integration; the other two are not looked at.
    return registo_.abrir_chave(chaves_menu[0].caminho, AcessoRegisto::leitura).ok();
}

Resultado<> IntegracaoRegisto::instalar_integracao() {
    // The quotes keep a program path with spaces in one piece in the commands below.
    const std::string exe = entre_aspas(processos_.caminho_executavel());
    for (const auto& menu : chaves_menu) {
        auto chave = registo_.criar_chave(menu.caminho);
        if (!chave) return chave.falha();
        if (auto r = chave.valor()->escrever_texto("", texto_menu); !r) return r;
        // The suffix selects the first icon in the executable.
        if (auto r = chave.valor()->escrever_texto("Icon", exe + ",0"); !r) return r;
        if (auto r = chave.valor()->escrever_texto("MultiSelectModel", "Player"); !r) return r;
        auto comando = registo_.criar_chave(std::string(menu.caminho) + "\\command");
        if (!comando) return comando.falha();
        // The marker is quoted too, so that a chosen path with spaces arrives as one argument:
        // "…\ravoqt.exe" "%1".
        if (auto r = comando.valor()->escrever_texto("", exe + " " + entre_aspas(menu.marcador));
            !r) {
            return r;
        }
    }
    auto arranque = registo_.criar_chave(chave_arranque);
    if (!arranque) return arranque.falha();
    if (auto r = arranque.valor()->escrever_texto(valor_arranque, exe + " --fundo"); !r) return r;
    return tirar_win_z();
}

Resultado<> IntegracaoRegisto::tirar_win_z() {
    auto avancado = registo_.criar_chave(chave_avancado);
    if (!avancado) return avancado.falha();
    const std::string antes = ler_teclas_desligadas(*avancado.valor()).value_or("");
    // Already listed (by the user or someone else): not ours to give back later.
    if (tem_z(antes)) return {};
    // Letters already there are kept: "D" becomes "DZ".
    if (auto r = avancado.valor()->escrever_texto(valor_teclas_desligadas, antes + "Z"); !r) {
        return r;
    }
    // Reached only when this call has added the Z. Writing the marker in the early return above
    // would make removal take away a Z that was there before.
    auto propria = registo_.criar_chave(chave_propria);
    if (!propria) return propria.falha();
    return propria.valor()->escrever_dword(valor_tirou_win_z, 1);
}

void IntegracaoRegisto::remover_integracao() {
    // Results are dropped on purpose, so that a missing key does not stop the rest of the removal.
    for (const auto& menu : chaves_menu) (void)registo_.apagar_arvore(menu.caminho);
    if (auto arranque = registo_.abrir_chave(chave_arranque, AcessoRegisto::escrita)) {
        (void)arranque.valor()->apagar_valor(valor_arranque);
    }
    {
        // The block lets go of this key before its tree is deleted at the end of the method.
        auto propria = registo_.abrir_chave(chave_propria, AcessoRegisto::leitura);
        if (!propria) return;
        const auto marcador = propria.valor()->ler(valor_tirou_win_z);
        // An absent marker, one of another type or size, or a value other than 1 leaves the
        // hotkeys untouched.
        if (!marcador || dword_de_valor(*marcador) != 1U) return;
    }
    if (auto avancado = registo_.abrir_chave(chave_avancado, AcessoRegisto::leitura_escrita)) {
        ChaveRegisto& chave = *avancado.valor();
        const auto teclas = ler_teclas_desligadas(chave);
        if (!teclas) {
            (void)chave.apagar_valor(valor_teclas_desligadas);
        } else {
            std::string resto = *teclas;
            // Both cases go, matching what tem_z accepts, and other letters stay: "DZ" becomes
            // "D". When nothing is left, the value is deleted instead of being stored empty.
            std::erase_if(resto, [](char c) { return c == 'Z' || c == 'z'; });
            if (resto.empty()) {
                (void)chave.apagar_valor(valor_teclas_desligadas);
            } else {
                (void)chave.escrever_texto(valor_teclas_desligadas, resto);
            }
        }
    }
    (void)registo_.apagar_arvore(chave_propria);
}

// The hotkey is written before Explorer is ended, because Explorer reads the setting when it
// starts. The caller is blocked for at least the 1500 ms pause.
void IntegracaoRegisto::reiniciar_gestor_ficheiros() {
    (void)tirar_win_z();
    (void)processos_.executar("taskkill", {"/f", "/im", "explorer.exe"});
    relogio_.dormir(pausa_reinicio_explorador);
    // Windows may bring Explorer back by itself, so it is looked for first; launching it again
    // then would be a second start. If the listing fails, the launch goes ahead.
    const auto lista =
        processos_.executar_capturando("tasklist", {"/fi", "imagename eq explorer.exe", "/nh"});
    if (lista) {
        std::string saida = utf8_reparado(lista.valor().saida);
        // Lowercased because the image name may be listed as "Explorer.EXE".
        std::transform(saida.begin(), saida.end(), saida.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if (saida.find("explorer.exe") != std::string::npos) return;
    }
    (void)processos_.lancar("explorer.exe", {});
}

}  // namespace ravoqt
