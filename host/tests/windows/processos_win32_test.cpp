// Processes through CreateProcessW under Wine: quoting read back by a real child, captured
// streams, exit codes, the program lookup.
#include "plataforma/windows/processos_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "plataforma/windows/sistema_win32.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::caminho_ajudante;
using testes::PastaTemporaria;

// Splits output in which each item ends with a NUL: "a\0\0b\0" gives "a", "" and "b", so empty
// items survive. Text after the last NUL is dropped, which makes a missing terminator show up as a
// missing item.
std::vector<std::string> partir_nulos(const std::string& saida) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (inicio < saida.size()) {
        const std::size_t fim = saida.find('\0', inicio);
        if (fim == std::string::npos) break;
        partes.push_back(saida.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    return partes;
}

TEST(ProcessosWin32, QuotesByTheCommandLineRules) {
    struct Caso {
        std::wstring argumento;
        std::wstring citado;
    };
    // Backslashes are doubled only where a quote follows them. The folder without a space stays as
    // it is, while the one with a space gets its last backslash doubled, or it would escape the
    // closing quote. In the a\\"b case the two backslashes become four, and a fifth escapes the
    // quote.
    const std::vector<Caso> casos = {
        {L"simples", L"simples"},
        {L"", L"\"\""},
        {L"com espaço", L"\"com espaço\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"c:\\pasta\\", L"c:\\pasta\\"},
        {L"c:\\com espaço\\", L"\"c:\\com espaço\\\\\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"tab\there", L"\"tab\there\""},
        {L"imagename eq explorer.exe", L"\"imagename eq explorer.exe\""},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(argumento_citado(caso.argumento), caso.citado) << estreito(caso.argumento);
    }
}

TEST(ProcessosWin32, AChildReadsBackEveryArgumentUnsplit) {
    const std::vector<std::string> argumentos = {
        "simples",
        "",
        "com espaço",
        "a\"b",
        "\"",
        "c:\\pasta\\",
        "c:\\com espaço\\",
        "a\\\\\"b c",
        "\\\\servidor\\partilha",
        "tab\there",
        "linha\nnova",
        "ação ü €",
        "--fundo",
        "/fi",
        "imagename eq explorer.exe",
        "a & b | c > d",
        "%PATH%",
    };
    // The first argument picks what the helper does and is not part of the expected output. The
    // arguments contain spaces, tabs and a newline, so only NUL can separate them unambiguously.
    // The last two would come back changed if a command interpreter stood between the two
    // programs.
    std::vector<std::string> pedido = {"eco"};
    pedido.insert(pedido.end(), argumentos.begin(), argumentos.end());
    ProcessosWin32 processos;
    const auto r = processos.executar_capturando(estreito(caminho_ajudante()), pedido);
    ASSERT_TRUE(r.ok()) << r.falha().texto;
    EXPECT_EQ(r.valor().estado, 0);
    EXPECT_EQ(partir_nulos(r.valor().saida), argumentos);
}

TEST(ProcessosWin32, CapturesBothStreamsAndTheExitCode) {
    ProcessosWin32 processos;
    // More than a pipe holds, on both streams at once: nothing may block.
    const auto r =
        processos.executar_capturando(estreito(caminho_ajudante()), {"fluxos", "300000", "7"});
    // ASSERT is needed here because valor() below is only meaningful for a successful result.
    ASSERT_TRUE(r.ok()) << r.falha().texto;
    EXPECT_EQ(r.valor().estado, 7);
    EXPECT_EQ(r.valor().saida, std::string(300000, 'o'));
    EXPECT_EQ(r.valor().erros, std::string(300000, 'e'));

    // The plain variant yields just the exit code; with no output asked for, 42 has to come from
    // the process itself.
    const auto e = processos.executar(estreito(caminho_ajudante()), {"fluxos", "0", "42"});
    ASSERT_TRUE(e.ok()) << e.falha().texto;
    EXPECT_EQ(e.valor(), 42);
}

TEST(ProcessosWin32, LaunchesWithoutWaiting) {
    const PastaTemporaria pasta;
    const std::wstring ficheiro = pasta.caminho() + L"\\tocado.txt";
    ProcessosWin32 processos;
    // Success here only says that the child started. The file it creates may appear later, so its
    // existence is polled while messages keep flowing.
    ASSERT_TRUE(processos.lancar(estreito(caminho_ajudante()), {"tocar", estreito(ficheiro)}).ok());
    EXPECT_TRUE(testes::bombear_ate(
        [&] { return GetFileAttributesW(ficheiro.c_str()) != INVALID_FILE_ATTRIBUTES; }));
}

TEST(ProcessosWin32, FindsSystemCommandsButNeverInTheCurrentFolder) {
    wchar_t sistema[MAX_PATH] = {};
    GetSystemDirectoryW(sistema, MAX_PATH);
    // The name is given without an extension and must be completed to cmd.exe. The comparison
    // ignores case, because Windows paths may differ in it.
    EXPECT_EQ(
        _wcsicmp(procurar_programa(L"cmd").c_str(), (std::wstring(sistema) + L"\\cmd.exe").c_str()),
        0);
    // Windows keeps Explorer in its own folder (Wine has a copy in the system folder too).
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring explorador = procurar_programa(L"explorer.exe");
    EXPECT_TRUE(
        _wcsicmp(explorador.c_str(), (std::wstring(windows) + L"\\explorer.exe").c_str()) == 0 ||
        _wcsicmp(explorador.c_str(), (std::wstring(sistema) + L"\\explorer.exe").c_str()) == 0)
        << estreito(explorador);

    // A program planted in the current folder is not found by its bare name.
    const PastaTemporaria pasta;
    // The copy is a working program, so if the current folder were searched, the start below would
    // succeed rather than fail for another reason.
    ASSERT_NE(
        CopyFileW(caminho_ajudante().c_str(), (pasta.caminho() + L"\\plantado.exe").c_str(), FALSE),
        0);
    // The old folder is put back before the first check that follows. A failing ASSERT leaves the
    // test at once and would otherwise strand later tests in the scratch folder, which also cannot
    // be removed while it is the current folder of a process.
    wchar_t antes[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, antes);
    SetCurrentDirectoryW(pasta.caminho().c_str());
    const std::wstring achado = procurar_programa(L"plantado");
    ProcessosWin32 processos;
    const auto r = processos.executar("plantado", {"eco"});
    SetCurrentDirectoryW(antes);
    EXPECT_EQ(achado, L"");
    ASSERT_FALSE(r.ok());
    // 2 is ERROR_FILE_NOT_FOUND: the failure must come from the lookup and not from a start that
    // went wrong.
    EXPECT_NE(r.falha().texto.find("(os error 2)"), std::string::npos) << r.falha().texto;
}

TEST(ProcessosWin32, KnowsItsOwnExecutable) {
    ProcessosWin32 processos;
    const std::string caminho = processos.caminho_executavel();
    // Ties the test to the built program's name; the next check converts the path back to wide
    // characters and confirms that it exists on disk.
    EXPECT_TRUE(caminho.ends_with("\\testes_windows.exe")) << caminho;
    EXPECT_NE(GetFileAttributesW(largo(caminho).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace ravoqt::win32
