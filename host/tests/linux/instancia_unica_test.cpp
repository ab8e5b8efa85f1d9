/*
 * Exercises the single-instance logic over real sockets and folders: request encoding, handover
 * from a later start to a running one, descriptor transfer from launcher to full program, and the
 * choice of start id and instance folder. Starts meet because a test builds them on the same
 * temporary folder. The listening side queues its arrivals in CicloDeTeste, and the test thread
 * runs them with `correr`, so the result vectors need no lock. The last two tests change
 * process-wide environment variables and save the old values first.
 */
#include "plataforma/linux/instancia_unica.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ravoqt {
namespace {

namespace fs = std::filesystem;

// A private folder per test, removed afterwards.
class PastaTemporaria {
  public:
    PastaTemporaria() {
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer. The path
        // copies the result before the buffer goes away.
        std::string modelo = (fs::temp_directory_path() / "ravoqt-teste-XXXXXX").string();
        caminho_ = ::mkdtemp(modelo.data());
    }
    ~PastaTemporaria() {
        // The error_code overload reports file system errors here instead of throwing, which a
        // destructor must not do.
        std::error_code erro;
        fs::remove_all(caminho_, erro);
    }
    // A copy would remove the folder while the other object still used it.
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    [[nodiscard]] const fs::path& caminho() const { return caminho_; }

  private:
    fs::path caminho_;
};

// Plays the event loop: tasks queued by the listener thread wait here until `correr`.
class CicloDeTeste {
  public:
    // The returned function keeps `this`, so the loop must outlive the instance holding it. The
    // tests declare the loop before that instance, and it is destroyed after it.
    std::function<void(std::function<void()>)> enfileirar() {
        return [this](std::function<void()> tarefa) {
            const std::lock_guard trava(trinco_);
            tarefas_.push_back(std::move(tarefa));
        };
    }
    // Runs what was queued, waiting up to two seconds for at least `quantas` tasks.
    void correr(std::size_t quantas) {
        // 200 rounds of 10 ms make the two seconds. On timeout it runs whatever is there and
        // leaves the failure to the caller's assertions; with `quantas` 0 it leaves on the first
        // round without waiting.
        for (int i = 0; i < 200; ++i) {
            {
                const std::lock_guard trava(trinco_);
                if (tarefas_.size() >= quantas) break;
            }
            ::usleep(10000);
        }
        // The tasks are moved out under the lock and run after it is released. A task that queued
        // another would otherwise block on the mutex this thread holds; such a task waits for the
        // next call.
        std::vector<std::function<void()>> agora;
        {
            const std::lock_guard trava(trinco_);
            agora.swap(tarefas_);
        }
        for (auto& tarefa : agora) tarefa();
    }

  private:
    std::mutex trinco_;
    std::vector<std::function<void()>> tarefas_;
};

// One handover as the running instance's callback got it: the later start's arguments and working
// folder.
struct Chegada {
    std::vector<std::string> argumentos;
    std::string pasta;
};

TEST(PedidoArranque, RoundTripsAnyTexts) {
    // Covers an empty argument, non-ASCII text and an embedded NUL. The NUL text is built with its
    // length of 3, since a plain literal would end after "a".
    const PedidoArranque casos[] = {
        {{"ravoqt"}, "/home/ana", ""},
        {{"/usr/bin/ravoqt", "--fundo", "", "pasta com espaços/ação ✓", std::string("a\0b", 3)},
         "",
         "id-1_TIME123"},
    };
    for (const auto& pedido : casos) {
        EXPECT_EQ(descodificar_pedido(codificar_pedido(pedido)), pedido);
    }
}

TEST(PedidoArranque, RefusesMalformedBytes) {
    // A valid request from which several bad ones are made, each differing from it in one respect.
    const std::string bom = codificar_pedido({{"ravoqt", "/tmp"}, "/", ""});
    // The hand-made cases hold the 7-byte mark, a 4-byte count with its low byte first, and a
    // 4-byte length: 7 + 4 + 4 = 15. That size is passed explicitly because the zero bytes would
    // otherwise end the string.
    const std::string casos[] = {
        "",
        "RAVOQT1",
        "OUTRO01" + bom.substr(7),
        bom.substr(0, bom.size() - 1),                               // cut short
        bom + "x",                                                   // trailing bytes
        std::string("RAVOQT1\x01\x00\x00\x00\x00\x00\x00\x00", 15),  // fewer than two texts
        std::string("RAVOQT1\x02\x00\x00\x00\xff\xff\xff\xff", 15),  // length beyond the end
    };
    // Only the size is printed on failure, as the bytes need not be printable.
    for (const auto& bytes : casos) EXPECT_FALSE(descodificar_pedido(bytes)) << bytes.size();
}

TEST(InstanciaUnicaLinux, ALaterStartHandsItsArgumentsToTheRunningOne) {
    PastaTemporaria pasta;
    CicloDeTeste ciclo;
    std::vector<Chegada> chegadas;
    std::vector<std::string> ids;
    InstanciaUnicaLinux primeira(ciclo.enfileirar(), pasta.caminho());
    // The id handler is set before `tomar`, so it is in place before a later start can be
    // received.
    primeira.ao_id_arranque([&](std::string id) { ids.push_back(std::move(id)); });
    ASSERT_TRUE(primeira.tomar({"ravoqt", "--fundo"}, "/", [&](auto argumentos, auto pasta_outra) {
        chegadas.push_back({std::move(argumentos), std::move(pasta_outra)});
    }));

    ::setenv("DESKTOP_STARTUP_ID", "lancador_TIME42", 1);
    // The later start gets a queue that drops its tasks and, below, no callback: it is expected to
    // hand over and end, not to listen.
    InstanciaUnicaLinux segunda([](std::function<void()>) {}, pasta.caminho());
    // The startup id is set only after the first instance has started, so the id received below
    // can only come from this call.
    const bool tomou = segunda.tomar({"ravoqt", "/tmp/dados.csv"}, "/home/ana", nullptr);
    ::unsetenv("DESKTOP_STARTUP_ID");
    // `tomar` has three outcomes: true when this process becomes the instance, false without an
    // error when the request was delivered, and false with an error when neither happened. Both
    // checks are needed to tell the last two apart.
    EXPECT_FALSE(tomou);
    EXPECT_FALSE(segunda.erro()) << *segunda.erro();

    // The callbacks run here, on the test thread; until this call `chegadas` and `ids` stay empty.
    ciclo.correr(1);
    ASSERT_EQ(chegadas.size(), 1U);
    EXPECT_EQ(chegadas[0].argumentos, (std::vector<std::string>{"ravoqt", "/tmp/dados.csv"}));
    EXPECT_EQ(chegadas[0].pasta, "/home/ana");
    EXPECT_EQ(ids, std::vector<std::string>{"lancador_TIME42"});

    // Socket and lock are ours alone.
    struct stat info {};
    ASSERT_EQ(::stat((pasta.caminho() / "ravoqt.sock").c_str(), &info), 0);
    // 077 keeps the group and other bits: mode 0600 gives 0, while 0644 would give 044.
    EXPECT_EQ(info.st_mode & 077, 0U);
}

// A raw client of the instance's socket, connected without waiting.
int ligar_cru(const fs::path& socket) {
    // Nonblocking, so connect returns at once even when the listener's backlog is full and a long
    // row of clients cannot stall the test.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed struct supplies the
    // terminating NUL.
    socket.string().copy(endereco.sun_path, sizeof endereco.sun_path - 1);
    ::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);  // NOLINT
    return fd;
}

TEST(InstanciaUnicaLinux, IdleAndSlowClientsDoNotDelayALaterStart) {
    PastaTemporaria pasta;
    CicloDeTeste ciclo;
    std::vector<Chegada> chegadas;
    InstanciaUnicaLinux primeira(ciclo.enfileirar(), pasta.caminho());
    ASSERT_TRUE(primeira.tomar({"ravoqt"}, "/", [&](auto argumentos, auto pasta_outra) {
        chegadas.push_back({std::move(argumentos), std::move(pasta_outra)});
    }));
    const fs::path socket = pasta.caminho() / "ravoqt.sock";
    // Forty clients that send nothing, and one that sends a valid message's first bytes one at
    // a time.
    std::vector<int> mudos;
    for (int i = 0; i < 40; ++i) mudos.push_back(ligar_cru(socket));
    const int lento = ligar_cru(socket);
    // Shared with the dripping thread, hence atomic; it lets the test stop the drip before the
    // message is complete.
    std::atomic<bool> parar{false};
    std::thread gotejar([&] {
        // The mark and the texts alone are 7 + 6 + 6 + 1 = 20 bytes, so at one byte every 250 ms
        // the message takes at least five seconds. MSG_NOSIGNAL turns a write to a closed
        // connection into an error instead of a SIGPIPE that would kill the test process.
        const std::string mensagem = codificar_pedido({{"ravoqt", "/lento"}, "/", ""});
        for (std::size_t i = 0; i < mensagem.size() && !parar; ++i) {
            ::send(lento, &mensagem[i], 1, MSG_NOSIGNAL);
            ::usleep(250000);
        }
    });

    // Both starts run while the mute clients and the slow one are still connected, and each must
    // deliver its request without an error.
    for (const std::string arquivo : {"/a.csv", "/b.csv"}) {
        InstanciaUnicaLinux seguinte([](std::function<void()>) {}, pasta.caminho());
        EXPECT_FALSE(seguinte.tomar({"ravoqt", arquivo}, "/", nullptr));
        EXPECT_FALSE(seguinte.erro()) << *seguinte.erro();
    }
    ciclo.correr(2);
    ASSERT_EQ(chegadas.size(), 2U);
    EXPECT_EQ(chegadas[1].argumentos, (std::vector<std::string>{"ravoqt", "/b.csv"}));

    // The slow one is let go once its time is up, with no start made of it.
    pollfd vigia{lento, POLLIN, 0};
    // poll also wakes on a hang-up, so this waits up to 20 seconds for the instance to drop the
    // slow client.
    EXPECT_EQ(::poll(&vigia, 1, 20000), 1);
    char resposta = 0;
    // 0 means the peer closed and a negative value an error; a positive one would mean that a
    // reply had been sent.
    EXPECT_LE(::recv(lento, &resposta, 1, 0), 0);
    // Stop before join, or join would wait for the rest of the message. The join in turn comes
    // before closing `lento`, which the thread still writes to.
    parar = true;
    gotejar.join();
    // Runs anything already queued without waiting, so an arrival made from the partial message
    // would show in the count.
    ciclo.correr(0);
    EXPECT_EQ(chegadas.size(), 2U);
    for (const int fd : mudos) ::close(fd);
    ::close(lento);
}

TEST(InstanciaUnicaLinux, ADeadInstancesSocketDoesNotBlockTheStart) {
    PastaTemporaria pasta;
    // A socket file left behind, with nobody holding the lock.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    const std::string caminho = (pasta.caminho() / "ravoqt.sock").string();
    caminho.copy(endereco.sun_path, sizeof endereco.sun_path - 1);
    // bind creates the socket file and closing the descriptor does not remove it, which leaves the
    // same trace as an instance that died.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);  // NOLINT
    ::close(fd);

    CicloDeTeste ciclo;
    InstanciaUnicaLinux instancia(ciclo.enfileirar(), pasta.caminho());
    EXPECT_TRUE(instancia.tomar({"ravoqt"}, "/", [](auto, auto) {}));
    EXPECT_FALSE(instancia.erro());
}

TEST(InstanciaUnicaLinux, ASilentRunningInstanceFailsTheLaterStartWithAReason) {
    PastaTemporaria pasta;
    // The lock is held but nobody ever listens.
    InstanciaUnicaLinux reservada([](std::function<void()>) {}, pasta.caminho());
    // `reservar` takes the instance without serving requests. Removing the socket file afterwards
    // leaves the later start a held lock and nothing to connect to.
    ASSERT_TRUE(reservada.reservar({"ravoqt"}, "/"));
    ::unlink((pasta.caminho() / "ravoqt.sock").c_str());

    InstanciaUnicaLinux segunda([](std::function<void()>) {}, pasta.caminho());
    EXPECT_FALSE(segunda.tomar({"ravoqt"}, "/", nullptr));
    ASSERT_TRUE(segunda.erro());
    // Looks for part of the reason, so that a failure from another cause does not pass.
    EXPECT_NE(segunda.erro()->find("não atende"), std::string::npos) << *segunda.erro();
}

TEST(InstanciaUnicaLinux, TheLauncherHandsTheInstanceToTheFullProgram) {
    PastaTemporaria pasta;
    CicloDeTeste ciclo;
    InstanciaUnicaLinux lancador([](std::function<void()>) {}, pasta.caminho());
    ASSERT_TRUE(lancador.reservar({"ravoqt"}, "/"));
    // The launcher takes the instance with `reservar`, gives its descriptors away here, and the
    // full program carries on with `adotar` instead of taking the instance anew. The second
    // `passar` below must come back empty, so that two programs cannot receive the same pair.
    const auto fds = lancador.passar();
    ASSERT_TRUE(fds);
    EXPECT_FALSE(lancador.passar());  // once only

    std::vector<Chegada> chegadas;
    InstanciaUnicaLinux completo(ciclo.enfileirar(), pasta.caminho());
    ASSERT_TRUE(completo.adotar(*fds, [&](auto argumentos, auto pasta_outra) {
        chegadas.push_back({std::move(argumentos), std::move(pasta_outra)});
    }));
    // A third start must reach the adopter through the handed-over socket, just as if the adopter
    // had called `tomar` itself.
    InstanciaUnicaLinux segunda([](std::function<void()>) {}, pasta.caminho());
    EXPECT_FALSE(segunda.tomar({"ravoqt", "--remover"}, "/x", nullptr));
    EXPECT_FALSE(segunda.erro());
    ciclo.correr(1);
    ASSERT_EQ(chegadas.size(), 1U);
    EXPECT_EQ(chegadas[0].argumentos, (std::vector<std::string>{"ravoqt", "--remover"}));
}

TEST(InstanciaUnicaLinux, AdoptingRefusesDescriptorsThatAreNotAnInstance) {
    PastaTemporaria pasta;
    // Both pipe ends are open, valid descriptors, so the refusal must come from checking what they
    // are. The test closes them itself after the refusal.
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    InstanciaUnicaLinux completo([](std::function<void()>) {}, pasta.caminho());
    EXPECT_FALSE(completo.adotar({tubo[0], tubo[1]}, nullptr));
    EXPECT_TRUE(completo.erro());
    ::close(tubo[0]);
    ::close(tubo[1]);
}

// Sets environment variables for one test and puts the old values back at its end.
class AmbienteTemporario {
  public:
    // Only records the current values; the tests change them afterwards through `por`.
    AmbienteTemporario(std::initializer_list<const char*> nomes) {
        for (const char* nome : nomes) {
            const char* valor = std::getenv(nome);
            // Copies the text because a later setenv may invalidate getenv's pointer. nullopt
            // marks a variable that was unset, as distinct from one set to an empty string.
            guardados_.emplace_back(nome, valor ? std::optional<std::string>(valor) : std::nullopt);
        }
    }
    AmbienteTemporario(const AmbienteTemporario&) = delete;
    AmbienteTemporario& operator=(const AmbienteTemporario&) = delete;
    ~AmbienteTemporario() {
        for (const auto& [nome, valor] : guardados_)
            por(nome.c_str(), valor ? valor->c_str() : nullptr);
    }
    // A null value unsets the variable, which is also how the destructor restores one that did not
    // exist.
    static void por(const char* nome, const char* valor) {
        if (valor != nullptr) {
            ::setenv(nome, valor, 1);
        } else {
            ::unsetenv(nome);
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> guardados_;
};

TEST(IdDeArranque, TheLaunchersIdOrElseItsWaylandActivationToken) {
    AmbienteTemporario ambiente{"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};
    struct Caso {
        const char* x11;
        const char* wayland;
        std::string id;
    };
    for (const Caso& caso : {
             Caso{"lancador_TIME42", nullptr, "lancador_TIME42"},
             Caso{nullptr, "ficha-wayland", "ficha-wayland"},
             Caso{"lancador_TIME42", "lancador_TIME42", "lancador_TIME42"},  // GLib sets both
             Caso{"", "ficha-wayland", "ficha-wayland"},
             Caso{nullptr, nullptr, ""},
         }) {
        // Both variables are written in each round, so nothing carries over from the case before.
        // An empty first variable counts as absent: "" with "ficha-wayland" gives "ficha-wayland".
        AmbienteTemporario::por("DESKTOP_STARTUP_ID", caso.x11);
        AmbienteTemporario::por("XDG_ACTIVATION_TOKEN", caso.wayland);
        EXPECT_EQ(id_de_arranque(), caso.id)
            << (caso.x11 ? caso.x11 : "-") << " " << (caso.wayland ? caso.wayland : "-");
    }
}

TEST(PastaDaInstancia, XdgRuntimeDirThenThePrivateCacheThenTmp) {
    AmbienteTemporario ambiente{"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"};
    // The three folders are created before TMPDIR changes, so they sit side by side and the result
    // shows which source was chosen.
    PastaTemporaria execucao;
    PastaTemporaria cache;
    PastaTemporaria temporaria;
    AmbienteTemporario::por("TMPDIR", temporaria.caminho().c_str());
    // The "c" level does not exist yet, so the function has to create the whole chain below it.
    AmbienteTemporario::por("XDG_CACHE_HOME", (cache.caminho() / "c").c_str());

    AmbienteTemporario::por("XDG_RUNTIME_DIR", execucao.caminho().c_str());
    ::chmod(execucao.caminho().c_str(), 0700);
    // The result holds a path on success and a readable reason on failure.
    auto pasta = pasta_da_instancia();
    ASSERT_TRUE(std::holds_alternative<fs::path>(pasta));
    EXPECT_EQ(std::get<fs::path>(pasta), execucao.caminho());

    // Open to others, relative or unset: a private folder of ours in the user's cache, which
    // is created when missing.
    ::chmod(execucao.caminho().c_str(), 0755);
    AmbienteTemporario::por("XDG_RUNTIME_DIR", nullptr);
    pasta = pasta_da_instancia();
    ASSERT_TRUE(std::holds_alternative<fs::path>(pasta)) << std::get<std::string>(pasta);
    const fs::path na_cache = std::get<fs::path>(pasta);
    EXPECT_EQ(na_cache.parent_path(), cache.caminho() / "c" / "ravoqt");
    EXPECT_TRUE(na_cache.filename().string().starts_with("instancia-")) << na_cache;
    // The first value is the folder just opened to others with 0755. The cast gives the null entry
    // the same type as the others, which the braced list needs. Repeated calls must return the
    // same cache folder.
    for (const char* valor :
         {execucao.caminho().c_str(), "relativa", static_cast<const char*>(nullptr)}) {
        AmbienteTemporario::por("XDG_RUNTIME_DIR", valor);
        pasta = pasta_da_instancia();
        ASSERT_TRUE(std::holds_alternative<fs::path>(pasta)) << std::get<std::string>(pasta);
        EXPECT_EQ(std::get<fs::path>(pasta), na_cache);
        for (const fs::path& p : {na_cache, na_cache.parent_path()}) {
            struct stat info {};
            // lstat does not follow links, so a link in place of either folder would show its own
            // mode instead of 0700.
            ASSERT_EQ(::lstat(p.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700U) << p;
        }
    }

    // Another user's "ravoqt-<uid>" in the shared temporary folder (here a link to a folder that
    // is not ours to use) no longer matters.
    const fs::path reserva = temporaria.caminho() / ("ravoqt-" + std::to_string(::geteuid()));
    fs::create_directory_symlink(execucao.caminho(), reserva);
    pasta = pasta_da_instancia();
    ASSERT_TRUE(std::holds_alternative<fs::path>(pasta));
    EXPECT_EQ(std::get<fs::path>(pasta), na_cache);

    // Without a usable cache (a cache folder open to others; no HOME): the temporary folder,
    // and there a folder that is not ours is refused with a reason, never used.
    AmbienteTemporario::por("XDG_CACHE_HOME", nullptr);
    // With neither XDG_CACHE_HOME nor HOME there is no cache to derive, so the choice falls to
    // TMPDIR, where the link made above occupies the expected name.
    AmbienteTemporario::por("HOME", nullptr);
    pasta = pasta_da_instancia();
    ASSERT_TRUE(std::holds_alternative<std::string>(pasta));
    EXPECT_NE(std::get<std::string>(pasta).find(reserva.string()), std::string::npos);
    // Removes the link itself, not its target, so the next call can use that name for a folder of
    // its own.
    fs::remove(reserva);
    pasta = pasta_da_instancia();
    ASSERT_TRUE(std::holds_alternative<fs::path>(pasta)) << std::get<std::string>(pasta);
    EXPECT_EQ(std::get<fs::path>(pasta), reserva);
    ::chmod(na_cache.parent_path().c_str(), 0755);
    // The cache variable points to the same place as before; only the 0755 mode of its "ravoqt"
    // folder now rules it out.
    AmbienteTemporario::por("XDG_CACHE_HOME", (cache.caminho() / "c").c_str());
    pasta = pasta_da_instancia();
    ASSERT_TRUE(std::holds_alternative<fs::path>(pasta));
    EXPECT_EQ(std::get<fs::path>(pasta), reserva);
}

}  // namespace
}  // namespace ravoqt
