/*
 * Wraps the session bus connection to the desktop portal and turns its two-step requests, a method
 * call followed by a Response signal, into one blocking call. pedir subscribes, makes the call,
 * learns the request's path from the reply and runs a private main context until ao_responder has
 * stored the response for that path or the time is up. Concurrent calls share only the connection
 * and the atomic counter behind the tokens. versao and chamar serve methods whose reply is the
 * answer itself.
 */
#include "plataforma/linux/wayland/portal/ligacao_portal.hpp"

#include <map>
#include <string_view>

namespace ravoqt {

namespace {

// Bounds the method reply alone. In pedir the wait for the response starts afterwards, so a call
// with a 20 s limit can take about 25 s.
constexpr int limite_chamada_ms = 5000;

// unique_ptr does not run its deleter on null, so a call without an error needs no test here.
struct ErroGlib {
    void operator()(GError* erro) const { g_error_free(erro); }
};
using Erro = std::unique_ptr<GError, ErroGlib>;

// The responses of one wait, by request path; filled on the waiting thread's own context.
struct Espera {
    // Keyed by path because the subscription names no path: responses to other requests on the
    // same connection can land here too.
    std::map<std::string, RespostaPortal> respostas;
    // Set by the subscription's destroy notification, after which nothing points at this object.
    bool libertada = false;
};

// Runs only while pedir iterates its own context, on the same thread, so the map needs no lock.
void ao_responder(GDBusConnection* /*barramento*/, const char* /*emissor*/, const char* caminho,
                  const char* /*interface*/, const char* /*sinal*/, GVariant* parametros,
                  gpointer dados) {
    // The type has to be checked before g_variant_get, whose format string must match the value.
    if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(ua{sv})"))) return;
    RespostaPortal resposta;
    GVariant* resultados = nullptr;
    g_variant_get(parametros, "(u@a{sv})", &resposta.codigo, &resultados);
    resposta.resultados = tomar_variante(resultados);
    // Stored whatever the path, since pedir picks out its own afterwards.
    static_cast<Espera*>(dados)->respostas[caminho] = std::move(resposta);
}

}  // namespace

// Null gives an empty Variante. A floating reference is taken over as it is; a value that is not
// floating gains a reference.
Variante tomar_variante(GVariant* variante) {
    return Variante(variante != nullptr ? g_variant_ref_sink(variante) : nullptr);
}

std::unique_ptr<LigacaoPortal> LigacaoPortal::ligar() {
    GDBusConnection* barramento = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (barramento == nullptr) return nullptr;
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<LigacaoPortal>(new LigacaoPortal(barramento));
}

// Gives back the reference from g_bus_get_sync; the connection itself is shared within the
// process.
LigacaoPortal::~LigacaoPortal() { g_object_unref(barramento_); }

// Waits up to 20 s, four times the usual limit, as the bus may first have to start the portal
// service. An error, a timeout and a version that is not a uint32 all give nullopt.
std::optional<std::uint32_t> LigacaoPortal::versao(const char* interface) {
    GVariant* resposta = g_dbus_connection_call_sync(
        barramento_, nome_portal, caminho_portal, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        limite_chamada_ms * 4, nullptr, nullptr);
    if (resposta == nullptr) return std::nullopt;
    const Variante dono(resposta);
    GVariant* valor = nullptr;
    g_variant_get(resposta, "(v)", &valor);
    const Variante valor_dono(valor);
    if (!g_variant_is_of_type(valor, G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(valor);
}

Resultado<RespostaPortal> LigacaoPortal::pedir(
    const char* interface, const char* metodo,
    const std::function<GVariant*(const char* token)>& argumentos,
    std::chrono::milliseconds limite) {
    // The counter keeps the tokens of concurrent calls apart: "ravoqt0", "ravoqt1" and so on.
    const std::string token = "ravoqt" + std::to_string(pedidos_.fetch_add(1));
    // The response is a signal: it is listened for on a context of this call's own, before the
    // call, so that a quick answer is not missed. Only the portal's own signals count.
    GMainContext* contexto = g_main_context_new();
    // Has to come before the subscription, which delivers to the context that is the thread's
    // default when it is made.
    g_main_context_push_thread_default(contexto);
    Espera espera;
    const guint subscricao = g_dbus_connection_signal_subscribe(
        barramento_, nome_portal, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, ao_responder, &espera,
        [](gpointer dados) { static_cast<Espera*>(dados)->libertada = true; });

    GError* erro_bruto = nullptr;
    // argumentos returns a floating tuple, which the call takes over. A response that comes while
    // this blocks waits in contexto.
    GVariant* resposta = g_dbus_connection_call_sync(
        barramento_, nome_portal, caminho_portal, interface, metodo, argumentos(token.c_str()),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, limite_chamada_ms, nullptr, &erro_bruto);
    const Erro erro(erro_bruto);
    std::string pedido;
    if (resposta != nullptr) {
        const char* caminho = nullptr;
        g_variant_get(resposta, "(&o)", &caminho);
        // Copied because caminho points into resposta, released on the next line.
        pedido = caminho;
        g_variant_unref(resposta);
    }

    bool expirou = false;
    if (!pedido.empty()) {
        // The limit is in milliseconds: five minutes become 300000.
        GSource* relogio = g_timeout_source_new(static_cast<guint>(limite.count()));
        g_source_set_callback(
            relogio,
            [](gpointer dados) {
                *static_cast<bool*>(dados) = true;
                return G_SOURCE_REMOVE;
            },
            &expirou, nullptr);
        g_source_attach(relogio, contexto);
        // Each iteration blocks until something happens on the context. A response for another
        // path wakes the loop and it waits on; the clock makes sure that it ends.
        while (!espera.respostas.contains(pedido) && !expirou) {
            g_main_context_iteration(contexto, TRUE);
        }
        g_source_destroy(relogio);
        g_source_unref(relogio);
    }
    g_dbus_connection_signal_unsubscribe(barramento_, subscricao);
    // The subscription lets go of `espera` on this context: wait for that before it goes.
    while (!espera.libertada) g_main_context_iteration(contexto, TRUE);
    // There is no return between the push and this pop, which must happen on the same thread;
    // failures are reported only below.
    g_main_context_pop_thread_default(contexto);
    g_main_context_unref(contexto);

    if (pedido.empty()) {
        return Falha{std::string(metodo) + ": " + (erro ? erro->message : "sem resposta")};
    }
    // The map decides, not expirou: a response that arrived together with the timeout still
    // counts.
    const auto encontrada = espera.respostas.find(pedido);
    if (encontrada == espera.respostas.end()) {
        (void)chamar("org.freedesktop.portal.Request", "Close", nullptr, pedido.c_str());
        return Falha{std::string(metodo) + ": sem resposta em " + std::to_string(limite.count()) +
                     " ms"};
    }
    // Moved because Variante cannot be copied.
    return std::move(encontrada->second);
}

// A floating argumentos is taken over by the call; null means no parameters. The reply may be of
// any type and is discarded. False covers a D-Bus error as well as no reply within 5 s.
bool LigacaoPortal::chamar(const char* interface, const char* metodo, GVariant* argumentos,
                           const char* caminho) {
    GVariant* resposta = g_dbus_connection_call_sync(
        barramento_, nome_portal, caminho, interface, metodo, argumentos, nullptr,
        G_DBUS_CALL_FLAGS_NONE, limite_chamada_ms, nullptr, nullptr);
    if (resposta == nullptr) return false;
    g_variant_unref(resposta);
    return true;
}

// sessao has to be a valid object path; callers make sure that it is not empty first.
void LigacaoPortal::fechar_sessao(const std::string& sessao) {
    (void)chamar("org.freedesktop.portal.Session", "Close", nullptr, sessao.c_str());
}

std::string texto_de(GVariant* dicionario, const char* chave) {
    if (dicionario == nullptr) return {};
    // Looked up without an expected type, because two types are accepted below.
    const Variante valor(g_variant_lookup_value(dicionario, chave, nullptr));
    // A session handle comes as a string from some portals and as an object path from others.
    if (!valor || (!g_variant_is_of_type(valor.get(), G_VARIANT_TYPE_STRING) &&
                   !g_variant_is_of_type(valor.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
        return {};
    }
    // The returned std::string is built before valor releases the text it is copied from.
    return g_variant_get_string(valor.get(), nullptr);
}

}  // namespace ravoqt
