// The updater tests' helper program, one mode per first argument:
//   confiar DER       adds the certificate (a test CA) to the CurrentUser Root store of the Wine
//                     prefix it runs in
//   desconfiar DER    takes it out again
// Exit status 0 on success.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plataforma/windows/sistema_win32.hpp"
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

}  // namespace

int main() {
    const auto a = argumentos();
    if (a.size() < 2) return 2;
    const std::wstring& modo = a[1];
    if (modo == L"confiar" && a.size() == 3) return certificado(a[2], true);
    if (modo == L"desconfiar" && a.size() == 3) return certificado(a[2], false);
    return 2;
}
