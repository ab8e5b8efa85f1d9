/*
 * Stands in for the window, hotkeys, tray, clipboard, keyboard, registry, processes and clock, so
 * a test can drive an Aplicacao and read back what it did. Ambiente builds one of each and wires
 * them into the application. A test sets public fields beforehand (queued clipboard results,
 * refused keys, taken chords), can act in the middle of a call through hooks such as `ao_dormir`,
 * and afterwards reads the recorded calls. Work meant for another thread waits in Fios until the
 * test runs it. There are no locks, so one thread must do everything.
 */
#pragma once

// In-memory doubles of the platform services used by the shortcut, capture, tray and
// file-manager integration tests.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "aplicacao.hpp"
#include "plataforma/area_transferencia.hpp"
#include "plataforma/atalhos.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/janela.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/registo.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/teclado.hpp"
#include "plataforma/windows/integracao_registo.hpp"
#include "ponte.hpp"
#include "unicode.hpp"

namespace ravoqt::duplos {

// Sleeps only move a fake clock forward; every sleep is remembered.
class RelogioFalso final : public Relogio {
  public:
    // The hook runs last, with the sleep recorded and the clock already moved, so a test acting
    // from it sees the time after the sleep.
    void dormir(std::chrono::milliseconds duracao) override {
        sonos.push_back(duracao);
        agora_ += duracao;
        if (ao_dormir) ao_dormir(duracao);
    }
    std::chrono::system_clock::time_point agora() override { return agora_; }
    // Moves time without recording a sleep: after dormir(100 ms) and avancar(50 ms) the clock is
    // 150 ms on, but total() gives 100 ms.
    void avancar(std::chrono::milliseconds d) { agora_ += d; }
    std::chrono::milliseconds total() const {
        std::chrono::milliseconds soma{0};
        for (auto s : sonos) soma += s;
        return soma;
    }

    std::vector<std::chrono::milliseconds> sonos;
    std::function<void(std::chrono::milliseconds)> ao_dormir;

  private:
    std::chrono::system_clock::time_point agora_{};
};

// Window calls are kept in one list, so their relative order can be checked. The close handler is
// dropped, so this window cannot replay a close request.
class JanelaFalsa final : public Janela {
  public:
    void mostrar() override { passos.emplace_back("mostrar"); }
    void restaurar() override { passos.emplace_back("restaurar"); }
    void focar() override { passos.emplace_back("focar"); }
    void esconder() override { passos.emplace_back("esconder"); }
    void ao_pedir_fecho(std::function<bool()> /*tratador*/) override {}
    std::vector<std::string> passos;
};

class ShellFalso final : public Shell {
  public:
    // Null for another label or when `tem_janela` is off, which lets a test take the path without
    // a window. The pointer is to a member and lives as long as the shell.
    Janela* janela(std::string_view rotulo) override {
        return tem_janela && rotulo == "main" ? &principal : nullptr;
    }
    void emitir(std::string_view evento, std::string payload_json) override {
        eventos.emplace_back(std::string(evento), std::move(payload_json));
    }
    // Runs the task before returning, so its effects are already visible to the caller's next
    // statement.
    void no_ciclo(std::function<void()> tarefa) override { tarefa(); }
    // Only the last code is kept; an empty `codigo_saida` means no exit was asked for.
    void sair(int codigo) override { codigo_saida = codigo; }

    std::vector<std::string> payloads(std::string_view evento) const {
        std::vector<std::string> r;
        for (const auto& [nome, payload] : eventos) {
            if (nome == evento) r.push_back(payload);
        }
        return r;
    }

    bool tem_janela = true;
    JanelaFalsa principal;
    std::vector<std::pair<std::string, std::string>> eventos;
    std::optional<int> codigo_saida;
};

// Chords held by other programs fail to register; `antes_de_registar` lets a test act in the
// middle of a registration (another thread winning the race, say).
class AtalhosFalsos final : public ServicoAtalhos {
  public:
    // Knows only our own chords: one held by another program reads as not registered, although
    // registar would fail for it.
    bool registado(const Acorde& a) override { return nossos.contains(chave(a)); }
    Resultado<> registar(const Acorde& a) override {
        // Recorded before the checks, so `registos` counts failed attempts as well.
        registos.push_back(a);
        // Must come before the two lookups: a chord that the hook puts in `nossos` or `de_outros`
        // makes this same call fail.
        if (antes_de_registar) antes_de_registar(a);
        if (nossos.contains(chave(a))) return Falha{"já registado por este processo"};
        if (de_outros.contains(chave(a))) return Falha{"ocupado por outro programa"};
        nossos.insert(chave(a));
        return {};
    }
    // Succeeds even for a chord we do not hold; the attempt is recorded either way.
    Resultado<> desregistar(const Acorde& a) override {
        desregistos.push_back(a);
        nossos.erase(chave(a));
        return {};
    }
    void ao_evento(Receptor receptor) override { receptor_ = std::move(receptor); }

    // Does not touch `nossos`: a chord that is already ours stays registered, and the other
    // program's claim only counts once we let go of it.
    void tomar_por_outro(const Acorde& a) { de_outros.insert(chave(a)); }
    void largar_por_outro(const Acorde& a) { de_outros.erase(chave(a)); }
    // Sets need an ordered key, so two chords are the same here when modifiers and key letter
    // match.
    static std::pair<unsigned, char> chave(const Acorde& a) { return {a.modificadores, a.tecla}; }

    std::set<std::pair<unsigned, char>> nossos;
    std::set<std::pair<unsigned, char>> de_outros;
    std::vector<Acorde> registos;
    std::vector<Acorde> desregistos;
    std::function<void(const Acorde&)> antes_de_registar;
    Receptor receptor_;
};

class BandejaFalsa final : public ServicoBandeja {
  public:
    // A set `falha_ao_criar` is returned as the error text and nothing is stored.
    Resultado<> criar_icone(const DescricaoIcone& d) override {
        if (falha_ao_criar) return Falha{*falha_ao_criar};
        icone = d;
        // Entries are copied into a map by id. Later text and enabled changes go to that map,
        // while `icone` keeps the entries as they were at creation.
        for (const auto& e : d.entradas) entradas[e.id] = e;
        return {};
    }
    // False for any id until an icon has been created, so mudar_dica fails before criar_icone.
    bool existe_icone(const std::string& id) override { return icone && icone->id == id; }
    Resultado<> mudar_dica(const std::string& id, const std::string& dica) override {
        if (!existe_icone(id)) return Falha{"sem ícone"};
        dicas.push_back(dica);
        icone->dica = dica;
        return {};
    }
    Resultado<> mudar_texto(const std::string& id, const std::string& texto) override {
        if (falha_nas_entradas) return Falha{"recusado"};
        entradas[id].texto = texto;
        return {};
    }
    Resultado<> ativar(const std::string& id, bool ativa) override {
        if (falha_nas_entradas) return Falha{"recusado"};
        entradas[id].ativa = ativa;
        return {};
    }

    std::optional<DescricaoIcone> icone;
    std::map<std::string, EntradaMenu> entradas;
    std::vector<std::string> dicas;
    std::optional<std::string> falha_ao_criar;
    bool falha_nas_entradas = false;
};

class TecladoFalso final : public Teclado {
  public:
    // Each call becomes its own batch, so one call with four events differs from two calls with
    // two. The events are copied because a span does not own them.
    bool enviar(std::span<const EventoTecla> eventos) override {
        lotes.emplace_back(eventos.begin(), eventos.end());
        if (ao_enviar) ao_enviar();
        return true;
    }
    std::vector<std::vector<EventoTecla>> lotes;
    std::function<void()> ao_enviar;
};

// Reads return the queued results in order (nothing = busy); when the queue runs dry the last
// one repeats.
class ClipboardFalso final : public AreaTransferencia {
  public:
    // The counter goes up before the comparison, so the first read is number 1. With
    // `muda_na_leitura` = 3 and `sequencia` = 7, the reads give 7, 7, 8, 8 and so on.
    std::uint32_t numero_sequencia() override {
        ++leituras_sequencia;
        if (muda_na_leitura && leituras_sequencia >= *muda_na_leitura) return sequencia + 1;
        return sequencia;
    }
    std::int64_t janela_da_frente() override { return frente; }
    std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite) override {
        limites.push_back(limite);
        // Runs before the queue is looked at, so the hook can still supply the result that this
        // read returns.
        if (ao_ler) ao_ler();
        if (respostas.empty()) return std::nullopt;
        auto r = respostas.front();
        // The last result is never removed. A queue of {nothing, A} reads as busy once and then as
        // A for good; an empty queue reads as busy.
        if (respostas.size() > 1) respostas.pop_front();
        return r;
    }

    std::uint32_t sequencia = 7;
    std::optional<int> muda_na_leitura;  // from this read of the number on, it is one higher
    int leituras_sequencia = 0;
    std::int64_t frente = 0;
    std::deque<std::optional<ConteudoClipboard>> respostas;
    std::vector<std::chrono::milliseconds> limites;
    std::function<void()> ao_ler;
};

// The HKEY_CURRENT_USER hive in memory. Key and value names compare without regard to case.
class RegistoMemoria final : public Registo {
  public:
    // A key holds only its values. Subkeys are separate entries of `nos` with a longer path.
    struct No {
        std::map<std::string, ValorRegisto> valores;
    };

    // Keeps the path instead of a pointer to the node and looks it up on each call, so a handle
    // that outlives its key fails cleanly after apagar_arvore.
    class ChaveMemoria final : public ChaveRegisto {
      public:
        ChaveMemoria(RegistoMemoria& r, std::string caminho, AcessoRegisto acesso)
            : r_(r), caminho_(std::move(caminho)), acesso_(acesso) {}
        Resultado<> escrever_texto(std::string_view nome, std::string_view texto) override {
            std::u16string u = utf8_para_utf16(texto);
            // The stored text includes its terminating null, and each UTF-16 unit goes in low byte
            // first: "Z" is stored as 5A 00 00 00.
            u.push_back(u'\0');
            std::vector<std::uint8_t> bytes;
            for (char16_t c : u) {
                bytes.push_back(static_cast<std::uint8_t>(c & 0xFFU));
                bytes.push_back(static_cast<std::uint8_t>(c >> 8U));
            }
            return escrever(nome, ValorRegisto{TipoValor::sz, std::move(bytes)});
        }
        // Low byte first, so 1 is stored as 01 00 00 00.
        Resultado<> escrever_dword(std::string_view nome, std::uint32_t v) override {
            return escrever(nome, ValorRegisto{TipoValor::dword,
                                               {static_cast<std::uint8_t>(v & 0xFFU),
                                                static_cast<std::uint8_t>((v >> 8U) & 0xFFU),
                                                static_cast<std::uint8_t>((v >> 16U) & 0xFFU),
                                                static_cast<std::uint8_t>(v >> 24U)}});
        }
        std::optional<ValorRegisto> ler(std::string_view nome) override {
            // A handle opened only for writing finds nothing, so code that asked for too little
            // access sees the value as absent.
            if (acesso_ == AcessoRegisto::escrita) return std::nullopt;
            auto* no = r_.no(caminho_);
            if (!no) return std::nullopt;
            auto it = no->valores.find(minusculas(nome));
            if (it == no->valores.end()) return std::nullopt;
            return it->second;
        }
        // Needs write access, and deleting a value that is not there is an error, not a success.
        Resultado<> apagar_valor(std::string_view nome) override {
            if (acesso_ == AcessoRegisto::leitura) return Falha{"acesso negado"};
            auto* no = r_.no(caminho_);
            if (!no || no->valores.erase(minusculas(nome)) == 0) return Falha{"não existe"};
            return {};
        }

      private:
        Resultado<> escrever(std::string_view nome, ValorRegisto valor) {
            if (acesso_ == AcessoRegisto::leitura) return Falha{"acesso negado"};
            // Key and value name are joined with "|" and lower-cased together; entries of
            // `valores_recusados` must have that same form to match.
            if (r_.valores_recusados.contains(minusculas(caminho_ + "|" + std::string(nome)))) {
                return Falha{"Acesso negado. (os error 5)"};
            }
            auto* no = r_.no(caminho_);
            if (!no) return Falha{"chave apagada"};
            no->valores[minusculas(nome)] = std::move(valor);
            // Counts successful writes only, but also those that store the value already there.
            ++r_.escritas;
            return {};
        }
        RegistoMemoria& r_;
        std::string caminho_;
        AcessoRegisto acesso_;
    };

    Resultado<std::unique_ptr<ChaveRegisto>> criar_chave(std::string_view caminho) override {
        const std::string c = minusculas(caminho);
        // Checked before anything is inserted, so a refused key leaves no parents behind. Only the
        // exact path is refused, not the keys below it.
        if (chaves_recusadas.contains(c)) return Falha{"Acesso negado. (os error 5)"};
        // Parents come into being with the key.
        for (std::size_t p = c.find('\\'); p != std::string::npos; p = c.find('\\', p + 1)) {
            // For a\b\c this makes a and then a\b. Indexing the map inserts only what is absent,
            // so existing keys keep their values.
            nos[c.substr(0, p)];
        }
        nos[c];
        return std::unique_ptr<ChaveRegisto>(
            std::make_unique<ChaveMemoria>(*this, c, AcessoRegisto::leitura_escrita));
    }
    Resultado<std::unique_ptr<ChaveRegisto>> abrir_chave(std::string_view caminho,
                                                         AcessoRegisto acesso) override {
        const std::string c = minusculas(caminho);
        // Noted before the existence check, so a test can see which access was asked for even when
        // the key is missing.
        aberturas.emplace_back(c, acesso);
        if (!nos.contains(c)) return Falha{"O sistema não conseguiu localizar (os error 2)"};
        return std::unique_ptr<ChaveRegisto>(std::make_unique<ChaveMemoria>(*this, c, acesso));
    }
    Resultado<> apagar_arvore(std::string_view caminho) override {
        const std::string c = minusculas(caminho);
        if (!nos.contains(c)) return Falha{"não existe"};
        // The added backslash limits the match to real descendants: deleting a\b takes a\b\c with
        // it but leaves a\bc.
        std::erase_if(nos, [&](const auto& par) {
            return par.first == c || par.first.starts_with(c + "\\");
        });
        return {};
    }

    // Test helpers.
    bool existe(std::string_view caminho) const { return nos.contains(minusculas(caminho)); }
    // Looks straight into the map, so checking a value needs no access rights and adds nothing to
    // `aberturas`.
    std::optional<ValorRegisto> valor(std::string_view caminho, std::string_view nome) const {
        auto it = nos.find(minusculas(caminho));
        if (it == nos.end()) return std::nullopt;
        auto v = it->second.valores.find(minusculas(nome));
        if (v == it->second.valores.end()) return std::nullopt;
        return v->second;
    }
    // Empty both when the value is absent and when its type does not hold text; use valor() to
    // tell these apart.
    std::optional<std::string> texto(std::string_view caminho, std::string_view nome) const {
        auto v = valor(caminho, nome);
        if (!v) return std::nullopt;
        return texto_de_valor(*v);
    }
    // Goes through the ordinary write, so seeding adds to `escritas`. Take the starting count
    // after seeding when counting writes.
    void por_texto(std::string_view caminho, std::string_view nome, std::string_view t) {
        (void)criar_chave(caminho).valor()->escrever_texto(nome, t);
    }
    void por_valor(std::string_view caminho, std::string_view nome, ValorRegisto v) {
        (void)criar_chave(caminho);
        // Stored directly, with any type and any number of bytes, so malformed values can be
        // seeded. It does not count in `escritas`.
        nos[minusculas(caminho)].valores[minusculas(nome)] = std::move(v);
    }

    // Folds A to Z only. Other bytes pass unchanged, so UTF-8 sequences stay intact, but accented
    // letters still differ by case.
    static std::string minusculas(std::string_view t) {
        std::string r(t);
        std::transform(r.begin(), r.end(), r.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return r;
    }

    std::map<std::string, No> nos;
    std::set<std::string> chaves_recusadas;   // lower-case key paths that cannot be created
    std::set<std::string> valores_recusados;  // lower-case "key|value" that cannot be written
    std::vector<std::pair<std::string, AcessoRegisto>> aberturas;
    int escritas = 0;

  private:
    // Null when the key does not exist, which callers must check. Map nodes do not move, so the
    // pointer holds until that key is erased.
    No* no(const std::string& caminho) {
        auto it = nos.find(caminho);
        return it == nos.end() ? nullptr : &it->second;
    }
};

// Starts no program. The three kinds of call share one list, so their order relative to each other
// can be checked.
class ProcessosFalsos final : public Processos {
  public:
    std::string caminho_executavel() override { return exe; }
    Resultado<int> executar(const std::string& programa,
                            const std::vector<std::string>& argumentos) override {
        chamadas.push_back(linha("executar", programa, argumentos));
        return 0;
    }
    Resultado<SaidaProcesso> executar_capturando(
        const std::string& programa, const std::vector<std::string>& argumentos) override {
        chamadas.push_back(linha("capturar", programa, argumentos));
        // The call is already recorded here, so a program that fails to start still shows up in
        // `chamadas`.
        if (!saida_tasklist) return Falha{"não arrancou"};
        return SaidaProcesso{0, *saida_tasklist, ""};
    }
    Resultado<> lancar(const std::string& programa,
                       const std::vector<std::string>& argumentos) override {
        chamadas.push_back(linha("lancar", programa, argumentos));
        return {};
    }

    // The brackets mark where each argument begins and ends: [a b] is one argument, [a] [b] are
    // two.
    static std::string linha(std::string_view como, const std::string& programa,
                             const std::vector<std::string>& argumentos) {
        std::string r = std::string(como) + " " + programa;
        for (const auto& a : argumentos) r += " [" + a + "]";
        return r;
    }

    std::string exe = R"(D:\App\prog.exe)";
    std::optional<std::string> saida_tasklist;
    std::vector<std::string> chamadas;
};

// Threads started by the services are kept and run when the test says so.
struct Fios {
    std::vector<std::function<void()>> pendentes;
    LancarFio lancador() {
        // The returned function points back at this object, which must stay in place for as long
        // as it is used.
        return [this](std::function<void()> tarefa) { pendentes.push_back(std::move(tarefa)); };
    }
    void correr_todos() {
        // The list is taken out first, so a task that starts another one does not change the
        // vector being walked; the new task waits for the next call.
        auto tarefas = std::move(pendentes);
        pendentes.clear();
        for (auto& t : tarefas) t();
    }
};

// Everything an Aplicacao needs, with the registry-backed integration.
struct Ambiente {
    Estado estado;
    ShellFalso shell;
    AtalhosFalsos atalhos;
    BandejaFalsa bandeja;
    ClipboardFalso clipboard;
    TecladoFalso teclado;
    RegistoMemoria registo;
    ProcessosFalsos processos;
    RelogioFalso relogio;
    // Members are built in declaration order, so the registry, processes and clock must stay
    // declared above this line, and everything that `app` receives above `app`.
    IntegracaoRegisto integracao{registo, processos, relogio};
    Fios fios;
    std::vector<std::string> log;
    // Read each time the application asks, so a test can change it at any moment.
    std::optional<std::int64_t> nossa;
    // Paths listed here yield no item; every other path counts as present, without touching the
    // disk.
    std::set<std::string> desaparecidos;
    // The lambdas capture `this`, so an Ambiente must not be copied or moved: they would keep
    // using the first object.
    Aplicacao app{
        .estado = estado,
        .shell = shell,
        .atalhos = atalhos,
        .bandeja = bandeja,
        .clipboard = clipboard,
        .teclado = teclado,
        .integracao = integracao,
        .relogio = relogio,
        .lancar_fio = fios.lancador(),
        .registar_log = [this](std::string_view m) { log.emplace_back(m); },
        .nossa_janela = [this] { return nossa; },
        .item_de_caminho = [this](const std::string& c) -> std::optional<ItemFicheiro> {
            if (desaparecidos.contains(c)) return std::nullopt;
            ItemFicheiro item;
            item.caminho = c;
            // Takes what follows the last slash of either kind. Without one, find_last_of gives
            // npos and npos + 1 wraps to 0, so the whole path becomes the name.
            item.nome = c.substr(c.find_last_of("/\\") + 1);
            return item;
        },
    };
};

}  // namespace ravoqt::duplos
