#pragma once

// Doubles of the desktop services: global shortcuts, tray, keystrokes, clipboard (read and write)
// and the file-manager integration.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/atalhos.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/clipboard.hpp"
#include "plataforma/integracao.hpp"
#include "plataforma/teclado.hpp"

namespace ravoqt::duplos {

// Chords held by other programs fail to register; `antes_de_registar` lets a test act in the
// middle of a registration (another thread winning the race, say).
class AtalhosFalsos final : public ServicoAtalhos {
  public:
    bool registado(const Acorde& a) override { return nossos.contains(chave(a)); }
    Resultado<> registar(const Acorde& a) override {
        registos.push_back(a);
        if (antes_de_registar) antes_de_registar(a);
        if (nossos.contains(chave(a))) return Falha{"já registado por este processo"};
        if (de_outros.contains(chave(a))) return Falha{"ocupado por outro programa"};
        nossos.insert(chave(a));
        return {};
    }
    Resultado<> desregistar(const Acorde& a) override {
        desregistos.push_back(a);
        nossos.erase(chave(a));
        return {};
    }
    void ao_evento(Receptor receptor) override { receptor_ = std::move(receptor); }

    void tomar_por_outro(const Acorde& a) { de_outros.insert(chave(a)); }
    void largar_por_outro(const Acorde& a) { de_outros.erase(chave(a)); }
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
    Resultado<> criar_icone(const DescricaoIcone& d) override {
        if (falha_ao_criar) return Falha{*falha_ao_criar};
        icone = d;
        for (const auto& e : d.entradas) entradas[e.id] = e;
        return {};
    }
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
class ClipboardFalso final : public Clipboard {
  public:
    std::uint32_t numero_sequencia() override {
        ++leituras_sequencia;
        if (muda_na_leitura && leituras_sequencia >= *muda_na_leitura) return sequencia + 1;
        return sequencia;
    }
    std::int64_t janela_da_frente() override {
        if (ao_ver_frente) std::exchange(ao_ver_frente, nullptr)();
        return frente;
    }
    std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite) override {
        limites.push_back(limite);
        if (ao_ler) ao_ler();
        if (respostas.empty()) return std::nullopt;
        auto r = respostas.front();
        if (respostas.size() > 1) respostas.pop_front();
        return r;
    }

    std::uint32_t sequencia = 7;
    std::optional<int> muda_na_leitura;  // from this read of the number on, it is one higher
    int leituras_sequencia = 0;
    std::int64_t frente = 0;
    std::function<void()> ao_ver_frente;  // once, the next time the front window is asked for
    std::deque<std::optional<ConteudoClipboard>> respostas;
    std::vector<std::chrono::milliseconds> limites;
    std::function<void()> ao_ler;
};

// Keeps every copy written, in order; a write fails with `falhar` when set (and keeps nothing).
class EscritaClipboardFalsa final : public EscritaClipboard {
  public:
    Resultado<> escrever(std::string texto, std::optional<std::string> html) override {
        if (falhar) return Falha{*falhar};
        escritas.emplace_back(std::move(texto), std::move(html));
        return {};
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> escritas;
    std::optional<std::string> falhar;
};

// Records what was asked of the integration; installing fails with `erro_instalar` when set.
class IntegracaoFalsa final : public Integracao {
  public:
    bool esta_registado() override { return registado; }
    Resultado<> instalar_integracao() override {
        chamadas.emplace_back("instalar");
        if (erro_instalar) return Falha{*erro_instalar};
        registado = true;
        return {};
    }
    void remover_integracao() override {
        chamadas.emplace_back("remover");
        registado = false;
    }
    Resultado<> tirar_win_z() override { return {}; }
    void reiniciar_gestor_ficheiros() override { chamadas.emplace_back("reiniciar"); }

    bool registado = false;
    std::optional<std::string> erro_instalar;
    std::vector<std::string> chamadas;
};

}  // namespace ravoqt::duplos
