#include "plataforma/linux/wayland/ligacao_wayland.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

namespace ravoqt {
namespace {

TEST(TipoPreferido, FilesBeforeHtmlBeforeTextEachInItsOwnOrder) {
    const std::vector<std::string> browser{"text/html", "text/plain", "UTF8_STRING",
                                           "text/plain;charset=utf-8", "image/png"};
    EXPECT_EQ(tipo_preferido(tipos_html, browser), "text/html");
    EXPECT_EQ(tipo_preferido(tipos_texto, browser), "text/plain;charset=utf-8");
    EXPECT_EQ(tipo_preferido(tipos_ficheiros, browser), std::nullopt);
    const std::vector<std::string> gestor{"x-special/gnome-copied-files", "text/uri-list"};
    EXPECT_EQ(tipo_preferido(tipos_ficheiros, gestor), "text/uri-list");
    // A type is matched whole: a charset other than UTF-8 is not the UTF-8 text.
    EXPECT_EQ(tipo_preferido(tipos_texto, {"text/plain;charset=iso-8859-1"}), std::nullopt);
}

TEST(CodigoEvdev, TheCopyChordAndTheModifiersMapToTheirKeysTheRestToNothing) {
    EXPECT_EQ(codigo_evdev(0x11), 29U);  // Ctrl
    EXPECT_EQ(codigo_evdev('C'), 46U);   // not the third key of a row
    EXPECT_EQ(codigo_evdev('A'), 30U);
    EXPECT_EQ(codigo_evdev('Z'), 44U);
    EXPECT_EQ(codigo_evdev(0x5C), 126U);  // right Windows key
    EXPECT_EQ(codigo_evdev(0xE8), std::nullopt);
    EXPECT_EQ(codigo_evdev('a'), std::nullopt);
}

// The reading end of a pipe whose writer writes `dados`, then closes unless told to stay.
struct Tubo {
    explicit Tubo(std::string dados, bool fechar = true) {
        EXPECT_EQ(::pipe(fds.data()), 0);
        escritor = std::thread([this, dados = std::move(dados), fechar] {
            for (std::size_t feito = 0; feito < dados.size();) {
                const ssize_t n = ::write(fds[1], dados.data() + feito, dados.size() - feito);
                if (n <= 0) break;
                feito += static_cast<std::size_t>(n);
            }
            if (fechar) {
                ::close(fds[1]);
                fds[1] = -1;
            }
        });
    }
    ~Tubo() {
        ::close(fds[0]);  // a writer blocked on a full pipe fails now and ends
        escritor.join();
        if (fds[1] >= 0) ::close(fds[1]);
    }
    Tubo(const Tubo&) = delete;
    Tubo& operator=(const Tubo&) = delete;
    std::array<int, 2> fds{-1, -1};
    std::thread escritor;
};

std::chrono::steady_clock::time_point daqui(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::microseconds(ms * 1000 + 371);
}

TEST(LerAteAoFim, WholeWithinTheCapNothingWhenTooBigOrNeverEnded) {
    {
        Tubo t("alfa\tbeta");
        EXPECT_EQ(ler_ate_ao_fim(t.fds[0], daqui(2000), 64), "alfa\tbeta");
    }
    {
        Tubo t(std::string(200000, 'x'));  // several reads, exactly at the cap
        EXPECT_EQ(ler_ate_ao_fim(t.fds[0], daqui(2000), 200000)->size(), 200000U);
    }
    {
        Tubo t(std::string(200001, 'x'));
        EXPECT_EQ(ler_ate_ao_fim(t.fds[0], daqui(2000), 200000), std::nullopt);
    }
    {
        Tubo t("", true);
        EXPECT_EQ(ler_ate_ao_fim(t.fds[0], daqui(2000), 64), "");
    }
    {
        // An owner that writes part and never finishes: the bound ends the wait.
        // Given up only once the deadline has passed, to the microsecond: the capture tells a
        // silent owner from one that wrote too much by the clock.
        Tubo t("parte", false);
        for (const auto ms : {100, 7, 1}) {
            const auto prazo = daqui(ms);
            EXPECT_EQ(ler_ate_ao_fim(t.fds[0], prazo, 64), std::nullopt);
            EXPECT_GE(std::chrono::steady_clock::now(), prazo);
        }
    }
}

}  // namespace
}  // namespace ravoqt
