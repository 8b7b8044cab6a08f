// ole_host.cpp: creating, activating and hosting a control; the queue pump
// and the idle hook that join the thread's message queue to Qt's event loop.
#include "console/ole_host.h"

#include <oleidl.h>
#include <windows.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <vector>

namespace orxconsole {

// ---------------------------------------------------------------------------
// The event sink: the IDispatch the control's connection point calls.
// ---------------------------------------------------------------------------
class EventSink final : public IDispatch {
  public:
    EventSink(OleControlHost* host, const IID& eventsIid) : host_(host), eventsIid_(eventsIid) {}

    // The host is going away: later events are answered and dropped.
    void Detach() { host_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == eventsIid_) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo != nullptr) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO*, UINT*) override {
        if (pVarResult != nullptr) VariantInit(pVarResult);
        if (host_ == nullptr) return S_OK;
        return host_->DeliverEvent(dispIdMember, pDispParams);
    }

  private:
    ~EventSink() = default;

    std::atomic<ULONG> refs_{1};
    OleControlHost* host_;
    IID eventsIid_;
};

// ---------------------------------------------------------------------------
// The queue pump and the idle hook (GUI thread only).
// ---------------------------------------------------------------------------
namespace {

// Messages dispatched per notifier activation; the notifier fires again
// while more wait, so Qt's own events are never starved.
constexpr int kPumpBatch = 64;

struct QueuePump {
    QSocketNotifier* notifier = nullptr;
    int users = 0;
    bool inIdle = false;  // the idle hook is processing Qt's events
};
QueuePump gPump;

// Runs each round of a member's reply wait. Processes Qt's events so that the
// console repaints and takes input meanwhile. The queue notifier is held off
// here: the waiting loop takes its reply from the queue and dispatches the
// other messages itself. A wait started from within (a call made by a
// handler run here) does not nest the hook again.
void IdleHook(void*) {
    if (gPump.inIdle) return;
    gPump.inIdle = true;
    const bool enabled = gPump.notifier != nullptr && gPump.notifier->isEnabled();
    if (enabled) gPump.notifier->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (enabled && gPump.notifier != nullptr) gPump.notifier->setEnabled(true);
    gPump.inIdle = false;
}

void AcquirePump() {
    if (gPump.users++ > 0) return;
    gPump.notifier = new QSocketNotifier(OrxQueueFd(), QSocketNotifier::Read);
    QObject::connect(gPump.notifier, &QSocketNotifier::activated,
                     [] { OleControlHost::PumpMessages(); });
    OrxSetIdleHook(&IdleHook, nullptr);
}

void ReleasePump() {
    if (--gPump.users > 0) return;
    OrxSetIdleHook(nullptr, nullptr);
    delete gPump.notifier;
    gPump.notifier = nullptr;
}

}  // namespace

int OleControlHost::PumpMessages() {
    int count = 0;
    MSG msg{};
    while (count < kPumpBatch && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++count;
        if (msg.message == WM_QUIT) continue;  // Qt decides when the console ends
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return count;
}

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------
OleControlHost::OleControlHost(QWidget* parent) : QWidget(parent) {
    AcquirePump();
}

OleControlHost::~OleControlHost() {
    Destroy();
    ReleasePump();
}

HRESULT OleControlHost::CreateControl(REFCLSID clsid, REFIID eventsIid) {
    Destroy();
    IUnknown* object = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&object));
    if (FAILED(hr)) {
        createResult_ = hr;
        return hr;
    }
    object_ = object;

    // Activate in place: the control makes its window on this thread.
    IOleObject* ole = nullptr;
    hr = object_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    if (SUCCEEDED(hr)) {
        const RECT place{x(), y(), x() + width(), y() + height()};
        hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, &place);
        ole->Release();
    }
    if (SUCCEEDED(hr)) {
        hr = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    }

    // Connect the sink to the event interface's connection point.
    IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(hr)) {
        hr = object_->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&container));
    }
    if (SUCCEEDED(hr)) {
        hr = container->FindConnectionPoint(eventsIid, &point_);
        container->Release();
    }
    if (SUCCEEDED(hr)) {
        sink_ = new EventSink(this, eventsIid);
        hr = point_->Advise(sink_, &cookie_);
    }
    if (FAILED(hr)) Destroy();
    createResult_ = hr;
    return hr;
}

void OleControlHost::Destroy() {
    if (sink_ != nullptr) sink_->Detach();
    if (point_ != nullptr) {
        if (cookie_ != 0) static_cast<void>(point_->Unadvise(cookie_));
        point_->Release();
    }
    point_ = nullptr;
    cookie_ = 0;
    if (object_ != nullptr) {
        IOleObject* ole = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) {
            static_cast<void>(ole->Close(OLECLOSE_NOSAVE));
            ole->Release();
        }
    }
    if (dispatch_ != nullptr) dispatch_->Release();
    dispatch_ = nullptr;
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
    if (sink_ != nullptr) sink_->Release();
    sink_ = nullptr;
}

HRESULT OleControlHost::InvokeMember(DISPID member, WORD flags, std::span<VARIANTARG> args,
                                     VARIANT* result) {
    if (dispatch_ == nullptr) return OLE_E_NOTRUNNING;
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO excep{};
    UINT argErr = 0;
    // Keep the control alive even if a handler run during the call closes us.
    IDispatch* dispatch = dispatch_;
    dispatch->AddRef();
    ++callDepth_;
    const HRESULT hr = dispatch->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        result, &excep, &argErr);
    --callDepth_;
    dispatch->Release();
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return hr;
}

HRESULT OleControlHost::PutProperty(DISPID member, VARIANTARG value) {
    if (dispatch_ == nullptr) return OLE_E_NOTRUNNING;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    IDispatch* dispatch = dispatch_;
    dispatch->AddRef();
    ++callDepth_;
    const HRESULT hr = dispatch->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                        &params, nullptr, nullptr, nullptr);
    --callDepth_;
    dispatch->Release();
    return hr;
}

HRESULT OleControlHost::DeliverEvent(DISPID event, const DISPPARAMS* params) {
    // Events are fired by the control's window procedure on our thread; one
    // from elsewhere would race the widgets and is refused.
    if (QThread::currentThread() != thread()) return E_UNEXPECTED;
    static const DISPPARAMS kNone{nullptr, nullptr, 0, 0};
    return OnEvent(event, params != nullptr ? *params : kNone);
}

}  // namespace orxconsole
