/*
 * Reads and writes registry keys below HKEY_CURRENT_USER. Creating or opening a key yields an
 * object that holds the handle, and values are then read, written or deleted by name through it.
 * Win32 errors come back as a failure built from the status code, except when reading a value,
 * where they become an empty optional.
 */
#include "plataforma/windows/registo_win32.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

namespace {

// Sole owner of an open key handle: copying and moving are deleted because a second owner would
// close the same handle again.
class ChaveWin32 final : public ChaveRegisto {
  public:
    explicit ChaveWin32(HKEY chave) : chave_(chave) {}
    ~ChaveWin32() override { RegCloseKey(chave_); }
    ChaveWin32(const ChaveWin32&) = delete;
    ChaveWin32& operator=(const ChaveWin32&) = delete;
    ChaveWin32(ChaveWin32&&) = delete;
    ChaveWin32& operator=(ChaveWin32&&) = delete;

    // For "abc" the size written is (3 + 1) * 2 = 8 bytes; an empty text still writes its 2-byte
    // NUL.
    Resultado<> escrever_texto(std::string_view nome, std::string_view texto) override {
        const std::wstring valor = largo(texto);
        // REG_SZ data includes its terminating NUL.
        return escrever(nome, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                        (valor.size() + 1) * sizeof(wchar_t));
    }

    Resultado<> escrever_dword(std::string_view nome, std::uint32_t valor) override {
        const DWORD dados = valor;
        return escrever(nome, REG_DWORD, reinterpret_cast<const BYTE*>(&dados), sizeof dados);
    }

    // The bytes come back raw with their type, so a text value can still carry its terminating
    // NUL.
    std::optional<ValorRegisto> ler(std::string_view nome) override {
        const std::wstring n = largo(nome);
        std::vector<BYTE> dados(256);
        // Bounded, so a value that keeps growing between calls cannot hold the caller here
        // forever.
        for (int tentativa = 0; tentativa < 8; ++tentativa) {
            DWORD tipo = 0;
            auto tamanho = static_cast<DWORD>(dados.size());
            const LSTATUS s =
                RegQueryValueExW(chave_, n.c_str(), nullptr, &tipo, dados.data(), &tamanho);
            // A 300-byte value fails against the first 256 bytes, the buffer becomes max(300, 512)
            // = 512, and the next try fits.
            if (s == ERROR_MORE_DATA) {
                // The value grew meanwhile or the buffer was short: ask again with its size.
                dados.resize(std::max<std::size_t>(tamanho, dados.size() * 2));
                continue;
            }
            if (s != ERROR_SUCCESS) return std::nullopt;
            // Cuts the buffer back to the bytes actually read, 300 of 512 in that case.
            dados.resize(tamanho);
            return ValorRegisto{static_cast<TipoValor>(tipo), {dados.begin(), dados.end()}};
        }
        return std::nullopt;
    }

    Resultado<> apagar_valor(std::string_view nome) override {
        const LSTATUS s = RegDeleteValueW(chave_, largo(nome).c_str());
        if (s != ERROR_SUCCESS) return falha_do_sistema(static_cast<DWORD>(s));
        return {};
    }

  private:
    Resultado<> escrever(std::string_view nome, DWORD tipo, const BYTE* dados, std::size_t n) {
        const LSTATUS s =
            RegSetValueExW(chave_, largo(nome).c_str(), 0, tipo, dados, static_cast<DWORD>(n));
        if (s != ERROR_SUCCESS) return falha_do_sistema(static_cast<DWORD>(s));
        return {};
    }

    HKEY chave_;
};

REGSAM direitos(AcessoRegisto acesso) {
    switch (acesso) {
        case AcessoRegisto::leitura:
            return KEY_READ;
        case AcessoRegisto::escrita:
            // Write access alone does not include querying, so `ler` on such a key yields nothing.
            return KEY_SET_VALUE;
        case AcessoRegisto::leitura_escrita:
            return KEY_READ | KEY_SET_VALUE;
    }
    return KEY_READ;
}

}  // namespace

// Opens the key when it already exists, and creates missing parents along the path.
Resultado<std::unique_ptr<ChaveRegisto>> RegistoWin32::criar_chave(std::string_view caminho) {
    HKEY chave = nullptr;
    const LSTATUS s =
        RegCreateKeyExW(HKEY_CURRENT_USER, largo(caminho).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &chave, nullptr);
    if (s != ERROR_SUCCESS) return falha_do_sistema(static_cast<DWORD>(s));
    return std::unique_ptr<ChaveRegisto>(std::make_unique<ChaveWin32>(chave));
}

// Unlike `criar_chave`, a missing key is a failure here.
Resultado<std::unique_ptr<ChaveRegisto>> RegistoWin32::abrir_chave(std::string_view caminho,
                                                                   AcessoRegisto acesso) {
    HKEY chave = nullptr;
    const LSTATUS s =
        RegOpenKeyExW(HKEY_CURRENT_USER, largo(caminho).c_str(), 0, direitos(acesso), &chave);
    if (s != ERROR_SUCCESS) return falha_do_sistema(static_cast<DWORD>(s));
    return std::unique_ptr<ChaveRegisto>(std::make_unique<ChaveWin32>(chave));
}

Resultado<> RegistoWin32::apagar_arvore(std::string_view caminho) {
    // The empty path would be HKEY_CURRENT_USER itself: never delete the whole hive.
    if (caminho.empty()) return Falha{"a raiz de HKEY_CURRENT_USER não se apaga"};
    // Removes the named key itself along with its subkeys and values; a key that does not exist is
    // reported as a failure.
    const LSTATUS s = RegDeleteTreeW(HKEY_CURRENT_USER, largo(caminho).c_str());
    if (s != ERROR_SUCCESS) return falha_do_sistema(static_cast<DWORD>(s));
    return {};
}

}  // namespace ravoqt::win32
