/*
 * Forks a child that runs the Python script with its standard output tied to a pipe, and takes the
 * first line it prints as the port number. The constructor blocks until that line or the end of
 * the pipe, so a finished object already knows its port and can build addresses. The object owns
 * the child process, which is stopped and waited for on destruction.
 */
#pragma once

// Runs servidor_https.py (next to this file) for one test suite: a real HTTPS server on the
// loopback address with a certificate from a test authority made at test time.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace ravoqt::teste {

class ServidorHttps {
  public:
    // `certificados`: where the authority and the server's certificate are made (ca.pem).
    explicit ServidorHttps(const std::string& certificados, bool nao_confiavel = false,
                           const std::string& raiz = {}) {
        std::vector<std::string> argumentos = {"python3",
                                               RAVOQT_TESTES_LINUX_PASTA "/servidor_https.py",
                                               "--certificados", certificados};
        if (nao_confiavel) argumentos.emplace_back("--nao-confiavel");
        if (!raiz.empty()) argumentos.insert(argumentos.end(), {"--raiz", raiz});
        int tubo[2];
        // O_CLOEXEC closes both original ends at exec. The copy dup2 puts on standard output does
        // not inherit the flag, so that is the one end the script keeps.
        if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(tubo[1], STDOUT_FILENO);
            // The pointers refer to the strings in argumentos, which must stay unchanged until
            // execvp; the closing null marks the end of the list.
            std::vector<char*> argv;
            for (auto& a : argumentos) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(tubo[1]);
        // The parent's write end is closed by now, otherwise read would never see the end of the
        // pipe. A child that exits without printing, as with status 127 when python3 cannot be
        // run, leaves linha empty.
        std::string linha;
        char c = 0;
        while (::read(tubo[0], &c, 1) == 1 && c != '\n') linha.push_back(c);
        ::close(tubo[0]);
        if (linha.empty()) {
            // The destructor does not run when the constructor throws, so the child has to be
            // stopped and reaped here.
            parar();
            throw std::runtime_error("the test HTTPS server did not start");
        }
        porta_ = std::stoi(linha);
    }
    ServidorHttps(const ServidorHttps&) = delete;
    ServidorHttps& operator=(const ServidorHttps&) = delete;
    ServidorHttps(ServidorHttps&&) = delete;
    ServidorHttps& operator=(ServidorHttps&&) = delete;
    ~ServidorHttps() { parar(); }

    [[nodiscard]] int porta() const { return porta_; }
    [[nodiscard]] std::string endereco(const std::string& caminho) const {
        return "https://localhost:" + std::to_string(porta_) + caminho;
    }

  private:
    void parar() {
        // kill with -1 would signal every process the user may signal, so the guard matters.
        // Setting pid_ back to -1 makes a second call do nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    int porta_ = 0;
};

}  // namespace ravoqt::teste
