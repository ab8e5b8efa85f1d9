// A program that goes wrong on purpose, built only in the sanitizer build, so that
// host/tests/linux/sanitizadores_test.sh can show that a report fails a desktop test.
//
//   sanitizadores_relatorio memoria      reads one byte past a heap block
//   sanitizadores_relatorio indefinido   overflows a signed integer
//   sanitizadores_relatorio              does nothing wrong
#include <limits>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view modo = argc > 1 ? argv[1] : "";
    if (modo == "memoria") {
        auto bloco = std::make_unique<char[]>(4);
        const volatile char* inicio = bloco.get();
        return inicio[argc + 2];  // argc is 2 here: index 4 of a 4-byte block
    }
    if (modo == "indefinido") {
        const volatile int maximo = std::numeric_limits<int>::max();
        return maximo + argc;
    }
    return 0;
}
