#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ravoqt {

// A test-only probe, built only with the CMake option RAVOQT_GANCHOS_TESTE (the test build), and
// off even there unless the environment variable RAVOQT_SONDA names a file. It appends one
// line per thing the desktop tests need to see from outside:
//
//   <ms since 1970 UTC> TAB <kind> [TAB <field>]...
//
// kinds and fields: "carregada" (the page finished loading: its address), "evento" (name, JSON
// payload), "resposta" (command, HTTP status, the JSON or text body, or "<N bytes>" for a binary
// one), "copia" (the text and the HTML the page asked the host to put on the clipboard, each as
// "<N bytes>" when together they pass 64 KiB), "aquecimento" ("inicio" or "fim": the hidden
// window's drawing off screen at start), "memoria" ("libertada", or "sem extensao" when the web
// process's helper did not answer: the hidden page's heap collected, see memoria_gtk.hpp),
// "etapa" (a step of the start, as it is reached: "main" entered, "gtk" initialised, "vista" the
// web view made, "pedida" the page asked of it, "ciclo" the event loop about to run; see
// ferramentas/bench/arranque.py), "ficheiro" (a file of the page served: its address and size in
// bytes), "resultado" / "erro" (the outcome of a script the test asked the page to run: with the
// probe on, SIGUSR1 makes the window run the body of an async function read from "<file>.js" and
// writes its result as JSON, or the error). Tabs, line breaks and backslashes inside a field are
// written as \t, \n, \r and \\.
class Sonda {
  public:
    // The probe of this process, or nullptr when it is off. Opened on first use.
    static Sonda* ativa();

    void registar(std::string_view tipo, std::initializer_list<std::string_view> campos);
    [[nodiscard]] const std::filesystem::path& ficheiro() const { return ficheiro_; }

    explicit Sonda(std::filesystem::path ficheiro);

  private:
    struct Fechar {
        void operator()(std::FILE* f) const {
            std::fclose(f);  // NOLINT(cppcoreguidelines-owning-memory)
        }
    };
    std::filesystem::path ficheiro_;
    std::mutex trinco_;
    std::unique_ptr<std::FILE, Fechar> saida_;
};

// Records the start step `etapa` when the probe is on (see "etapa" above).
void marcar_etapa(std::string_view etapa);

}  // namespace ravoqt
