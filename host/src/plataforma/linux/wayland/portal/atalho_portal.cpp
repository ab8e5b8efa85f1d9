/*
 * Binds one global shortcut through the GlobalShortcuts portal and passes its presses and trigger
 * changes to two callbacks. ligar checks that the portal is there, subscribes to its signals and
 * then has tentar open a session for each proposed trigger until one gets a key or the user
 * refuses. tentar records the session in sessao_ and reads the reported trigger with
 * gatilho_na_lista; largar undoes that when no key came of it. Signals reach ao_sinal, possibly on
 * another thread, which compares their session with sessao_ under trinco_ and drops those of
 * another session.
 */
#include "plataforma/linux/wayland/portal/atalho_portal.hpp"

#include <chrono>
#include <cstring>

namespace ravoqt {

namespace {

constexpr const char* interface_gs = "org.freedesktop.portal.GlobalShortcuts";
constexpr std::chrono::seconds espera_curta{20};
// Binding may show the desktop's own dialog, where the user reads and chooses.
constexpr std::chrono::minutes espera_escolha{5};

}  // namespace

// Null is accepted because callers pass on the result of a lookup as it is. tentar relies on the
// two negative answers being distinct: nullopt makes it go on to BindShortcuts, while an empty
// string means the shortcut is already known but has no key.
std::optional<std::string> gatilho_na_lista(GVariant* atalhos) {
    if (atalhos == nullptr || !g_variant_is_of_type(atalhos, G_VARIANT_TYPE("a(sa{sv})"))) {
        return std::nullopt;
    }
    GVariantIter iterador;
    g_variant_iter_init(&iterador, atalhos);
    const char* id = nullptr;
    GVariant* propriedades = nullptr;
    std::optional<std::string> gatilho;
    // The loop releases propriedades at each new round and id only borrows from the list. Leaving
    // with break would leak the current propriedades, so the loop runs to its end and the test on
    // gatilho makes the first match win.
    while (g_variant_iter_loop(&iterador, "(&s@a{sv})", &id, &propriedades)) {
        if (!gatilho && std::strcmp(id, id_atalho_portal) == 0) {
            gatilho = texto_de(propriedades, "trigger_description");
        }
    }
    return gatilho;
}

AtalhoPortal::AtalhoPortal(LigacaoPortal& portal, std::string descricao,
                           std::function<void(std::string_view)> registar_log, Ouvintes ouvintes)
    : portal_(portal),
      descricao_(std::move(descricao)),
      registar_log_(std::move(registar_log)),
      ouvintes_(std::move(ouvintes)) {}

AtalhoPortal::~AtalhoPortal() {
    // The subscription holds a raw pointer to this object. Zero means ligar never came as far as
    // subscribing.
    if (subscricao_ != 0) g_dbus_connection_signal_unsubscribe(portal_.barramento(), subscricao_);
}

// Builds a one-entry list such as [("capturar", {description, preferred_trigger: "LOGO+z"})]. The
// result is a floating reference, which the builder or g_variant_new it is handed to takes over,
// so each request needs a fresh one. descricao_ has to be valid UTF-8 for g_variant_new_string.
GVariant* AtalhoPortal::lista(const char* gatilho) const {
    GVariantBuilder propriedades;
    g_variant_builder_init(&propriedades, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&propriedades, "{sv}", "description",
                          g_variant_new_string(descricao_.c_str()));
    g_variant_builder_add(&propriedades, "{sv}", "preferred_trigger",
                          g_variant_new_string(gatilho));
    GVariantBuilder atalhos;
    g_variant_builder_init(&atalhos, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&atalhos, "(s@a{sv})", id_atalho_portal,
                          g_variant_builder_end(&propriedades));
    return g_variant_builder_end(&atalhos);
}

void AtalhoPortal::ao_sinal(GDBusConnection* /*barramento*/, const char* /*emissor*/,
                            const char* /*caminho*/, const char* /*interface*/, const char* sinal,
                            GVariant* parametros, gpointer dados) {
    auto* atalho = static_cast<AtalhoPortal*>(dados);
    const char* sessao = nullptr;
    {
        // The tuple test comes first because g_variant_n_children may only be called on a
        // container. Both signals handled below carry the session first and the id or the list
        // second.
        if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE_TUPLE) ||
            g_variant_n_children(parametros) < 2) {
            return;
        }
        const Variante primeiro(g_variant_get_child_value(parametros, 0));
        if (!g_variant_is_of_type(primeiro.get(), G_VARIANT_TYPE_OBJECT_PATH)) return;
        // This text belongs to primeiro and is valid only until the end of this block.
        sessao = g_variant_get_string(primeiro.get(), nullptr);
        const std::lock_guard trava(atalho->trinco_);
        // The subscription covers the signals of every session on this connection, so the
        // comparison is made here. An empty sessao_ means no session yet, or one given up by
        // largar. The lock ends with the block, so the callbacks run without it.
        if (atalho->sessao_.empty() || atalho->sessao_ != sessao) return;
    }
    if (std::strcmp(sinal, "Activated") == 0) {
        const Variante id(g_variant_get_child_value(parametros, 1));
        if (g_variant_is_of_type(id.get(), G_VARIANT_TYPE_STRING) &&
            std::strcmp(g_variant_get_string(id.get(), nullptr), id_atalho_portal) == 0) {
            atalho->ouvintes_.ao_premir();
        }
    } else if (std::strcmp(sinal, "ShortcutsChanged") == 0) {
        const Variante atalhos(g_variant_get_child_value(parametros, 1));
        // Only a trigger with text is passed on: a list that drops the shortcut, or names it
        // without a key, does not reach ao_mudar.
        if (auto gatilho = gatilho_na_lista(atalhos.get()); gatilho && !gatilho->empty()) {
            atalho->ouvintes_.ao_mudar(*gatilho);
        }
    }
}

// Pass a copy of the session's path, not sessao_ itself, which is emptied before the path is used
// to close the session.
void AtalhoPortal::largar(const std::string& sessao) {
    {
        // Forgetting the session first makes ao_sinal ignore what still arrives while it closes.
        // The lock is let go before the D-Bus call, which can block for seconds.
        const std::lock_guard trava(trinco_);
        sessao_.clear();
    }
    portal_.fechar_sessao(sessao);
}

// Has three outcomes that ligar tells apart: a Falha ends the attempts, an empty string moves on
// to the next trigger, and text is the bound trigger. sessao_ stays set only in the last case.
Resultado<std::string> AtalhoPortal::tentar(const char* token_sessao, const char* gatilho) {
    // KDE Plasma 5.27 binds the shortcuts given with the session and answers them there;
    // portals that follow the later form bind them in BindShortcuts.
    auto criada = portal_.pedir(
        interface_gs, "CreateSession",
        [&](const char* token) {
            GVariantBuilder opcoes;
            g_variant_builder_init(&opcoes, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&opcoes, "{sv}", "handle_token", g_variant_new_string(token));
            g_variant_builder_add(&opcoes, "{sv}", "session_handle_token",
                                  g_variant_new_string(token_sessao));
            g_variant_builder_add(&opcoes, "{sv}", "shortcuts", lista(gatilho));
            return g_variant_new("(@a{sv})", g_variant_builder_end(&opcoes));
        },
        espera_curta);
    if (!criada) return criada.falha();
    if (criada.valor().codigo != 0) return Falha{"o GlobalShortcuts recusou uma sessão"};
    // Borrowed from criada, which has to outlive the uses below.
    GVariant* resultados = criada.valor().resultados.get();
    const std::string sessao = texto_de(resultados, "session_handle");
    if (sessao.empty()) return Falha{"o GlobalShortcuts não indicou nenhuma sessão"};
    {
        // Recorded before BindShortcuts, so that signals arriving while the binding waits are
        // already accepted as ours.
        const std::lock_guard trava(trinco_);
        sessao_ = sessao;
    }
    const Variante na_sessao(
        resultados != nullptr ? g_variant_lookup_value(resultados, "shortcuts", nullptr) : nullptr);
    auto obtido = gatilho_na_lista(na_sessao.get());
    // Tests for nullopt, not for empty text: a CreateSession answer that names the shortcut
    // without a key skips the binding and ends at the empty check below.
    if (!obtido) {
        auto ligados = portal_.pedir(
            interface_gs, "BindShortcuts",
            [&](const char* token) {
                GVariantBuilder opcoes;
                g_variant_builder_init(&opcoes, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&opcoes, "{sv}", "handle_token", g_variant_new_string(token));
                return g_variant_new("(o@a(sa{sv})s@a{sv})", sessao.c_str(), lista(gatilho), "",
                                     g_variant_builder_end(&opcoes));
            },
            espera_escolha);
        // Refused in the desktop's dialog: the fallback is not asked for in a second one.
        if (ligados && ligados.valor().codigo == 1) {
            largar(sessao);
            return Falha{"o utilizador recusou o atalho"};
        }
        // A failed call, a timeout or any code besides 0 and 1 leaves obtido unset. That ends in
        // an empty string instead of a Falha, so ligar still tries the fallback trigger.
        if (ligados && ligados.valor().codigo == 0 && ligados.valor().resultados) {
            const Variante atalhos(
                g_variant_lookup_value(ligados.valor().resultados.get(), "shortcuts", nullptr));
            obtido = gatilho_na_lista(atalhos.get());
        }
    }
    if (!obtido || obtido->empty()) {
        largar(sessao);
        return std::string();
    }
    return *obtido;
}

// subscricao_ holds a single id, so this is to be called once per object.
std::optional<std::string> AtalhoPortal::ligar() {
    if (!portal_.versao(interface_gs)) {
        registar_log_(
            "portal: o ambiente não oferece o portal GlobalShortcuts; o atalho do próprio ambiente "
            "corre `ravoqt --capturar`");
        return std::nullopt;
    }
    // Listened for before binding, so that no early press is lost; only the portal's signals.
    subscricao_ = g_dbus_connection_signal_subscribe(
        portal_.barramento(), nome_portal, interface_gs, nullptr, caminho_portal, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, ao_sinal, this, nullptr);
    // Stays as the reason when both triggers end without a key; a Falha replaces it.
    std::string porque = "o ambiente não lhe associou nenhuma tecla";
    // A fixed session token: KDE names the shortcut's owner after it, so a key the user chose in
    // the desktop's settings is found again at the next start.
    for (const auto& [token, gatilho] :
         {std::pair{"ravoqt", gatilho_win_z}, std::pair{"ravoqt_reserva", gatilho_reserva}}) {
        // If "LOGO+z" comes back empty, the next round proposes "CTRL+SHIFT+ALT+c" under its own
        // session token. The first session has been closed by then, so at most one is open.
        auto obtido = tentar(token, gatilho);
        if (!obtido) {
            porque = obtido.falha().texto;
            break;
        }
        if (!obtido.valor().empty()) {
            registar_log_("portal: o atalho da captura é " + obtido.valor() + " (GlobalShortcuts)");
            // Runs on the thread that called ligar, whereas later changes come through ao_sinal.
            ouvintes_.ao_mudar(obtido.valor());
            return obtido.valor();
        }
    }
    registar_log_("portal: sem atalho pelo GlobalShortcuts (" + porque +
                  "); o atalho do próprio ambiente corre `ravoqt --capturar`");
    return std::nullopt;
}

}  // namespace ravoqt
