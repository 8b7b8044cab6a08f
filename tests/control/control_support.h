// Helpers for the control's tests: an event sink that records what it is
// fired with, argument builders and a message pump.
#pragma once

#include <ole2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// One fired event: its id and its arguments in declared order.
struct FiredEvent {
    DISPID dispid;
    std::vector<VARTYPE> types;
    std::vector<std::int32_t> values;
};

// An IDispatch sink for _DOrxEvents that records every Invoke. `onEvent`
// (optional) runs inside the event, as a host's handler would.
class RecordingSink final : public IDispatch {
  public:
    explicit RecordingSink(const IID& eventIid) : eventIid_(eventIid) {}
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != eventIid_)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        FiredEvent e{id, {}, {}};
        for (UINT i = 0; i < p->cArgs; ++i) {  // rgvarg holds them last one first
            const VARIANTARG& v = p->rgvarg[p->cArgs - 1 - i];
            e.types.push_back(v.vt);
            e.values.push_back(v.vt == VT_I2 ? v.iVal : v.lVal);
        }
        events.push_back(e);
        if (onEvent) onEvent(events.back());
        return S_OK;
    }

    std::vector<FiredEvent> events;
    std::function<void(const FiredEvent&)> onEvent;

  private:
    ~RecordingSink() = default;
    IID eventIid_;
    std::atomic<ULONG> refs_{1};
};

// Text in the platform's OLECHAR units (literals written OLESTR("...")).
using OleText = std::basic_string<OLECHAR>;

// A BSTR owned by the test.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(const OleText& text)
        : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* ref() { return &value_; }
    BSTR get() const { return value_; }

  private:
    BSTR value_ = nullptr;
};

inline VARIANTARG I2(std::int16_t v) {
    VARIANTARG a{};
    a.vt = VT_I2;
    a.iVal = v;
    return a;
}
inline VARIANTARG I4(std::int32_t v) {
    VARIANTARG a{};
    a.vt = VT_I4;
    a.lVal = v;
    return a;
}
inline VARIANTARG I2Ref(std::int16_t* p) {
    VARIANTARG a{};
    a.vt = VT_BYREF | VT_I2;
    a.piVal = p;
    return a;
}
inline VARIANTARG I4Ref(std::int32_t* p) {
    VARIANTARG a{};
    a.vt = VT_BYREF | VT_I4;
    a.plVal = reinterpret_cast<LONG*>(p);
    return a;
}
inline VARIANTARG BstrRef(BSTR* p) {
    VARIANTARG a{};
    a.vt = VT_BYREF | VT_BSTR;
    a.pbstrVal = p;
    return a;
}

// Invokes `dispid` with arguments in declared order (reversed here, as COM
// passes them).
inline HRESULT Call(IDispatch* d, DISPID dispid, std::vector<VARIANTARG> args, VARIANT* result,
                    WORD flags = DISPATCH_METHOD, UINT* argErr = nullptr) {
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS p{reversed.empty() ? nullptr : reversed.data(), nullptr,
                 static_cast<UINT>(reversed.size()), 0};
    VariantInit(result);
    UINT err = 0;
    return d->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr,
                     argErr != nullptr ? argErr : &err);
}

inline HRESULT PutProperty(IDispatch* d, DISPID dispid, VARIANTARG value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&value, &named, 1, 1};
    return d->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr,
                     nullptr, nullptr);
}

inline std::int32_t GetLong(IDispatch* d, DISPID dispid) {
    VARIANT r;
    const HRESULT hr = Call(d, dispid, {}, &r, DISPATCH_PROPERTYGET);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    return r.lVal;
}

// Dispatches every message waiting in this thread's queue.
inline int PumpMessages() {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
        ++n;
    }
    return n;
}

// Advises `sink` on the control's _DOrxEvents point; returns the cookie.
inline DWORD AdviseSink(IUnknown* control, const IID& eventIid, IDispatch* sink) {
    IConnectionPointContainer* cpc = nullptr;
    EXPECT_EQ(
        control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)),
        S_OK);
    IConnectionPoint* cp = nullptr;
    EXPECT_EQ(cpc->FindConnectionPoint(eventIid, &cp), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(cp->Advise(sink, &cookie), S_OK);
    cp->Release();
    cpc->Release();
    return cookie;
}
