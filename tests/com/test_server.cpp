// A small in-process server for the component layer's tests: one class, a
// counter with an Add method and a Changed event, and the four entry points.
// Setting COMTEST_FAIL_REGISTER makes DllRegisterServer fail.

#include <ole2.h>

#include <atomic>
#include <climits>
#include <new>
#include <cstdlib>
#include <string>

#include "test_ids.h"

// Serves one counter class over COM and keeps the module-wide counts that decide when it may be
// unloaded. A client gets a factory from DllGetClassObject, has it create a counter and calls Add
// through IDispatch::Invoke, which adds to the running total and then fires Changed at the advised
// sinks. Counter and CounterEvents are one allocation with one reference count: the connection
// point passes its AddRef and Release on to the counter that contains it. Counters and factories
// enter gObjects in their constructors and leave it in their destructors. Registration writes the
// CLSID and ProgID keys that lead a client to this module.
#define COMTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<long> gObjects{0};  // live objects, factories included
std::atomic<long> gLocks{0};    // IClassFactory::LockServer count
// Goes up in the Counter constructor and never down, so releasing a counter leaves it unchanged.
// Factories are not counted here.
std::atomic<long> gCreated{0};  // counters created since this module was loaded

struct Counter;

// The connection point of the Changed event; lives inside its counter.
struct CounterEvents final : IConnectionPoint {
    // Plain back pointer, not a counted one: a counted reference from the member to its own
    // counter would keep the count from ever reaching zero.
    Counter* owner;
    OrxSinkTable sinks;

    explicit CounterEvents(Counter* o) : owner(o) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* pIID) override {
        if (pIID == nullptr) return E_POINTER;
        *pIID = DIID_ComTestCounterEvents;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        return OrxSinkAdvise(sinks, DIID_ComTestCounterEvents, sink, cookie);
    }
    STDMETHODIMP Unadvise(DWORD cookie) override { return OrxSinkUnadvise(sinks, cookie); }
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override {
        if (ppEnum != nullptr) *ppEnum = nullptr;
        return E_NOTIMPL;
    }
};

struct Counter final : IDispatch, IConnectionPointContainer {
    // Starts at one for the creator, which gives that reference up once QueryInterface has taken
    // one for the client.
    std::atomic<ULONG> refs{1};
    LONG total = 0;
    CounterEvents events{this};

    Counter() {
        ++gObjects;
        ++gCreated;
    }
    ~Counter() {
        // The sinks go before the object count drops, so DllCanUnloadNow still answers S_FALSE
        // while they are being released.
        OrxSinkReleaseAll(events.sinks);
        --gObjects;
    }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // Both bases derive from IUnknown, so the cast must name one of them. IUnknown has to come
        // from the same base each time, because clients compare that pointer to tell whether two
        // interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_ComTestCounter)
            *ppv = static_cast<IDispatch*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs no longer exists once delete has run.
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo != nullptr) *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        // A null first name becomes an empty string, which matches nothing and ends as
        // DISPID_UNKNOWN.
        const std::u16string name(names[0] != nullptr ? names[0] : u"");
        ids[0] = name == u"Add" || name == u"add" ? kDispIdAdd : DISPID_UNKNOWN;
        for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;  // no named parameters
        // Succeeds for a lone, known member name. Asking for "Add" together with one parameter
        // name fills ids with 1 and DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME.
        return count == 1 && ids[0] != DISPID_UNKNOWN ? S_OK : DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO*, UINT* argErr) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        // The flag is tested as a bit, so a caller that sends DISPATCH_METHOD together with
        // DISPATCH_PROPERTYGET is accepted too.
        if (member != kDispIdAdd || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr) return E_INVALIDARG;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        VARIANT value;
        // Coerces the argument, so a VT_I2 value works as well as a VT_I4 one. A failed conversion
        // returns before total is touched, and no event is fired.
        const HRESULT hr = DispGetParam(params, 0, VT_I4, &value, argErr);
        if (FAILED(hr)) return hr;
        // With total at 5, Add(3) makes it 8; the caller's result and the Changed event then both
        // carry 8.
        total += value.lVal;
        // A caller may pass no result; the addition and the event happen all the same.
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = total;
        }
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        // The event gets its own copy of the total, so a sink that calls Add again while handling
        // it does not alter the value this event carries.
        arg.lVal = total;
        DISPPARAMS eventParams{&arg, nullptr, 1, 0};
        OrxSinkFire(events.sinks, kDispIdChanged, &eventParams);
        return S_OK;
    }

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        if (ppEnum != nullptr) *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (ppCP == nullptr) return E_POINTER;
        *ppCP = nullptr;
        if (riid != DIID_ComTestCounterEvents) return CONNECT_E_NOCONNECTION;
        *ppCP = &events;
        // Forwards to this counter's AddRef, so a client that holds just the connection point
        // keeps the whole counter alive.
        events.AddRef();
        return S_OK;
    }
};

// Answers for the connection point alone and does not pass requests on to the counter; a client
// gets back to the counter through GetConnectionPointContainer. These members are defined here
// because they need the complete Counter type.
STDMETHODIMP CounterEvents::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) CounterEvents::AddRef() {
    return owner->AddRef();
}
STDMETHODIMP_(ULONG) CounterEvents::Release() {
    return owner->Release();
}
STDMETHODIMP CounterEvents::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    *ppCPC = owner;
    owner->AddRef();
    return S_OK;
}

struct Factory final : IClassFactory {
    std::atomic<ULONG> refs{1};
    Factory() { ++gObjects; }
    ~Factory() { --gObjects; }
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // A counter cannot be part of an outer object: its IUnknown methods use its own count and
        // never delegate.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* counter = new (std::nothrow) Counter;
        if (counter == nullptr) return E_OUTOFMEMORY;
        // On success the count goes from 1 to 2 and the Release below leaves the client's single
        // reference. If riid is not supported it stays at 1, and that same Release deletes the
        // counter.
        const HRESULT hr = counter->QueryInterface(riid, ppv);
        counter->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ++gLocks;
        else
            --gLocks;
        return S_OK;
    }
};

const char kAnchor = 0;  // an address inside this module

std::string ClsidKey() {
    char text[CHARS_IN_GUID];
    OrxGuidToTextA(CLSID_ComTestCounter, text, sizeof text);
    return std::string("CLSID\\") + text;
}

bool SetText(const std::string& key, const char* name, const std::string& text) {
    // The size counts the terminating null, as REG_SZ data requires: "Apartment" has 9 characters
    // and is stored as 10 bytes.
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(),
                           static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_ComTestCounter) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (factory == nullptr) return E_OUTOFMEMORY;
    // Follows the same pattern as CreateInstance: the Release below either leaves the client's one
    // reference or deletes a factory that lacks the requested interface.
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow(void) {
    // A factory held by a client keeps the module loaded even when no counter exists, and so does
    // an outstanding LockServer(TRUE).
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer(void) {
    char path[PATH_MAX];
    // The environment variable is looked at first, so a forced failure returns before anything is
    // written to the registry.
    if (std::getenv("COMTEST_FAIL_REGISTER") != nullptr ||
        OrxModulePath(&kAnchor, path, sizeof path) != 0)
        return SELFREG_E_CLASS;
    char clsid[CHARS_IN_GUID];
    OrxGuidToTextA(CLSID_ComTestCounter, clsid, sizeof clsid);
    const std::string key = ClsidKey();
    // The chain stops at the first write that fails. The keys point both ways between class and
    // versioned ProgID, while the name without a version reaches the class through CurVer and then
    // that ProgID's CLSID key.
    const bool ok =
        SetText(key, nullptr, "Orx component test counter") &&
        SetText(key + "\\InprocServer32", nullptr, path) &&
        SetText(key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
        SetText(key + "\\ProgID", nullptr, kComTestProgId) &&
        SetText(kComTestProgId + std::string("\\CLSID"), nullptr, clsid) &&
        SetText(kComTestProgIdNoVersion + std::string("\\CurVer"), nullptr, kComTestProgId);
    return ok ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer(void) {
    const char* keys[] = {kComTestProgIdNoVersion, kComTestProgId};
    for (const char* k : keys) RegDeleteTreeA(HKEY_CLASSES_ROOT, k);
    // The result rests on the class key. A key that is already absent counts as success, so
    // unregistering twice in a row still returns S_OK.
    const LSTATUS rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, ClsidKey().c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

// Counters created since this module was loaded (tells the tests whether a
// module was loaded again).
COMTEST_EXPORT long ComTestCountersCreated() {
    return gCreated;
}
