// Helpers for the control's tests: a recorder of the events the control
// fires (through the host's sink), the host's argument builders and a
// message pump.
#pragma once

#include <ole2.h>

#include "host/control_host.h"
#include "link/link.h"

#include <sim_board.h>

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

// Records every event the control fires, through the one host's sink
// advised on the control (Attach: the test created and placed the control).
// `onEvent` (optional) runs inside the event, as a host's handler would.
// Made with new, ended with Release, as the sink it stands for.
class RecordingSink {
  public:
    explicit RecordingSink(const IID&) {
        host_.OnEvent([this](const orxhost::Event& e) {
            events.push_back({e.id, std::vector<VARTYPE>(e.types.begin(), e.types.end()),
                              std::vector<std::int32_t>(e.values.begin(), e.values.end())});
            if (onEvent) onEvent(events.back());
        });
    }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void Advise(IUnknown* control) { EXPECT_EQ(host_.Attach(control), S_OK); }
    void Release() { delete this; }

    std::vector<FiredEvent> events;
    std::function<void(const FiredEvent&)> onEvent;

  private:
    ~RecordingSink() = default;
    orxhost::ControlHost host_;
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

using orxhost::BstrRef;
using orxhost::I2;
using orxhost::I2Ref;
using orxhost::I4;
using orxhost::I4Ref;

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

// Advises `sink` on the control's event interface (the one its class
// information names).
inline void AdviseSink(IUnknown* control, const IID&, RecordingSink* sink) {
    sink->Advise(control);
}

// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);
