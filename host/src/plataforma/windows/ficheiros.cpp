// File metadata, folder enumeration and whole-file reads on Windows. Every path goes to the
// system in its long form (\\?\C:\… or \\?\UNC\server\share\…), so paths beyond MAX_PATH work.
#include "plataforma/ficheiros.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "plataforma/windows/ficheiros_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {

namespace win32 {

std::wstring caminho_longo(std::string_view caminho) {
    const std::wstring dado = largo(caminho);
    if (dado.empty()) return dado;
    // Already in a device or long form: the system takes it as it is.
    if (dado.starts_with(L"\\\\?\\") || dado.starts_with(L"\\\\.\\")) return dado;
    // The long form turns the system's clean-up off, so the path is made absolute and clean
    // first: slashes, "." and "..", trailing dots and spaces, as every other call would read it.
    std::wstring completo(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(dado.c_str(), static_cast<DWORD>(completo.size()), completo.data(),
                               nullptr);
    if (n >= completo.size()) {
        completo.resize(n);
        n = GetFullPathNameW(dado.c_str(), static_cast<DWORD>(completo.size()), completo.data(),
                             nullptr);
    }
    if (n == 0 || n >= completo.size()) return dado;
    completo.resize(n);
    if (completo.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + completo.substr(2);
    if (completo.size() >= 2 && completo[1] == L':') return L"\\\\?\\" + completo;
    return completo;
}

std::int64_t ticks_de(const FILETIME& tempo) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(tempo.dwHighDateTime) << 32U) |
                                     tempo.dwLowDateTime);
}

bool e_pasta_seguida(DWORD atributos, DWORD etiqueta) {
    if ((atributos & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // A symbolic link or junction that was left unfollowed names another place: not a folder.
    const bool substituto =
        (atributos & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(etiqueta);
    return !substituto;
}

}  // namespace win32

namespace {

class Procura {
  public:
    explicit Procura(HANDLE pega) : pega_(pega) {}
    Procura(const Procura&) = delete;
    Procura& operator=(const Procura&) = delete;
    Procura(Procura&&) = delete;
    Procura& operator=(Procura&&) = delete;
    ~Procura() {
        if (valida()) FindClose(pega_);
    }
    [[nodiscard]] bool valida() const { return pega_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE get() const { return pega_; }

  private:
    HANDLE pega_;
};

std::optional<std::int64_t> ticks_ou_nada(const FILETIME& tempo) {
    const std::int64_t ticks = win32::ticks_de(tempo);
    // Zero is how the system says it does not know.
    if (ticks == 0) return std::nullopt;
    return ticks;
}

// The directory entry itself, for a file the system will not open even for its attributes (held
// without sharing, such as the paging file). It cannot follow a link: a link there is unknown.
std::optional<Metadados> metadados_da_entrada(const std::wstring& caminho) {
    WIN32_FIND_DATAW dados{};
    const Procura procura(FindFirstFileExW(caminho.c_str(), FindExInfoBasic, &dados,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!procura.valida()) return std::nullopt;
    if ((dados.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsReparseTagNameSurrogate(dados.dwReserved0)) {
        return std::nullopt;
    }
    Metadados meta;
    meta.e_pasta = win32::e_pasta_seguida(dados.dwFileAttributes, dados.dwReserved0);
    meta.bytes = meta.e_pasta ? 0
                              : (static_cast<std::uint64_t>(dados.nFileSizeHigh) << 32U) |
                                    dados.nFileSizeLow;
    meta.modificado_ticks = ticks_ou_nada(dados.ftLastWriteTime);
    meta.criado_ticks = ticks_ou_nada(dados.ftCreationTime);
    return meta;
}

}  // namespace

std::optional<Metadados> ler_metadados(const std::string& caminho) {
    const std::wstring longo = win32::caminho_longo(caminho);
    if (longo.empty()) return std::nullopt;
    // Opened for its attributes only, links followed (no FILE_FLAG_OPEN_REPARSE_POINT): a link
    // whose target is missing fails here and is left out. Folders need backup semantics to open.
    const win32::Pega pega(CreateFileW(
        longo.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!pega.valida()) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) return metadados_da_entrada(longo);
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(pega.get(), &info) == 0) return std::nullopt;
    DWORD etiqueta = 0;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (GetFileInformationByHandleEx(pega.get(), FileAttributeTagInfo, &tag, sizeof tag) != 0) {
            etiqueta = tag.ReparseTag;
        }
    }
    Metadados meta;
    meta.e_pasta = win32::e_pasta_seguida(info.dwFileAttributes, etiqueta);
    meta.bytes = meta.e_pasta
                     ? 0
                     : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U) | info.nFileSizeLow;
    meta.modificado_ticks = ticks_ou_nada(info.ftLastWriteTime);
    meta.criado_ticks = ticks_ou_nada(info.ftCreationTime);
    return meta;
}

bool enumerar_pasta(const std::string& pasta,
                    const std::function<bool(std::string_view nome)>& por_entrada) {
    std::wstring padrao = win32::caminho_longo(pasta);
    if (padrao.empty()) return false;
    if (padrao.back() != L'\\') padrao += L'\\';
    padrao += L'*';
    // Names, attributes, sizes and times only (no short names), fetched in large batches.
    WIN32_FIND_DATAW dados{};
    const Procura procura(FindFirstFileExW(padrao.c_str(), FindExInfoBasic, &dados,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    if (!procura.valida()) {
        // A drive root with nothing in it has no "." either: empty, but it was enumerated.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        const std::wstring_view nome(dados.cFileName);
        if (nome == L"." || nome == L"..") continue;
        if (!por_entrada(win32::estreito(nome))) break;
    } while (FindNextFileW(procura.get(), &dados) != 0);
    return true;
}

bool enumerar_pasta_com_metadados(
    const std::string& pasta,
    const std::function<bool(std::string_view nome, const std::optional<Metadados>& meta)>&
        por_entrada) {
    // Joined as the listing joins paths: a backslash, not doubled after a root that ends in one,
    // and none after a bare drive ("C:" + "x" is "C:x").
    std::string base = pasta;
    const bool so_unidade = base.size() == 2 && base[1] == ':';
    if (!base.empty() && base.back() != '\\' && base.back() != '/' && !so_unidade) base += '\\';
    return enumerar_pasta(pasta, [&](std::string_view nome) {
        std::string caminho = base;
        caminho += nome;
        return por_entrada(nome, ler_metadados(caminho));
    });
}

std::variant<std::vector<unsigned char>, ErroSistema, NaoEFicheiroComum, FicheiroGrandeDemais>
ler_ficheiro_inteiro(const std::string& caminho, std::uint64_t maximo) {
    const auto falha = [] {
        const DWORD codigo = GetLastError();
        return ErroSistema{static_cast<int>(codigo), win32::descricao_do_erro(codigo)};
    };
    const std::wstring longo = win32::caminho_longo(caminho);
    const win32::Pega pega(CreateFileW(longo.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!pega.valida()) return falha();
    // What was opened decides: a pipe or a device (CON, NUL, COM1) may never end.
    if (GetFileType(pega.get()) != FILE_TYPE_DISK) return NaoEFicheiroComum{};
    std::vector<unsigned char> bytes;
    LARGE_INTEGER tamanho{};
    if (GetFileSizeEx(pega.get(), &tamanho) != 0 && tamanho.QuadPart > 0) {
        if (static_cast<std::uint64_t>(tamanho.QuadPart) > maximo) {
            return FicheiroGrandeDemais{static_cast<std::uint64_t>(tamanho.QuadPart)};
        }
        bytes.reserve(static_cast<std::size_t>(tamanho.QuadPart));
    }
    constexpr DWORD bloco = 1U << 20U;
    for (;;) {
        const std::size_t antes = bytes.size();
        // One byte past the maximum is enough to know it was passed.
        const auto pedir = static_cast<DWORD>(std::min<std::uint64_t>(bloco, maximo + 1 - antes));
        bytes.resize(antes + pedir);
        DWORD lidos = 0;
        if (ReadFile(pega.get(), bytes.data() + antes, pedir, &lidos, nullptr) == 0) {
            return falha();
        }
        bytes.resize(antes + lidos);
        if (bytes.size() > maximo) return FicheiroGrandeDemais{bytes.size()};
        if (lidos == 0) break;
    }
    return bytes;
}

}  // namespace ravoqt
