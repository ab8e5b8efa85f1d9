#pragma once

// Small COM helpers for the web view: an owning interface pointer and event handlers made from
// lambdas. The interfaces themselves come from the WebView2 SDK's header.
#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "log.hpp"

namespace ravoqt::com {

// Owns one reference to a COM interface.
template <class T>
class Ptr {
  public:
    Ptr() = default;
    // Takes over a reference the caller already holds.
    static Ptr adotar(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static Ptr copiar(T* p) {
        if (p != nullptr) p->AddRef();
        return adotar(p);
    }
    Ptr(const Ptr& o) : p_(o.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ptr() {
        if (p_ != nullptr) p_->Release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what it held.
    T** receber() {
        *this = Ptr();
        return &p_;
    }
    // Another interface of the same object; empty when it does not implement it.
    template <class U>
    Ptr<U> como(const IID& iid) const {
        Ptr<U> r;
        if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(r.receber()));
        return r;
    }

  private:
    T* p_ = nullptr;
};

template <class I, class M>
class Tratador;

// An implementation of a handler interface I (IUnknown plus one Invoke) that calls a function.
template <class I, class C, class... A>
class Tratador<I, HRESULT (STDMETHODCALLTYPE C::*)(A...)> final : public I {
  public:
    Tratador(const IID& iid, std::function<HRESULT(A...)> funcao)
        : iid_(iid), funcao_(std::move(funcao)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** objeto) override {
        if (objeto == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *objeto = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG restantes = --referencias_;
        if (restantes == 0) delete this;
        return restantes;
    }
    // The web view calls this through its own frames: nothing may unwind through them.
    HRESULT STDMETHODCALLTYPE Invoke(A... argumentos) noexcept override {
        try {
            return funcao_ ? funcao_(argumentos...) : S_OK;
        } catch (const std::exception& e) {
            escrever_log(std::string("WebView2: exceção num tratador: ") + e.what());
        } catch (...) {
            escrever_log("WebView2: exceção num tratador");
        }
        return E_UNEXPECTED;
    }

  private:
    const IID& iid_;
    std::function<HRESULT(A...)> funcao_;
    std::atomic<ULONG> referencias_{1};
};

// A handler of interface I that runs `funcao`; the caller holds the one reference.
template <class I, class F>
Ptr<I> tratador(const IID& iid, F&& funcao) {
    return Ptr<I>::adotar(
        new Tratador<I, decltype(&I::Invoke)>(iid, std::forward<F>(funcao)));  // NOLINT
}

// A string the web view allocated with CoTaskMemAlloc.
class TextoCom {
  public:
    TextoCom() = default;
    TextoCom(const TextoCom&) = delete;
    TextoCom& operator=(const TextoCom&) = delete;
    ~TextoCom() { CoTaskMemFree(p_); }
    LPWSTR* receber() { return &p_; }
    [[nodiscard]] std::wstring texto() const { return p_ != nullptr ? std::wstring(p_) : L""; }

  private:
    LPWSTR p_ = nullptr;
};

}  // namespace ravoqt::com
