#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "plataforma/instancia.hpp"

namespace ravoqt {

// An owned file descriptor, closed when it goes.
class Descritor {
  public:
    Descritor() = default;
    explicit Descritor(int fd) : fd_(fd) {}
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    Descritor(Descritor&& outro) noexcept : fd_(outro.soltar()) {}
    Descritor& operator=(Descritor&& outro) noexcept;
    ~Descritor();

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] bool valido() const { return fd_ >= 0; }
    int soltar() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// What a later start hands to the running instance.
struct PedidoArranque {
    std::vector<std::string> argumentos;  // program path first
    std::string pasta_de_trabalho;
    std::string id_arranque;  // the later start's startup id (id_de_arranque), empty when none

    bool operator==(const PedidoArranque&) const = default;
};

// The startup id this process was started with: the launcher's DESKTOP_STARTUP_ID, or its
// XDG_ACTIVATION_TOKEN (the token a Wayland compositor lets a window come forward with); empty
// when there is neither.
std::string id_de_arranque();

// The wire form: a magic text, then a 32-bit count and length-prefixed strings
// (working folder, startup id, then the arguments). Little-endian lengths.
std::string codificar_pedido(const PedidoArranque& pedido);
// Nothing when the bytes are not one whole, well-formed request.
std::optional<PedidoArranque> descodificar_pedido(std::string_view bytes);

// Where the socket and the lock live: $XDG_RUNTIME_DIR when it is set, absolute and ours;
// otherwise "ravoqt/instancia-<host>" in the user's cache ($XDG_CACHE_HOME or ~/.cache), a place
// no other user can take first; only without a usable home a folder "ravoqt-<uid>" in $TMPDIR or
// /tmp. Every folder is created private when missing (mode 0700) and used only when it is a real
// folder of ours that nobody else can enter. Nothing (with the reason) when no safe folder exists.
std::variant<std::filesystem::path, std::string> pasta_da_instancia();

// One running process per user, on Linux: a Unix-domain socket guarded by flock. The first
// process holds the lock for its whole life and listens on a thread of its own; a later start
// connects, sends its arguments and working folder, waits for the one status byte and is told to
// end. Connections from another user are refused (SO_PEERCRED). Later starts are read side by
// side, each within a bound on its whole message's time, so that idle or slow clients delay none.
class InstanciaUnicaLinux final : public InstanciaUnica {
  public:
    // `no_ciclo` queues a task to the event loop (the shell's no_ciclo); `pasta` holds the socket
    // and the lock.
    InstanciaUnicaLinux(std::function<void(std::function<void()>)> no_ciclo,
                        std::filesystem::path pasta);
    ~InstanciaUnicaLinux() override;
    InstanciaUnicaLinux(const InstanciaUnicaLinux&) = delete;
    InstanciaUnicaLinux& operator=(const InstanciaUnicaLinux&) = delete;
    InstanciaUnicaLinux(InstanciaUnicaLinux&&) = delete;
    InstanciaUnicaLinux& operator=(InstanciaUnicaLinux&&) = delete;

    bool tomar(const std::vector<std::string>& argumentos, const std::string& pasta_de_trabalho,
               AoSegundoArranque ao_segundo) override;

    // The two halves of `tomar`, for a small launcher that hands the instance over to the full
    // program through exec: `reservar` is `tomar` without listening yet (true: this process is
    // the first and holds the lock and the bound socket); `passar` then gives up both descriptors,
    // left open across exec; `adotar`, in the program exec'd, takes them back and listens.
    bool reservar(const std::vector<std::string>& argumentos, const std::string& pasta_de_trabalho);
    struct Descritores {
        int trinco;
        int escuta;
    };
    std::optional<Descritores> passar();
    // False (with `erro`) when the descriptors are not a held lock and a listening socket.
    bool adotar(Descritores descritores, AoSegundoArranque ao_segundo);

    // Called on the event loop just before `ao_segundo`, with the later start's startup id, so
    // the window can take the foreground and end the launcher's busy cursor. Set it before
    // `tomar`.
    void ao_id_arranque(std::function<void(std::string)> tratador);

    // Why `tomar` could not do its job: set when it returned false without handing the start
    // over (no safe folder, the running instance did not answer). The caller must then fail.
    [[nodiscard]] const std::optional<std::string>& erro() const { return erro_; }

  private:
    bool entregar_a_quem_corre(const PedidoArranque& pedido);
    bool comecar_a_escutar();
    void escutar();
    void concluir(int ligacao, const std::string& bytes);

    std::function<void(std::function<void()>)> no_ciclo_;
    std::filesystem::path pasta_;
    AoSegundoArranque ao_segundo_;
    std::function<void(std::string)> ao_id_arranque_;
    std::optional<std::string> erro_;
    Descritor trinco_;
    Descritor escuta_;
    Descritor despertar_[2];  // a pipe whose write end wakes the listening thread
    std::atomic<bool> a_terminar_{false};
    std::thread fio_;
};

}  // namespace ravoqt
