// The updater tests' helper program, one mode per first argument:
//   confiar DER       adds the certificate (a test CA) to the CurrentUser Root store of the Wine
//                     prefix it runs in
//   desconfiar DER    takes it out again
//   atualizar DOCUMENT KEY [teimoso]
//                     plays the installed ravoQT (version 0.0.1) during an update, through the
//                     real updater (WinHTTP, the signature, InstaladorWin32): holds a window of
//                     ravoQT's class, checks DOCUMENT (an https address) with KEY (the Base64
//                     build setting), downloads and installs the offer, checks the events, and
//                     quits when the installer asks, as the program does; "teimoso" ignores the
//                     request and ends after 20 s instead
//   recusar DOCUMENT KEY
//                     the same up to the install, which must be refused: nothing started and
//                     nothing left in the download folder
//   (no argument)     appends a line to the file named by RAVOQT_MARCA_ARRANQUE: a start seen
// Exit status 0 on success.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atualizador.hpp"
#include "documento_atualizacao.hpp"
#include "plataforma/windows/instalador_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"
#include "plataforma/windows/transporte_winhttp.hpp"
#include "plataforma/windows/win32.hpp"
// clang-format off
#include <wincrypt.h>
// clang-format on

namespace {

std::vector<std::wstring> argumentos() {
    int n = 0;
    LPWSTR* lista = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::wstring> r;
    for (int i = 0; i < n; ++i) r.emplace_back(lista[i]);
    LocalFree(lista);
    return r;
}

std::vector<unsigned char> ler(const std::wstring& caminho) {
    std::ifstream f(std::filesystem::path(caminho), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The store Wine's TLS checks consult for the user: CurrentUser\Root.
int certificado(const std::wstring& der, bool juntar) {
    const auto bytes = ler(der);
    if (bytes.empty()) return 3;
    HCERTSTORE loja =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (loja == nullptr) return 4;
    int codigo = 0;
    if (juntar) {
        if (CertAddEncodedCertificateToStore(loja, X509_ASN_ENCODING, bytes.data(),
                                             static_cast<DWORD>(bytes.size()),
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr) == FALSE) {
            codigo = 5;
        }
    } else {
        PCCERT_CONTEXT procurado = CertCreateCertificateContext(X509_ASN_ENCODING, bytes.data(),
                                                                static_cast<DWORD>(bytes.size()));
        if (procurado == nullptr) {
            codigo = 5;
        } else {
            PCCERT_CONTEXT achado = CertFindCertificateInStore(
                loja, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, procurado, nullptr);
            // Deleting frees the found context; not finding it is no failure (already gone).
            if (achado != nullptr && CertDeleteCertificateFromStore(achado) == FALSE) codigo = 6;
            CertFreeCertificateContext(procurado);
        }
    }
    CertCloseStore(loja, 0);
    return codigo;
}

// The updater's events, checked as the page reads them: one Started with the length, then
// Progress adding up to it, then Finished.
bool eventos_certos(const std::vector<std::string>& eventos) {
    const std::string comecou = R"({"evento":"Started","tamanho":)";
    const std::string progresso = R"({"evento":"Progress","bytes":)";
    if (eventos.size() < 3 || eventos.front().rfind(comecou, 0) != 0 ||
        eventos.back() != R"({"evento":"Finished"})") {
        return false;
    }
    const std::uintmax_t tamanho = std::stoull(eventos.front().substr(comecou.size()));
    std::uintmax_t soma = 0;
    for (std::size_t i = 1; i + 1 < eventos.size(); ++i) {
        if (eventos[i].rfind(progresso, 0) != 0) return false;
        soma += std::stoull(eventos[i].substr(progresso.size()));
    }
    return tamanho > 0 && soma == tamanho;
}

bool pasta_vazia(const std::filesystem::path& pasta) {
    std::error_code erro;
    return std::filesystem::is_empty(pasta, erro) && !erro;
}

int atualizar(const std::wstring& documento, const std::wstring& chave, bool teimoso,
              bool recusar) {
    const UINT sair = RegisterWindowMessageW(L"ravoQT.sair");
    WNDCLASSW classe{};
    classe.lpfnWndProc = DefWindowProcW;
    classe.hInstance = GetModuleHandleW(nullptr);
    classe.lpszClassName = L"ravoQT.Janela";
    if (RegisterClassW(&classe) == 0) return 10;
    HWND janela = CreateWindowExW(0, classe.lpszClassName, L"ravoQT", WS_OVERLAPPEDWINDOW, 0, 0,
                                  100, 100, nullptr, nullptr, classe.hInstance, nullptr);
    if (janela == nullptr) return 11;

    ravoqt::win32::TransporteWinHttp transporte;
    ravoqt::win32::InstaladorWin32 instalador(ravoqt::win32::pastas_do_sistema());
    ravoqt::DefinicoesAtualizacao definicoes;
    definicoes.endereco = ravoqt::win32::estreito(documento);
    definicoes.chave = ravoqt::win32::estreito(chave);
    definicoes.versao_atual = "0.0.1";
    definicoes.plataforma = std::string(ravoqt::plataforma_windows);
    ravoqt::Atualizador atualizador(transporte, instalador, definicoes, [](std::string_view l) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(l.size()), l.data());
    });
    auto oferta = atualizador.verificar();
    if (!oferta) return 12;
    if (!oferta.valor()) return 13;
    std::vector<std::string> eventos;
    const auto feito =
        atualizador.descarregar_e_instalar([&](std::string e) { eventos.push_back(std::move(e)); });
    auto pasta = instalador.pasta_temporaria();
    if (recusar) {
        return !feito && !instalador.instalador_iniciado() && pasta && pasta_vazia(pasta.valor())
                   ? 0
                   : 19;
    }
    if (!feito) return 14;
    if (!eventos_certos(eventos)) {
        for (const auto& e : eventos) std::fprintf(stderr, "event %s\n", e.c_str());
        return 15;
    }

    const ULONGLONG fim = GetTickCount64() + (teimoso ? 20000 : 60000);
    while (GetTickCount64() < fim) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) != 0) {
            if (m.message == sair && !teimoso) {
                DestroyWindow(janela);
                return 0;
            }
            DispatchMessageW(&m);
        }
    }
    DestroyWindow(janela);
    return teimoso ? 0 : 16;
}

void marcar_arranque() {
    const std::wstring marca = [] {
        std::wstring v(32768, L'\0');
        v.resize(GetEnvironmentVariableW(L"RAVOQT_MARCA_ARRANQUE", v.data(), 32768));
        return v;
    }();
    if (marca.empty()) return;
    std::ofstream(std::filesystem::path(marca), std::ios::app) << "arrancou\n";
}

}  // namespace

int main() {
    const auto a = argumentos();
    if (a.size() < 2) {
        marcar_arranque();
        return 0;
    }
    const std::wstring& modo = a[1];
    if (modo == L"confiar" && a.size() == 3) return certificado(a[2], true);
    if (modo == L"desconfiar" && a.size() == 3) return certificado(a[2], false);
    if (modo == L"atualizar" && (a.size() == 4 || a.size() == 5)) {
        return atualizar(a[2], a[3], a.size() == 5 && a[4] == L"teimoso", false);
    }
    if (modo == L"recusar" && a.size() == 4) return atualizar(a[2], a[3], false, true);
    return 2;
}
