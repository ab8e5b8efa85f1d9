// The stream a response's body goes to the web view in: the engine reads it on threads of its
// own, so it must be the same object, and correct, from any thread and apartment.
#include "plataforma/windows/programa/fluxo_resposta.hpp"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ravoqt::com {
namespace {

// Bytes that say where they are: 4-byte little-endian indices.
std::string numerados(std::uint32_t quantos) {
    std::string r(static_cast<std::size_t>(quantos) * 4, '\0');
    for (std::uint32_t i = 0; i < quantos; ++i) std::memcpy(r.data() + std::size_t{i} * 4, &i, 4);
    return r;
}

std::string ler_tudo(IStream* fluxo, ULONG bloco = 4096) {
    std::string r;
    std::vector<char> b(bloco);
    for (;;) {
        ULONG n = 0;
        const HRESULT h = fluxo->Read(b.data(), bloco, &n);
        r.append(b.data(), n);
        if (FAILED(h) || h == S_FALSE || n == 0) break;
    }
    return r;
}

std::uint64_t posicao(IStream* fluxo) {
    ULARGE_INTEGER p{};
    fluxo->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &p);
    return p.QuadPart;
}

TEST(FluxoResposta, ReadsSeeksAndStatsAsAMemoryStreamAndRefusesWrites) {
    const std::string bytes = "0123456789";
    const Ptr<IStream> fluxo = fluxo_de_leitura(bytes);
    char b[16] = {};
    ULONG n = 0;
    EXPECT_EQ(fluxo->Read(b, 4, &n), S_OK);
    EXPECT_EQ(std::string(b, n), "0123");
    // Fewer bytes than asked: S_FALSE, then nothing.
    EXPECT_EQ(fluxo->Read(b, 16, &n), S_FALSE);
    EXPECT_EQ(std::string(b, n), "456789");
    EXPECT_EQ(fluxo->Read(b, 16, &n), S_FALSE);
    EXPECT_EQ(n, 0U);

    struct Caso {
        LONGLONG deslocamento;
        DWORD origem;
        HRESULT esperado;
        std::uint64_t fica;  // the position after the call
    };
    const Caso casos[] = {
        {2, STREAM_SEEK_SET, S_OK, 2},   {3, STREAM_SEEK_CUR, S_OK, 5},
        {-1, STREAM_SEEK_END, S_OK, 9},  {-10, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 9},
        {5, STREAM_SEEK_END, S_OK, 15},  {0, 7, STG_E_INVALIDFUNCTION, 15},
        {-10, STREAM_SEEK_END, S_OK, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.deslocamento) + " from " + std::to_string(c.origem));
        LARGE_INTEGER d{};
        d.QuadPart = c.deslocamento;
        EXPECT_EQ(fluxo->Seek(d, c.origem, nullptr), c.esperado);
        EXPECT_EQ(posicao(fluxo.get()), c.fica);
    }
    EXPECT_EQ(ler_tudo(fluxo.get(), 3), bytes);
    // Past the end there is nothing to read.
    LARGE_INTEGER alem{};
    alem.QuadPart = 20;
    ASSERT_EQ(fluxo->Seek(alem, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(fluxo->Read(b, 4, &n), S_FALSE);
    EXPECT_EQ(n, 0U);

    STATSTG estado{};
    ASSERT_EQ(fluxo->Stat(&estado, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(estado.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(estado.cbSize.QuadPart, bytes.size());
    EXPECT_EQ(estado.pwcsName, nullptr);

    ULONG escritos = 1;
    EXPECT_EQ(fluxo->Write("x", 1, &escritos), STG_E_ACCESSDENIED);
    EXPECT_EQ(escritos, 0U);
    EXPECT_EQ(fluxo->SetSize(ULARGE_INTEGER{}), STG_E_ACCESSDENIED);
    ASSERT_EQ(fluxo->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ler_tudo(fluxo.get()), bytes);

    const Ptr<IStream> vazio = fluxo_de_leitura("");
    EXPECT_EQ(vazio->Read(b, 1, &n), S_FALSE);
    EXPECT_EQ(n, 0U);
}

TEST(FluxoResposta, AClonesPositionIsItsOwnAndCopyToCopiesTheRest) {
    const std::string bytes = numerados(50000);
    const Ptr<IStream> fluxo = fluxo_de_leitura(bytes);
    LARGE_INTEGER d{};
    d.QuadPart = 100;
    ASSERT_EQ(fluxo->Seek(d, STREAM_SEEK_SET, nullptr), S_OK);
    Ptr<IStream> clone;
    ASSERT_EQ(fluxo->Clone(clone.receber()), S_OK);
    EXPECT_EQ(posicao(clone.get()), 100U);
    EXPECT_EQ(ler_tudo(clone.get()), bytes.substr(100));
    EXPECT_EQ(posicao(fluxo.get()), 100U);

    // CopyTo, into a system memory stream, from the current position on.
    const Ptr<IStream> destino = Ptr<IStream>::adotar(SHCreateMemStream(nullptr, 0));
    ASSERT_TRUE(destino);
    ULARGE_INTEGER tudo{};
    tudo.QuadPart = ~0ULL;
    ULARGE_INTEGER lidos{};
    ULARGE_INTEGER escritos{};
    ASSERT_EQ(fluxo->CopyTo(destino.get(), tudo, &lidos, &escritos), S_OK);
    EXPECT_EQ(lidos.QuadPart, bytes.size() - 100);
    EXPECT_EQ(escritos.QuadPart, bytes.size() - 100);
    ASSERT_EQ(destino->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ler_tudo(destino.get()), bytes.substr(100));
}

// Made in the window's single-threaded apartment, handed to a thread of the multithreaded one
// the way COM hands interfaces between apartments: the other thread must get the object itself
// (no proxy, which would wait for the window's thread, here busy waiting for it) and read it
// whole, while threads reading one stream at once never get the same byte twice.
TEST(FluxoResposta, IsTheSameObjectInEveryApartmentAndSafeToReadFromManyThreads) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::string bytes = numerados(1 << 18);  // 1 MiB
    const Ptr<IStream> fluxo = fluxo_de_leitura(bytes);
    EXPECT_TRUE(fluxo.como<IAgileObject>(IID_IAgileObject));

    IStream* marshalado = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IStream, fluxo.get(), &marshalado), S_OK);
    IStream* recebido = nullptr;
    std::string lido;
    HRESULT desmarshalar = E_FAIL;
    // Not pumping messages here: a proxy's call would hang, and the join with it.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        desmarshalar = CoGetInterfaceAndReleaseStream(marshalado, IID_IStream,
                                                      reinterpret_cast<void**>(&recebido));
        if (SUCCEEDED(desmarshalar) && recebido == fluxo.get()) lido = ler_tudo(recebido);
        CoUninitialize();
    }).join();
    ASSERT_EQ(desmarshalar, S_OK);
    EXPECT_EQ(recebido, fluxo.get());
    EXPECT_EQ(lido, bytes);
    if (recebido != nullptr) recebido->Release();

    // Four threads on one stream, in blocks of whole indices: together they read every index
    // exactly once, each block a run of consecutive ones.
    ASSERT_EQ(fluxo->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<std::vector<std::uint32_t>> vistos(4);
    std::vector<bool> blocos_seguidos(4, true);
    std::vector<std::thread> fios;
    for (std::size_t f = 0; f < 4; ++f) {
        fios.emplace_back([&, f] {
            char b[4 * 97];
            for (;;) {
                ULONG n = 0;
                const HRESULT h = fluxo->Read(b, sizeof b, &n);
                for (ULONG i = 0; i + 4 <= n; i += 4) {
                    std::uint32_t v = 0;
                    std::memcpy(&v, b + i, 4);
                    if (i > 0 && v != vistos[f].back() + 1) blocos_seguidos[f] = false;
                    vistos[f].push_back(v);
                }
                if (h != S_OK || n == 0) break;
            }
        });
    }
    for (auto& f : fios) f.join();
    std::vector<std::uint32_t> todos;
    for (std::size_t f = 0; f < 4; ++f) {
        EXPECT_TRUE(blocos_seguidos[f]) << "thread " << f;
        todos.insert(todos.end(), vistos[f].begin(), vistos[f].end());
    }
    std::sort(todos.begin(), todos.end());
    ASSERT_EQ(todos.size(), std::size_t{1} << 18);
    for (std::uint32_t i = 0; i < todos.size(); ++i) ASSERT_EQ(todos[i], i);
    CoUninitialize();
}

}  // namespace
}  // namespace ravoqt::com
