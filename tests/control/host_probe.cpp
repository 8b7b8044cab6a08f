// host_probe: a host that knows only the control's class id, its interface
// ids and COM's calling convention. It creates the control through the class
// registry, reads Message, activates it, advises an event sink, posts one
// start notification (code 617, value 5) to the control's window, pumps the
// messages and expects the event Start(5).
//
// Exit codes: 0 seen; 1..8 the step that failed (printed on stderr).
#include <ole2.h>

#include <cstdio>

namespace {

// Spelled out here, not taken from the control's headers, so a changed class id makes step 2 fail
// and a changed event interface id makes step 6 fail.
constexpr CLSID kOrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
constexpr IID kOrxEvents = OrxGuid("{8958A1E2-CE80-11D1-90F7-0000E20D9C03}");
// WM_USER is 1024, so this is 1024 + 100 = 1124, the number step 3 expects the Message property to
// report.
constexpr UINT kNotify = WM_USER + 100;

// Hands the step back so main can return it as the exit code. Where a value is wrong though the
// call succeeded, as can happen in steps 3 and 5, the printed code is that success code.
int Fail(int step, const char* what, HRESULT hr) {
    std::fprintf(stderr, "host_probe: step %d failed: %s (0x%08X)\n", step, what,
                 static_cast<unsigned>(hr));
    return step;
}

class StartSink final : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        // The event interface is a dispinterface, which has the IDispatch vtable, so one pointer
        // can answer for all three ids.
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != kOrxEvents)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the stack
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
        // Only dispid 1 with a single VT_I2 argument is recorded. Another id, count or type leaves
        // startValue at -1, which ends in step 8.
        if (id == 1 && p->cArgs == 1 && p->rgvarg[0].vt == VT_I2) startValue = p->rgvarg[0].iVal;
        ++events;
        return S_OK;
    }
    // Starts at 1 for the stack object itself, so balanced AddRef and Release calls from the
    // control never bring it to zero.
    ULONG refs = 1;
    int events = 0;
    int startValue = -1;
};

}  // namespace

int main() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return Fail(1, "CoInitializeEx", hr);

    IDispatch* control = nullptr;
    hr = CoCreateInstance(kOrxCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&control));
    if (FAILED(hr)) return Fail(2, "CoCreateInstance by class id", hr);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    hr = control->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                         nullptr, nullptr);
    if (FAILED(hr) || result.vt != VT_I4 || result.lVal != 1124)
        return Fail(3, "Message should read 1124", hr);

    IOleObject* ole = nullptr;
    hr = control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    if (FAILED(hr)) return Fail(4, "IOleObject", hr);
    hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr);
    if (FAILED(hr)) return Fail(4, "DoVerb(OLEIVERB_INPLACEACTIVATE)", hr);

    // Plain re-initialisation is enough: the last result was a VT_I4, which owns nothing to free.
    VariantInit(&result);
    hr = control->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                         nullptr, nullptr);
    if (FAILED(hr) || result.vt != VT_I4 || result.lVal == 0)
        return Fail(5, "Handle should name the control's window", hr);
    // Window handles have 32 significant bits even in 64-bit processes, so a long can carry one;
    // LONG_PTR widens it to pointer size.
    const HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(result.lVal));

    IConnectionPointContainer* cpc = nullptr;
    hr = control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    if (FAILED(hr)) return Fail(6, "IConnectionPointContainer", hr);
    IConnectionPoint* cp = nullptr;
    hr = cpc->FindConnectionPoint(kOrxEvents, &cp);
    if (FAILED(hr)) return Fail(6, "FindConnectionPoint(_DOrxEvents)", hr);
    StartSink sink;
    DWORD cookie = 0;
    // The sink has to be connected before the messages are pumped, or the event would fire with
    // nobody listening.
    hr = cp->Advise(&sink, &cookie);
    if (FAILED(hr)) return Fail(6, "Advise", hr);

    // Posting only queues the message; the window sees 617 in wParam and 5 in lParam once the loop
    // below dispatches it.
    if (!PostMessageA(window, kNotify, 617, 5))
        return Fail(7, "PostMessageA to the window", E_FAIL);
    MSG msg;
    // PeekMessageA returns false on an empty queue where GetMessageA would block, so a missing
    // event ends in step 8 and not in a hang.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (sink.startValue != 5) return Fail(8, "the event Start(5) did not arrive", E_FAIL);
    std::printf("host_probe: Message = 1124, Handle = %ld, event Start(%d)\n",
                static_cast<long>(result.lVal), sink.startValue);

    // Disconnect while the sink still exists, since it lives in this stack frame; COM is closed
    // only after the last interface is released.
    cp->Unadvise(cookie);
    cp->Release();
    cpc->Release();
    ole->Close(OLECLOSE_NOSAVE);
    ole->Release();
    control->Release();
    CoUninitialize();
    return 0;
}
