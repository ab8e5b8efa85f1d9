#include "plataforma/windows/instalador_win32.hpp"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/windows/processos_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

namespace {

// A path in one spelling: absolute, long names, no trailing separator.
std::wstring normalizado(const std::filesystem::path& caminho) {
    std::wstring texto = caminho.wstring();
    if (texto.empty()) return {};
    std::wstring completo(32768, L'\0');
    DWORD n = GetFullPathNameW(texto.c_str(), static_cast<DWORD>(completo.size()), completo.data(),
                               nullptr);
    if (n == 0 || n >= completo.size()) return texto;
    completo.resize(n);
    std::wstring longo(32768, L'\0');
    n = GetLongPathNameW(completo.c_str(), longo.data(), static_cast<DWORD>(longo.size()));
    if (n > 0 && n < longo.size()) {
        longo.resize(n);
        completo = std::move(longo);
    }
    while (completo.size() > 3 && (completo.back() == L'\\' || completo.back() == L'/')) {
        completo.pop_back();
    }
    return completo;
}

bool mesma_pasta(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring x = normalizado(a);
    const std::wstring y = normalizado(b);
    return !x.empty() && CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

struct LibertarLocal {
    void operator()(void* p) const { LocalFree(p); }
};

// A descriptor whose DACL grants this user full control and nobody else anything, not inherited
// from the parent.
Resultado<std::unique_ptr<void, LibertarLocal>> so_deste_utilizador() {
    HANDLE ficha = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ficha) == 0) return ultima_falha();
    const Pega guarda(ficha);
    DWORD tamanho = 0;
    GetTokenInformation(ficha, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    if (tamanho == 0 ||
        GetTokenInformation(ficha, TokenUser, dados.data(), tamanho, &tamanho) == 0) {
        return ultima_falha();
    }
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &sid) == 0) {
        return ultima_falha();
    }
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descritor, nullptr) == 0) {
        return ultima_falha();
    }
    return std::unique_ptr<void, LibertarLocal>(descritor);
}

// Removes the files an earlier run left (a downloaded installer that has since run).
void esvaziar(const std::filesystem::path& pasta) {
    WIN32_FIND_DATAW dados{};
    const std::wstring base = pasta.wstring();
    HANDLE h = FindFirstFileW((base + L"\\*").c_str(), &dados);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if ((dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileW((base + L"\\" + dados.cFileName).c_str());
        }
    } while (FindNextFileW(h, &dados) != 0);
    FindClose(h);
}

}  // namespace

PastasInstalador pastas_do_sistema() {
    PastasInstalador p;
    p.programa = largo(ProcessosWin32().caminho_executavel());
    const std::wstring local = variavel_de_ambiente(L"LOCALAPPDATA");
    if (!local.empty()) {
        p.dados = local;
        p.instalacao = p.dados / L"Programs" / L"ravoQT";
    }
    return p;
}

InstaladorWin32::InstaladorWin32(PastasInstalador pastas) : pastas_(std::move(pastas)) {}

Resultado<> InstaladorWin32::pode_atualizar() {
    if (pastas_.dados.empty() || pastas_.instalacao.empty()) {
        return Falha{"LOCALAPPDATA não está definida: não há instalação para atualizar"};
    }
    if (!mesma_pasta(pastas_.programa.parent_path(), pastas_.instalacao)) {
        return Falha{"esta cópia (" + estreito(pastas_.programa.wstring()) +
                     ") não é a instalada (" + estreito(pastas_.instalacao.wstring()) +
                     "): não é atualizada"};
    }
    return {};
}

Resultado<std::filesystem::path> InstaladorWin32::pasta_temporaria() {
    if (pastas_.dados.empty()) return Falha{"LOCALAPPDATA não está definida"};
    const std::filesystem::path nossa = pastas_.dados / L"ravoQT";
    const std::filesystem::path pasta = nossa / L"atualizacao";
    if (CreateDirectoryW(nossa.c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Falha{"não foi possível criar " + estreito(nossa.wstring()) + ": " +
                     ultima_falha().texto};
    }
    auto descritor = so_deste_utilizador();
    if (!descritor) return Falha{"as permissões da pasta: " + descritor.falha().texto};
    SECURITY_ATTRIBUTES atributos{.nLength = sizeof(SECURITY_ATTRIBUTES),
                                  .lpSecurityDescriptor = descritor.valor().get(),
                                  .bInheritHandle = FALSE};
    if (CreateDirectoryW(pasta.c_str(), &atributos) == 0) {
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return Falha{"não foi possível criar " + estreito(pasta.wstring()) + ": " +
                         ultima_falha().texto};
        }
        // It exists: a folder of ours, not a link elsewhere, and private again whatever it was.
        const DWORD atributos_pasta = GetFileAttributesW(pasta.c_str());
        if (atributos_pasta == INVALID_FILE_ATTRIBUTES ||
            (atributos_pasta & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (atributos_pasta & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return Falha{estreito(pasta.wstring()) + " não é uma pasta simples"};
        }
        BOOL presente = FALSE;
        BOOL por_omissao = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descritor.valor().get(), &presente, &dacl, &por_omissao);
        std::wstring nome = pasta.wstring();
        const DWORD erro =
            SetNamedSecurityInfoW(nome.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr);
        if (erro != ERROR_SUCCESS) {
            return Falha{"não foi possível tornar privado " + estreito(nome) + ": " +
                         texto_do_erro(erro)};
        }
    }
    const std::scoped_lock trinco(mutex_);
    if (!limpa_) {
        esvaziar(pasta);
        limpa_ = true;
    }
    return pasta;
}

Resultado<> InstaladorWin32::instalar(const std::filesystem::path& ficheiro_verificado) {
    const DWORD atributos = GetFileAttributesW(ficheiro_verificado.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Falha{"não há instalador em " + estreito(ficheiro_verificado.wstring())};
    }
    // Held open until this process ends: nobody may change or remove the verified installer
    // while it runs from it (the updater's clean-up included; the next run's clears it).
    Pega fixo(CreateFileW(ficheiro_verificado.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fixo.valida()) {
        return Falha{"não foi possível abrir o instalador " +
                     estreito(ficheiro_verificado.wstring()) + ": " + ultima_falha().texto};
    }
    ProcessosWin32 processos;
    auto lancado =
        processos.lancar(estreito(ficheiro_verificado.wstring()),
                         {std::string(instalador_passivo), std::string(instalador_atualizar)});
    if (!lancado) return Falha{"o instalador não arrancou: " + lancado.falha().texto};
    const std::scoped_lock trinco(mutex_);
    em_uso_ = std::move(fixo);
    iniciado_ = true;
    return {};
}

}  // namespace ravoqt::win32
