/*
 * Adds and removes one custom shortcut in GNOME's settings through GSettings. Both directions open
 * the media-keys settings and the entry at its own path, and change nothing unless both schemas
 * are installed. Installing fills the entry before its path joins the list, and removing takes the
 * path out before the keys are reset, so the list does not name an entry still being filled or
 * cleared. The integration class runs its base first and then adds or removes the shortcut.
 */
#include "plataforma/linux/wayland/atalho_gnome.hpp"

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "plataforma/linux/integracao_xdg.hpp"

namespace ravoqt {

namespace {

struct LibertarObjeto {
    void operator()(gpointer objeto) const { g_object_unref(objeto); }
};
using Definicoes = std::unique_ptr<GSettings, LibertarObjeto>;

// The settings of a schema at `caminho` (empty: its own path); nothing when it is not installed,
// where GSettings itself would end the program.
Definicoes abrir(std::string_view esquema, std::string_view caminho = {}) {
    GSettingsSchemaSource* fonte = g_settings_schema_source_get_default();
    if (fonte == nullptr) return nullptr;
    GSettingsSchema* descricao =
        g_settings_schema_source_lookup(fonte, std::string(esquema).c_str(), TRUE);
    if (descricao == nullptr) return nullptr;
    // GSettings holds its own reference to the schema, so the one from the lookup is dropped just
    // below.
    Definicoes definicoes(g_settings_new_full(
        descricao, nullptr, caminho.empty() ? nullptr : std::string(caminho).c_str()));
    g_settings_schema_unref(descricao);
    return definicoes;
}

std::vector<std::string> lista(GSettings* teclas) {
    std::vector<std::string> caminhos;
    gchar** valores = g_settings_get_strv(teclas, "custom-keybindings");
    for (gchar** v = valores; v != nullptr && *v != nullptr; ++v) caminhos.emplace_back(*v);
    g_strfreev(valores);
    return caminhos;
}

void por_lista(GSettings* teclas, const std::vector<std::string>& caminhos) {
    std::vector<const gchar*> valores;
    valores.reserve(caminhos.size() + 1);
    for (const auto& caminho : caminhos) valores.push_back(caminho.c_str());
    // The array must end in a null pointer. Its elements borrow the text of `caminhos`, which
    // outlives the call.
    valores.push_back(nullptr);
    g_settings_set_strv(teclas, "custom-keybindings", valores.data());
}

}  // namespace

bool ambiente_gnome(std::string_view desktop_atual) {
    while (!desktop_atual.empty()) {
        // Whole elements are compared: "ubuntu:GNOME" gives 6, drops 7 characters and then matches
        // "GNOME", while "GNOME-Classic" alone does not match. The clamps keep the last element,
        // which has no colon after it, in range.
        const std::size_t fim = std::min(desktop_atual.find(':'), desktop_atual.size());
        if (desktop_atual.substr(0, fim) == "GNOME") return true;
        desktop_atual.remove_prefix(std::min(fim + 1, desktop_atual.size()));
    }
    return false;
}

Resultado<> instalar_atalho_gnome(const std::filesystem::path& lancador) {
    const Definicoes teclas = abrir(esquema_teclas_gnome);
    const Definicoes atalho = abrir(esquema_atalho_gnome, caminho_atalho_gnome);
    if (!teclas || !atalho) {
        return Falha{"atalho do GNOME: as definições " + std::string(esquema_teclas_gnome) +
                     " não estão instaladas"};
    }
    // The path is quoted for a shell because the setting holds one command line, not a list of
    // arguments.
    const std::string comando = argumento_shell(lancador.string()) + " --capturar";
    g_settings_set_string(atalho.get(), "name", "ravoQT");
    g_settings_set_string(atalho.get(), "command", comando.c_str());
    gchar* combinacao = g_settings_get_string(atalho.get(), "binding");
    if (combinacao == nullptr || *combinacao == '\0') {
        g_settings_set_string(atalho.get(), "binding",
                              std::string(combinacao_atalho_gnome).c_str());
    }
    g_free(combinacao);
    auto caminhos = lista(teclas.get());
    if (std::find(caminhos.begin(), caminhos.end(), caminho_atalho_gnome) == caminhos.end()) {
        caminhos.emplace_back(caminho_atalho_gnome);
        por_lista(teclas.get(), caminhos);
    }
    // GSettings writes asynchronously; this waits until the changes are handed over, so they
    // survive a program that ends right afterwards.
    g_settings_sync();
    return {};
}

void remover_atalho_gnome() {
    const Definicoes teclas = abrir(esquema_teclas_gnome);
    const Definicoes atalho = abrir(esquema_atalho_gnome, caminho_atalho_gnome);
    if (!teclas || !atalho) return;
    auto caminhos = lista(teclas.get());
    // Every copy of the path goes, duplicates included, and the list is written only when one was
    // found.
    const auto fim = std::remove(caminhos.begin(), caminhos.end(), caminho_atalho_gnome);
    if (fim != caminhos.end()) {
        caminhos.erase(fim, caminhos.end());
        por_lista(teclas.get(), caminhos);
    }
    for (const char* chave : {"name", "command", "binding"}) g_settings_reset(atalho.get(), chave);
    g_settings_sync();
}

Resultado<> IntegracaoGnome::instalar_integracao() {
    // When the base fails, its error is returned and GNOME's settings stay untouched.
    if (auto feito = base_.instalar_integracao(); !feito) return feito;
    return instalar_atalho_gnome(lancador_);
}

void IntegracaoGnome::remover_integracao() {
    base_.remover_integracao();
    remover_atalho_gnome();
}

}  // namespace ravoqt
