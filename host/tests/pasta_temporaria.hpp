/*
 * Gives tests a folder of their own on disk and a scoped change to one environment variable, both
 * undone by destructors. The constructor fixes the folder's path; the helpers resolve names
 * against it and return the full path as a string. A variable that points into the folder is best
 * declared after it, so that it is restored before the folder goes.
 */
#pragma once

// A real temporary folder, removed with everything in it at the end of the test.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ravoqt::teste {

class PastaTemporaria {
  public:
    PastaTemporaria() {
        // mkdtemp overwrites the six X in place, so it needs a writable buffer, and raiz_ can be
        // set only after the call.
        std::string modelo = (std::filesystem::temp_directory_path() / "ravoqt-XXXXXX").string();
        if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp");
        raiz_ = modelo;
    }
    // A second owner would remove the same folder twice, the first time under the other's feet.
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    PastaTemporaria(PastaTemporaria&&) = delete;
    PastaTemporaria& operator=(PastaTemporaria&&) = delete;
    ~PastaTemporaria() {
        // The error_code overload reports a failed removal without throwing, which in a destructor
        // would end the program.
        std::error_code erro;
        std::filesystem::remove_all(raiz_, erro);
    }

    [[nodiscard]] std::string caminho(std::string_view relativo = {}) const {
        // Joining an empty name would leave a trailing slash on the path, so the root is returned
        // as it is.
        return relativo.empty() ? raiz_.string() : (raiz_ / relativo).string();
    }
    std::string pasta(std::string_view relativo) const {
        std::filesystem::create_directories(raiz_ / relativo);
        return caminho(relativo);
    }
    std::string ficheiro(std::string_view relativo, std::string_view conteudo = {}) const {
        // The explicit size keeps NUL bytes. The temporary stream closes at the end of this
        // statement, so the content is written out before the path is returned.
        std::ofstream(raiz_ / relativo, std::ios::binary)
            .write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
        return caminho(relativo);
    }
    std::string ligacao(std::string_view alvo, std::string_view relativo) const {
        // The target is stored as given: a relative one is resolved from the link's folder, not
        // the working directory.
        std::filesystem::create_symlink(alvo, raiz_ / relativo);
        return caminho(relativo);
    }
    // Set the last-write (and access) time to seconds + nanoseconds since 1970.
    static void mudar_hora(const std::string& caminho, long segundos, long nanos) {
        const timespec tempos[2] = {{segundos, nanos}, {segundos, nanos}};
        if (::utimensat(AT_FDCWD, caminho.c_str(), tempos, 0) != 0) {
            throw std::runtime_error("utimensat");
        }
    }

  private:
    std::filesystem::path raiz_;
};

// Sets (or, with nullptr, unsets) an environment variable for one test and puts it back after.
class VariavelAmbiente {
  public:
    VariavelAmbiente(const char* nome, const char* valor) : nome_(nome) {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* antigo = std::getenv(nome)) antigo_ = antigo;
        if (valor != nullptr) {
            ::setenv(nome, valor, 1);
        } else {
            ::unsetenv(nome);
        }
    }
    VariavelAmbiente(const VariavelAmbiente&) = delete;
    VariavelAmbiente& operator=(const VariavelAmbiente&) = delete;
    VariavelAmbiente(VariavelAmbiente&&) = delete;
    VariavelAmbiente& operator=(VariavelAmbiente&&) = delete;
    ~VariavelAmbiente() {
        // An empty optional means the variable did not exist, which differs from an empty value,
        // so it is unset again.
        if (antigo_) {
            ::setenv(nome_, antigo_->c_str(), 1);
        } else {
            ::unsetenv(nome_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* nome_;
    std::optional<std::string> antigo_;
};

}  // namespace ravoqt::teste
