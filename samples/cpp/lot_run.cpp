// lot_run.cpp: a small host of the ORX control in plain Win32 and COM, to
// copy. It creates the control by its ProgID, activates it without a form
// (so it has a window), connects its own event sink to the control's source
// interface, starts the link with the control's Handle, runs a lot (lot
// start, temperatures, lot end) and prints every event until the handler
// stops or SECONDS have passed.
//
//   lot_run.exe [SECONDS]     (default 15)
//
// Build: x86_64-w64-mingw32-g++ -O2 -static lot_run.cpp -lole32 -loleaut32 -luuid
// Exit code 0 when the handler announced itself and every request answered 0.
#include <ole2.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>

namespace {

// _DOrxEvents, the control's source interface.
const IID kDOrxEvents = {
    0x8958A1E2, 0xCE80, 0x11D1, {0x90, 0xF7, 0x00, 0x00, 0xE2, 0x0D, 0x9C, 0x03}};

// Dispatch ids of the members used here (docs/reference.md lists them all).
enum : DISPID {
    kHandle = 2,
    kDtmgrInitCall = 3,
    kLotsttRequestCall = 10,
    kLotendRequestCall = 12,
    kTempdtRequestCall = 25,
};

bool announced = false;
bool stopped = false;

// The event sink: the control calls Invoke with the event's dispatch id and
// its arguments (last argument first).
class Sink : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kDOrxEvents) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives as long as the program
    STDMETHODIMP_(ULONG) Release() override { return 1; }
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
        static const char* const names[] = {"?",      "Start", "Alarm", "Display", "Dtmgr", "Fstop",
                                            "Lotend", "Pgset", "Stop",  "Tmpalm",  "Sttdt"};
        const char* name = id >= 1 && id <= 10 ? names[id] : "?";
        std::printf("event %s(", name);
        long first = 0;
        for (UINT i = 0; i < p->cArgs; ++i) {
            VARIANT v;
            VariantInit(&v);
            VariantChangeType(&v, &p->rgvarg[p->cArgs - 1 - i], 0, VT_I4);
            if (i == 0) first = v.lVal;
            std::printf("%s%ld", i > 0 ? ", " : "", v.lVal);
        }
        std::printf(")\n");
        std::fflush(stdout);
        if (id == 4 && p->cArgs == 5 && first == 0) announced = true;  // Dtmgr(0, 0, 322, id, 0)
        if (id == 8) stopped = true;
        return S_OK;
    }
};

Sink sink;

VARIANTARG Long(long v) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = v;
    return a;
}

VARIANTARG Ref(BSTR* s) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_BYREF | VT_BSTR;
    a.pbstrVal = s;
    return a;
}

// Calls member `id` with `args` in their written order; its result as a long.
long Call(IDispatch* control, DISPID id, WORD flags, VARIANTARG* args, UINT count) {
    VARIANTARG reversed[8];
    for (UINT i = 0; i < count; ++i) reversed[i] = args[count - 1 - i];
    DISPPARAMS p{count > 0 ? reversed : nullptr, nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, &result, nullptr, nullptr);
    if (FAILED(hr)) {
        std::printf("member %ld failed: 0x%08lX\n", id, static_cast<unsigned long>(hr));
        return -1;
    }
    VariantChangeType(&result, &result, 0, VT_I4);
    return result.lVal;
}

// Dispatches window messages (the control fires its events from them) until
// `done` or `ms` have passed.
void Pump(bool& done, DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    while (!done && static_cast<LONG>(GetTickCount() - until) < 0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 15;
    OleInitialize(nullptr);

    CLSID clsid;
    IDispatch* control = nullptr;
    if (FAILED(CLSIDFromProgID(L"ORX.OrxCtrl.1", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&control)))) {
        std::printf("ORX.OrxCtrl.1 is not registered (regsvr32 ORX.ocx)\n");
        return 3;
    }
    // No form here: activated in place without a container, the control
    // makes its own window, which the link needs.
    IOleObject* ole = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) {
        ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr);
        ole->Release();
    }
    // Connect the sink to the control's source interface.
    IConnectionPointContainer* points = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    if (FAILED(control->QueryInterface(IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(&points))) ||
        FAILED(points->FindConnectionPoint(kDOrxEvents, &point)) ||
        FAILED(point->Advise(&sink, &cookie))) {
        std::printf("could not connect to the control's events\n");
        return 1;
    }

    const long window = Call(control, kHandle, DISPATCH_PROPERTYGET, nullptr, 0);
    std::printf("Handle = 0x%lX\n", window);
    VARIANTARG start[] = {Long(window)};
    Call(control, kDtmgrInitCall, DISPATCH_METHOD, start, 1);
    Pump(announced, 10000);
    if (!announced) {
        std::printf("the handler did not announce itself\n");
        return 1;
    }

    int failed = 0;
    BSTR buf = SysAllocStringLen(nullptr, 256);  // a work area with room
    BSTR lot = SysAllocString(L"LOT0001");
    VARIANTARG lotStart[] = {Ref(&buf), Ref(&lot), Long(1), Long(0)};
    long r = Call(control, kLotsttRequestCall, DISPATCH_METHOD, lotStart, 4);
    std::printf("LotsttRequestCall = %ld\n", r);
    failed += r != 0;

    short temperatures[119] = {};  // room for the most one reply carries
    VARIANTARG dt;
    VariantInit(&dt);
    dt.vt = VT_BYREF | VT_I2;
    dt.piVal = temperatures;
    VARIANTARG tempdt[] = {Ref(&buf), dt, Long(0)};
    r = Call(control, kTempdtRequestCall, DISPATCH_METHOD, tempdt, 3);
    std::printf("TempdtRequestCall = %ld: %d, %d, %d\n", r, temperatures[0], temperatures[1],
                temperatures[2]);
    failed += r != 0;

    Pump(stopped, seconds * 1000);  // the handler's reports, until it stops
    SysFreeString(lot);
    lot = SysAllocString(L"LOT0001");
    VARIANTARG lotEnd[] = {Ref(&buf), Ref(&lot), Long(0)};
    r = Call(control, kLotendRequestCall, DISPATCH_METHOD, lotEnd, 3);
    std::printf("LotendRequestCall = %ld\n", r);
    failed += r != 0;

    VARIANTARG stop[] = {Long(0)};
    Call(control, kDtmgrInitCall, DISPATCH_METHOD, stop, 1);  // the link ends
    point->Unadvise(cookie);
    point->Release();
    points->Release();
    control->Release();
    SysFreeString(lot);
    SysFreeString(buf);
    OleUninitialize();
    std::printf("lot run %s\n", failed == 0 ? "done" : "FAILED");
    return failed == 0 ? 0 : 1;
}
