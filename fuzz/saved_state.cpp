// The control's saved state read back from a hostile container: Load from a
// stream that answers each read as the input says (short, failed, with a
// count it did not give), and Load from a property bag whose every property
// is a VARIANT of any type (texts of any characters, interfaces, references,
// types outside the table) or a failed read.
//
// Checks: a refused state leaves the extent as it was; an accepted one gives
// a positive extent, is not dirty, and saved and loaded again gives the same
// extent; the bag's interfaces come back with the references they had.
//
// Input: one byte (bit 0: the property bag, else the stream), then what each
// read of the stream or the bag asks for.
#include "control/control.h"
#include "fuzz/support/fuzz_input.h"

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "saved state: %s\n", what);
    std::abort();
}

// ---------------------------------------------------------------------------
// a stream: reads answered from the input, or from bytes written before
// ---------------------------------------------------------------------------
class FuzzStream final : public IStream {
  public:
    explicit FuzzStream(fuzz::Input* in) : in_(in) {}

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (in_ == nullptr) {  // the bytes written
            const ULONG n = static_cast<ULONG>(std::min<std::size_t>(cb, written_.size() - at_));
            if (n != 0) std::memcpy(pv, written_.data() + at_, n);
            at_ += n;
            if (pcbRead != nullptr) *pcbRead = n;
            return n == cb ? S_OK : S_FALSE;
        }
        const std::uint8_t how = in_->U8();
        if (how % 4 == 1) return STG_E_READFAULT;
        const auto bytes = in_->Take(how % 4 == 2 ? in_->Below(cb + 1) : cb);
        if (!bytes.empty()) std::memcpy(pv, bytes.data(), bytes.size());
        // A stream that reports a count other than what it gave.
        const ULONG count = how % 4 == 3 ? in_->U32() : static_cast<ULONG>(bytes.size());
        if (pcbRead != nullptr) *pcbRead = count;
        return bytes.size() == cb ? S_OK : S_FALSE;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        const auto* p = static_cast<const std::uint8_t*>(pv);
        written_.insert(written_.end(), p, p + cb);
        if (pcbWritten != nullptr) *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

  private:
    fuzz::Input* in_;  // nullptr: reads give back what was written
    std::vector<std::uint8_t> written_;
    std::size_t at_ = 0;
};

// ---------------------------------------------------------------------------
// an interface whose references are counted
// ---------------------------------------------------------------------------
class Counted final : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }
    ULONG refs = 1;
};

// ---------------------------------------------------------------------------
// a property bag: each read answered from the input, or from what was written
// ---------------------------------------------------------------------------
// clang-format off
constexpr VARTYPE kTypes[] = {
    VT_EMPTY, VT_NULL,    VT_I2,    VT_I4,   VT_R4,       VT_R8,
    VT_CY,    VT_DATE,    VT_BSTR,  VT_BOOL, VT_ERROR,    VT_I1,
    VT_UI1,   VT_UI2,     VT_UI4,   VT_I8,   VT_UI8,      VT_INT,
    VT_UINT,  VT_DISPATCH, VT_UNKNOWN, VT_I4 | VT_BYREF, VT_BSTR | VT_BYREF, VT_VARIANT | VT_BYREF,
};
// clang-format on

class FuzzBag final : public IPropertyBag {
  public:
    explicit FuzzBag(fuzz::Input* in) : in_(in) {}

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* pVar, IErrorLog*) override {
        if (name == nullptr || pVar == nullptr) Broken("a bag read without a name or a variant");
        if (in_ == nullptr) {
            for (const auto& [n, value] : written_)
                if (n == name) return VariantCopy(pVar, &value);
            return E_INVALIDARG;
        }
        const std::uint8_t how = in_->U8();
        if (how == 0) return E_INVALIDARG;  // not in the bag
        VARIANT v;
        VariantInit(&v);
        if (how == 0xFF) {  // any type word, its value bits clear
            v.vt = in_->U16();
            *pVar = v;
            return S_OK;
        }
        v.vt = kTypes[how % std::size(kTypes)];
        switch (v.vt) {
            case VT_BSTR:
                v.bstrVal = Text();
                break;
            case VT_DISPATCH:
                v.pdispVal = Object();
                break;
            case VT_UNKNOWN:
                v.punkVal = Object();
                break;
            case VT_I4 | VT_BYREF:
                v.plVal = in_->Bit() ? &long_ : nullptr;
                long_ = static_cast<LONG>(in_->U32());
                break;
            case VT_BSTR | VT_BYREF:
                v.pbstrVal = &bstr_;
                break;
            case VT_VARIANT | VT_BYREF:
                v.pvarVal = &inner_;
                break;
            default:
                v.ullVal = in_->U64();
                break;  // every other type's value bits
        }
        *pVar = v;  // the caller owns it now
        return S_OK;
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* pVar) override {
        VARIANT copy;
        VariantInit(&copy);
        if (FAILED(VariantCopy(&copy, pVar)))
            Broken("the control saved a variant that does not copy");
        written_.emplace_back(name, copy);
        return S_OK;
    }

    ~FuzzBag() {
        for (auto& [n, value] : written_) VariantClear(&value);
        SysFreeString(bstr_);
        VariantClear(&inner_);
    }

    // Storage the bag's references point into, filled before the load.
    void Prepare() {
        bstr_ = Text();
        VariantInit(&inner_);
        inner_.vt = VT_BSTR;
        inner_.bstrVal = Text();
    }
    Counted object;

  private:
    BSTR Text() {
        const std::size_t length = in_->U8() % 24;
        if (length == 23) return nullptr;
        std::vector<OLECHAR> text;
        for (std::size_t k = 0; k < length; ++k) {
            const std::uint8_t c = in_->U8();
            text.push_back(c == 0xFF ? static_cast<OLECHAR>(in_->U16()) : c);
        }
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    IDispatch* Object() {
        object.AddRef();
        return &object;
    }

    fuzz::Input* in_;
    std::vector<std::pair<std::basic_string<OLECHAR>, VARIANT>> written_;
    LONG long_ = 0;
    BSTR bstr_ = nullptr;
    VARIANT inner_{};
};

COrxCtrl& Control() {
    static COrxCtrl* const control = new COrxCtrl;
    return *control;
}

SIZEL Extent(COrxCtrl& c) {
    SIZEL extent{};
    if (c.GetExtent(DVASPECT_CONTENT, &extent) != S_OK) Broken("no extent");
    return extent;
}

bool Same(SIZEL a, SIZEL b) {
    return a.cx == b.cx && a.cy == b.cy;
}

// An accepted state: positive, not dirty, and the same once saved and loaded.
void CheckAccepted(COrxCtrl& c, bool bag) {
    const SIZEL extent = Extent(c);
    if (extent.cx <= 0 || extent.cy <= 0) Broken("an accepted extent is not positive");
    if (c.IsDirty() != S_FALSE) Broken("a loaded state is dirty");
    HRESULT hr = S_OK;
    if (bag) {
        FuzzBag saved(nullptr);
        hr = c.Save(&saved, TRUE, TRUE);
        if (SUCCEEDED(hr)) hr = c.InitNew();
        if (SUCCEEDED(hr)) hr = static_cast<IPersistPropertyBag&>(c).Load(&saved, nullptr);
    } else {
        FuzzStream saved(nullptr);
        hr = c.Save(&saved, TRUE);
        if (SUCCEEDED(hr)) hr = static_cast<IPersistStreamInit&>(c).InitNew();
        if (SUCCEEDED(hr)) hr = static_cast<IPersistStreamInit&>(c).Load(&saved);
    }
    if (hr != S_OK) Broken("a saved state does not load again");
    if (!Same(Extent(c), extent)) Broken("a saved state loads another extent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    COrxCtrl& c = Control();
    fuzz::Input in(data, size);
    const bool bag = in.Bit();

    void* persist = nullptr;
    if (c.QueryInterface(bag ? IID_IPersistPropertyBag : IID_IPersistStreamInit, &persist) != S_OK)
        Broken("no persistence interface");
    const SIZEL before{kOrxDefaultExtent, kOrxDefaultExtent};
    HRESULT hr = S_OK;
    if (bag) {
        auto* p = static_cast<IPersistPropertyBag*>(persist);
        (void)p->InitNew();
        FuzzBag source(&in);
        source.Prepare();
        hr = p->Load(&source, nullptr);
        if (source.object.refs != 1) Broken("the bag's interface keeps another reference count");
        p->Release();
    } else {
        auto* p = static_cast<IPersistStreamInit*>(persist);
        (void)p->InitNew();
        FuzzStream source(&in);
        hr = p->Load(&source);
        p->Release();
    }
    if (hr == S_OK) {
        CheckAccepted(c, bag);
    } else if (!Same(Extent(c), before)) {
        Broken("a refused state changed the extent");
    }
    return 0;
}
