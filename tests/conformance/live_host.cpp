// orx-live-host: a host that links nothing of ours and knows the control only
// by its class id, as a script or form host does. On the simulated board
// (ORX_BOARD unset or "sim") the module plays the handler itself, so this
// host meets a live handler. Then it leaves the module as careless hosts do.
//
//   orx-live-host requests   the announcement Dtmgr(0, 0, 322, 12345, 0), a
//                            temperature request, a lot start; then
//                            DtmgrInitCall(0), release, and the module
//                            unloads once the link has ended
//   orx-live-host release    the announcement; then the control released
//                            without DtmgrInitCall(0), the unused libraries
//                            freed (the module stays: its link runs), OLE
//                            uninitialised, and the process ends with the
//                            link running
//   orx-live-host exit       the announcement; then the process ends at once,
//                            with the control alive and the link running
//   orx-live-host roundtrip [N]  the announcement; then N temperature
//                            requests (default 200), their round trip times
//                            printed (a measurement, not a test), on the
//                            board ORX_BOARD names
//
// Each step that could hang runs under a watchdog that ends the process
// (exit code 9) when the step has not returned within 2 s; the end of the
// process itself is bounded by the caller's timeout. Prints one line per
// check and "N passed, M failed".
#include <ole2.h>
#include <olectl.h>
#ifdef _WIN32
#include <orxguidtext.h>
#else
#include <dlfcn.h>
#include <orxcom.h>
#include <winreg.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr CLSID kOrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
constexpr IID kDOrxEvents = OrxGuid("{8958A1E2-CE80-11D1-90F7-0000E20D9C03}");
constexpr DWORD kEventWaitMs = 10000;
constexpr auto kStepBound = std::chrono::seconds(2);

int passed = 0;
int failed = 0;

bool Check(bool ok, const std::string& what, const std::string& detail = "") {
    std::printf("live_host: %-62s %s%s%s\n", what.c_str(), ok ? "ok" : "FAILED",
                detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    (ok ? passed : failed) += 1;
    return ok;
}

// Ends the process when a step does not return within kStepBound.
class Watchdog {
  public:
    explicit Watchdog(const char* step) : step_(step), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    void Watch() {
        std::unique_lock guard(lock_);
        if (wake_.wait_for(guard, kStepBound, [this] { return done_; })) return;
        std::printf("live_host: %s did not return within 2 s\n", step_);
        std::fflush(stdout);
        std::_Exit(9);
    }
    const char* step_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The module as loaded in this process: whether it is, and its own answer
// to DllCanUnloadNow.
#ifdef _WIN32
bool ModuleLoaded() {
    return GetModuleHandleA("ORX.ocx") != nullptr;
}
HRESULT ModuleCanUnload() {
    const HMODULE module = GetModuleHandleA("ORX.ocx");
    if (module == nullptr) return E_FAIL;
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    const auto canUnload = reinterpret_cast<CanUnloadFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return canUnload != nullptr ? canUnload() : E_FAIL;
}
void FreeUnused() {
    CoFreeUnusedLibrariesEx(0, 0);
}
HRESULT Initialise() {
    return OleInitialize(nullptr);
}
void Uninitialise() {
    OleUninitialize();
}
[[noreturn]] void EndProcess(int code) {
    ExitProcess(static_cast<UINT>(code));
}
#else
bool ModuleLoaded() {
    return OrxComLoadedModuleCount() > 0;
}
// The module's DllCanUnloadNow, found through the path the class registry
// names for it.
HRESULT ModuleCanUnload() {
    HKEY key = nullptr;
    char path[4096] = {};
    DWORD size = sizeof path - 1;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT,
                      "CLSID\\{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}\\InprocServer32", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return E_FAIL;
    const LSTATUS read =
        RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return E_FAIL;
    void* module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) return E_FAIL;
    using CanUnloadFn = HRESULT (*)();
    const auto canUnload = reinterpret_cast<CanUnloadFn>(dlsym(module, "DllCanUnloadNow"));
    const HRESULT hr = canUnload != nullptr ? canUnload() : E_FAIL;
    dlclose(module);
    return hr;
}
void FreeUnused() {
    CoFreeUnusedLibraries();
}
HRESULT Initialise() {
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}
void Uninitialise() {
    CoUninitialize();
}
[[noreturn]] void EndProcess(int code) {
    std::exit(code);
}
#endif

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

template <class Done>
bool PumpUntil(Done done, DWORD realMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class EventSink final : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != kDOrxEvents)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }  // static storage
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (id != 4 || p->cArgs != 5) return S_OK;  // Dtmgr(typ, kind, num, dt, add)
        std::vector<long> values;
        for (UINT i = 0; i < p->cArgs; ++i) values.push_back(p->rgvarg[p->cArgs - 1 - i].lVal);
        if (values == std::vector<long>{0, 0, 322, 12345, 0}) announced = true;
        return S_OK;
    }
    ULONG refs = 1;
    bool announced = false;
};

EventSink sink;  // outlives the control in every mode

HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANTARG> args, VARIANT* result) {
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS p{reversed.empty() ? nullptr : reversed.data(), nullptr,
                 static_cast<UINT>(reversed.size()), 0};
    VariantInit(result);
    UINT argErr = 0;
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, &argErr);
}

VARIANTARG Long(long v) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = v;
    return a;
}

VARIANTARG ByRef(BSTR* text) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_BYREF | VT_BSTR;
    a.pbstrVal = text;
    return a;
}

BSTR Text(const char* text) {
    std::vector<OLECHAR> wide;
    for (const char* c = text; *c != '\0'; ++c) wide.push_back(static_cast<OLECHAR>(*c));
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Creates, activates and advises the control, and starts the link; true
// once the handler has announced itself. `window` is the control's Handle.
bool StartLive(IDispatch** out, long* window) {
    IDispatch* control = nullptr;
    HRESULT hr = CoCreateInstance(kOrxCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&control));
    if (!Check(SUCCEEDED(hr), "CoCreateInstance by class id", Hex(hr))) return false;
    *out = control;
    IOleObject* ole = nullptr;
    hr = control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    if (SUCCEEDED(hr)) {
        hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr);
        ole->Release();
    }
    if (!Check(SUCCEEDED(hr), "activated without a container", Hex(hr))) return false;
    VARIANT r;
    hr = Call(control, 2, DISPATCH_PROPERTYGET, {}, &r);
    *window = r.vt == VT_I4 ? r.lVal : 0;
    if (!Check(SUCCEEDED(hr) && *window != 0, "Handle names the control's window")) return false;
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* cp = nullptr;
    DWORD cookie = 0;
    hr = control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    if (SUCCEEDED(hr)) hr = cpc->FindConnectionPoint(kDOrxEvents, &cp);
    if (SUCCEEDED(hr)) hr = cp->Advise(&sink, &cookie);
    if (cp != nullptr) cp->Release();
    if (cpc != nullptr) cpc->Release();
    if (!Check(SUCCEEDED(hr), "Advise on _DOrxEvents", Hex(hr))) return false;
    hr = Call(control, 3, DISPATCH_METHOD, {Long(*window)}, &r);
    if (!Check(SUCCEEDED(hr), "DtmgrInitCall(Handle)", Hex(hr))) return false;
    return Check(PumpUntil([] { return sink.announced; }, kEventWaitMs),
                 "the module's own handler announces itself: Dtmgr(0, 0, 322, 12345, 0)");
}

// Times `count` temperature requests, one after the other, and prints the
// mean, median, 99th percentile and longest round trip.
void RoundTrips(IDispatch* control, long window, int count) {
    BSTR buf = SysAllocStringLen(nullptr, 256);
    short temperatures[119] = {};
    VARIANTARG dt;
    VariantInit(&dt);
    dt.vt = VT_BYREF | VT_I2;
    dt.piVal = temperatures;
    std::vector<double> ms;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        VARIANT r;
        const auto start = std::chrono::steady_clock::now();
        const HRESULT hr = Call(control, 25, DISPATCH_METHOD, {ByRef(&buf), dt, Long(window)}, &r);
        const auto end = std::chrono::steady_clock::now();
        if (FAILED(hr) || r.vt != VT_I2 || r.iVal != 0) ++refused;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    SysFreeString(buf);
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    const char* board = std::getenv("ORX_BOARD");
    std::printf(
        "live_host: request round trip (TempdtRequestCall) on %s, %d requests: mean %.2f ms, "
        "median %.2f ms, p99 %.2f ms, max %.2f ms\n",
        board != nullptr ? board : "sim", count, sum / static_cast<double>(ms.size()), at(0.5),
        at(0.99), ms.back());
    Check(refused == 0, "every timed request answered 0", std::to_string(refused) + " refused");
}

void Requests(IDispatch* control, long window) {
    BSTR buf = SysAllocStringLen(nullptr, 256);
    short temperatures[119] = {};
    VARIANTARG dt;
    VariantInit(&dt);
    dt.vt = VT_BYREF | VT_I2;
    dt.piVal = temperatures;
    VARIANT r;
    HRESULT hr = Call(control, 25, DISPATCH_METHOD, {ByRef(&buf), dt, Long(window)}, &r);
    Check(SUCCEEDED(hr) && r.vt == VT_I2 && r.iVal == 0 && temperatures[0] == 250 &&
              temperatures[1] == -100 && temperatures[2] == 300,
          "TempdtRequestCall: 0, temperatures 250, -100, 300",
          Hex(hr) + " result " + std::to_string(r.iVal) + ", " + std::to_string(temperatures[0]) +
              ", " + std::to_string(temperatures[1]) + ", " + std::to_string(temperatures[2]));
    BSTR lot = Text("LOT0001");
    hr = Call(control, 10, DISPATCH_METHOD, {ByRef(&buf), ByRef(&lot), Long(1), Long(window)}, &r);
    Check(SUCCEEDED(hr) && r.vt == VT_I2 && r.iVal == 0, "LotsttRequestCall (S2F111): 0",
          Hex(hr) + " result " + std::to_string(r.iVal));
    SysFreeString(lot);
    SysFreeString(buf);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    const bool known = (argc == 2 && (mode == "requests" || mode == "release" || mode == "exit")) ||
                       (mode == "roundtrip" && argc <= 3);
    if (!known) {
        std::fprintf(stderr, "usage: %s requests|release|exit|roundtrip [N]\n", argv[0]);
        return 2;
    }
    HRESULT hr = Initialise();
    if (!Check(SUCCEEDED(hr), "OLE initialised", Hex(hr))) return 1;
    IDispatch* control = nullptr;
    long window = 0;
    const bool live = StartLive(&control, &window);

    if (live && mode == "requests") {
        Requests(control, window);
        VARIANT r;
        (void)Call(control, 3, DISPATCH_METHOD, {Long(0)}, &r);
        control->Release();
        control = nullptr;
        {
            Watchdog watch("freeing the module after DtmgrInitCall(0)");
            Check(PumpUntil(
                      [] {
                          FreeUnused();
                          return !ModuleLoaded();
                      },
                      1500),
                  "after DtmgrInitCall(0) and the release the module unloads");
        }
    } else if (live && mode == "roundtrip") {
        RoundTrips(control, window, argc == 3 ? std::max(10, std::atoi(argv[2])) : 200);
        VARIANT r;
        (void)Call(control, 3, DISPATCH_METHOD, {Long(0)}, &r);
    } else if (live && mode == "release") {
        control->Release();  // no DtmgrInitCall(0): the link runs on
        control = nullptr;
        Check(ModuleCanUnload() == S_FALSE, "DllCanUnloadNow answers S_FALSE while the link runs");
        {
            Watchdog watch("CoFreeUnusedLibraries");
            FreeUnused();
        }
        Check(ModuleLoaded(), "the unused libraries freed: the module stays, its link runs");
        {
            Watchdog watch("OLE uninitialise");
            Uninitialise();
        }
        Check(true, "OLE uninitialised with the link running");
        std::printf("live_host: %d passed, %d failed; ending the process with the link running\n",
                    passed, failed);
        std::fflush(stdout);
        EndProcess(failed == 0 ? 0 : 1);
    } else if (live && mode == "exit") {
        std::printf(
            "live_host: %d passed, %d failed; ending the process with the control "
            "alive and the link running\n",
            passed, failed);
        std::fflush(stdout);
        EndProcess(failed == 0 ? 0 : 1);
    }
    if (control != nullptr) control->Release();
    Uninitialise();
    std::printf("live_host: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
