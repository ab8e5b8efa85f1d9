#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ravoQT %s\n", RAVOQT_VERSAO);
        return 0;
    }
    std::printf("ravoQT %s\n", RAVOQT_VERSAO);
    return 0;
}
