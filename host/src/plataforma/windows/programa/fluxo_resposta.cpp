/*
 * Serves a string as a read-only COM stream whose bytes are shared, never copied, between a stream
 * and its clones. Each stream keeps its own position under its own lock: Read and Seek move it,
 * CopyTo advances it by calling Read, and Clone takes its value as the copy's start. Calls that
 * would change the bytes are refused. Lifetime follows the reference count, which begins at one
 * for the creator and deletes the object at zero.
 */
#include "plataforma/windows/programa/fluxo_resposta.hpp"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace ravoqt::com {
namespace {

class FluxoLeitura final : public IStream, public IAgileObject {
  public:
    FluxoLeitura(std::shared_ptr<const std::string> bytes, std::uint64_t posicao)
        : bytes_(std::move(bytes)), posicao_(posicao) {
        // Without the marshaler the stream still works from any thread; only COM's own
        // marshalling would then build a proxy.
        if (FAILED(CoCreateFreeThreadedMarshaler(static_cast<IStream*>(this), &marshaler_))) {
            // Null is what QueryInterface and the destructor test to know there is no marshaler.
            marshaler_ = nullptr;
        }
    }
    FluxoLeitura(const FluxoLeitura&) = delete;
    FluxoLeitura& operator=(const FluxoLeitura&) = delete;
    FluxoLeitura(FluxoLeitura&&) = delete;
    FluxoLeitura& operator=(FluxoLeitura&&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** objeto) override {
        if (objeto == nullptr) return E_POINTER;
        *objeto = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) ||
            IsEqualIID(riid, IID_IStream)) {
            *objeto = static_cast<IStream*>(this);
        } else if (IsEqualIID(riid, IID_IAgileObject)) {
            *objeto = static_cast<IAgileObject*>(this);
        } else if (IsEqualIID(riid, IID_IMarshal) && marshaler_ != nullptr) {
            // The marshaler's QueryInterface counts the reference it gives out, so this returns
            // before the AddRef below; passing through both would count twice and leak the stream.
            return marshaler_->QueryInterface(riid, objeto);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result is kept in a local because `referencias_` no longer exists once the object
        // has deleted itself.
        const ULONG restantes = --referencias_;
        if (restantes == 0) delete this;
        return restantes;
    }

    HRESULT STDMETHODCALLTYPE Read(void* destino, ULONG pedidos, ULONG* lidos) override {
        if (destino == nullptr && pedidos > 0) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        {
            const std::lock_guard trinco(trinco_);
            const std::uint64_t tamanho = bytes_->size();
            if (posicao_ < tamanho) {
                // With 10 bytes, position 8 and 5 asked, n is 2, the position becomes 10 and the
                // answer is S_FALSE; the next such read gives 0. The test above also keeps the
                // subtraction from wrapping when Seek has gone past the end.
                n = static_cast<ULONG>(std::min<std::uint64_t>(pedidos, tamanho - posicao_));
                std::memcpy(destino, bytes_->data() + posicao_, n);
                posicao_ += n;
            }
        }
        if (lidos != nullptr) *lidos = n;
        // Asking for zero bytes gives S_OK even at the end, since nothing was left short.
        return n == pedidos ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* /*origem*/, ULONG /*n*/, ULONG* escritos) override {
        if (escritos != nullptr) *escritos = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER deslocamento, DWORD origem,
                                   ULARGE_INTEGER* nova) override {
        const std::lock_guard trinco(trinco_);
        std::int64_t base = 0;
        switch (origem) {
            case STREAM_SEEK_SET:
                break;
            case STREAM_SEEK_CUR:
                // Signed, so that a negative offset can be compared with the base: with 10 bytes,
                // -3 from the end lands on 7, while -11 is refused and leaves the position as it
                // was.
                base = static_cast<std::int64_t>(posicao_);
                break;
            case STREAM_SEEK_END:
                base = static_cast<std::int64_t>(bytes_->size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        // Before the start is an error; past the end is allowed, and reads there give nothing.
        if (deslocamento.QuadPart < -base) return STG_E_INVALIDFUNCTION;
        posicao_ = static_cast<std::uint64_t>(base + deslocamento.QuadPart);
        if (nova != nullptr) nova->QuadPart = posicao_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER /*tamanho*/) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* destino, ULARGE_INTEGER quantos,
                                     ULARGE_INTEGER* lidos, ULARGE_INTEGER* escritos) override {
        if (destino == nullptr) return STG_E_INVALIDPOINTER;
        std::uint64_t total_lido = 0;
        std::uint64_t total_escrito = 0;
        HRESULT r = S_OK;
        char bloco[65536];
        // Goes block by block: 100000 bytes travel as 65536 and then 34464. Read takes and frees
        // the lock for each block, so it is not held while `destino` writes.
        while (total_lido < quantos.QuadPart) {
            ULONG n = 0;
            Read(bloco,
                 static_cast<ULONG>(
                     std::min<std::uint64_t>(sizeof bloco, quantos.QuadPart - total_lido)),
                 &n);
            // The bytes ran out before `quantos`: the copy ends early and still succeeds, with the
            // totals telling how much went through.
            if (n == 0) break;
            total_lido += n;
            ULONG escrito = 0;
            r = destino->Write(bloco, n, &escrito);
            total_escrito += escrito;
            if (FAILED(r)) break;
        }
        // The totals are given on failure too, so the caller can see how far the copy got.
        if (lidos != nullptr) lidos->QuadPart = total_lido;
        if (escritos != nullptr) escritos->QuadPart = total_escrito;
        return FAILED(r) ? r : S_OK;
    }
    // Nothing is ever pending, so committing and reverting succeed without doing anything.
    HRESULT STDMETHODCALLTYPE Commit(DWORD /*opcoes*/) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* estado, DWORD /*opcoes*/) override {
        if (estado == nullptr) return STG_E_INVALIDPOINTER;
        *estado = STATSTG{};
        // No name, whatever the flags ask: the stream has none.
        estado->type = STGTY_STREAM;
        // Needs no lock: the bytes are const and the pointer to them is not reassigned after
        // construction.
        estado->cbSize.QuadPart = bytes_->size();
        estado->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copia) override {
        if (copia == nullptr) return STG_E_INVALIDPOINTER;
        std::uint64_t posicao = 0;
        {
            const std::lock_guard trinco(trinco_);
            posicao = posicao_;
        }
        *copia = new (std::nothrow) FluxoLeitura(bytes_, posicao);
        // The copy's initial reference passes to the caller, so no AddRef is needed; the nothrow
        // form turns a failed allocation into a null pointer and this error code.
        return *copia != nullptr ? S_OK : E_OUTOFMEMORY;
    }

  private:
    // Private, so that code outside the class cannot delete a stream that others still hold;
    // Release does it.
    ~FluxoLeitura() {
        if (marshaler_ != nullptr) marshaler_->Release();
    }

    std::shared_ptr<const std::string> bytes_;
    std::mutex trinco_;
    std::uint64_t posicao_ = 0;
    IUnknown* marshaler_ = nullptr;
    std::atomic<ULONG> referencias_{1};
};

}  // namespace

Ptr<IStream> fluxo_de_leitura(std::string bytes) {
    return Ptr<IStream>::adotar(new FluxoLeitura(
        std::make_shared<const std::string>(std::move(bytes)), 0));  // NOLINT: COM owns itself
}

}  // namespace ravoqt::com
