// control_host.h: one host of the ORX control, for every program that hosts
// it (the Qt console, the Windows console, the conformance client, the
// console tests, orx-gem). Both builds: real COM on Windows, our stand-ins on
// Linux. No Qt, no toolkit: a toolkit's host adapts it (console/orx_wrapper.h
// for Qt).
//
// What it does
//   - creates the control by class id or ProgID, headless (no parent window:
//     no site, the control makes a hidden top-level window for the link) or
//     placed in a parent window (a full site: client site, in-place site and
//     frame, control site, ambient properties; the client site is set before
//     or after IPersistStreamInit::InitNew as the control's OLEMISC asks);
//   - advises one event sink on the interface the class information names as
//     the default source (IProvideClassInfo2), and delivers each event as its
//     dispatch id and its arguments in declaration order;
//   - invokes members by dispatch id, or by name from the interface table
//     (interface/dispatch_table.h), with the argument builders below;
//   - takes everything down in one order: the link stopped (DtmgrInitCall(0)
//     when the link was started through this host), the sink unadvised, the
//     control closed (IOleObject::Close), its site cleared, every reference
//     released.
//
// Threads: everything on the thread that created the host, which has
// initialised COM (CoInitializeEx apartment-threaded, or OleInitialize). The
// control's window lives on that thread; its events are fired there, from
// the thread's message queue, during Pump / PumpUntil or during a member's
// reply wait.
//
// The thread's message queue and the host's own event loop
//   The control turns the link's notifications into events from window
//   messages on this thread's queue. A host with its own loop joins the
//   queue to it:
//   - Linux: QueueFd() is readable while the queue holds a message. Watch it
//     for reading (poll, epoll, QSocketNotifier, an Asio
//     posix::stream_descriptor); when it is readable call Pump(). Never read
//     or close it (with Asio: construct the descriptor on dup(QueueFd()), or
//     release() it before it is destroyed).
//   - Windows: there is no descriptor; wait with
//       MsgWaitForMultipleObjectsEx(n, handles, timeout, QS_ALLINPUT,
//                                   MWMO_INPUTAVAILABLE)
//     and call Pump() when it returns WAIT_OBJECT_0 + n.
//   - Portable, with a bounded latency instead: PumpUntil(done, bound,
//     roundMs) is a whole loop; with the idle hook set, each round runs it.
//
// The idle hook
//   A member that sends a request waits on this thread for the handler's
//   reply, up to 248 s (the message table's longest bound). Meanwhile the
//   wait dispatches this thread's window messages (the control's own and any
//   other window's) and runs the idle hook at least every kIdlePeriodMs (on
//   Linux also after every message). The hook is where a host
//   serves its sockets and timers during a wait:
//       orxhost::SetIdleHook([&io] { io.poll(); });   // Asio, one thread (*)
//       orxhost::SetIdleHook([] { QCoreApplication::processEvents(); });
//   The hook is per thread and is never re-entered: a member called from
//   within the hook (or from a handler the hook runs) waits without running
//   the hook again until the outer round returns. PumpUntil runs it once a
//   round as well. The hook must not destroy the host whose member is
//   waiting (close requests wait for CallDepth() == 0).
//   (*) io.poll() from within a handler that io.run() is running is a nested
//   run on the same thread, which Asio allows on a one-thread io_context and
//   leaves its deadlock rule to the caller: a handler run there must not
//   wait for one of the outer handlers.
//   On Windows the module keeps its own copy of the platform layer, so the
//   host reaches the wait through a thread timer (WM_TIMER) set for the
//   length of each call; on Linux it registers the hook with the platform
//   layer the module shares.
//
// An Asio io_context on the same thread (Linux), in outline:
//     orxhost::ControlHost host;
//     host.OnEvent([&](const orxhost::Event& e) { ... });
//     if (FAILED(host.Create(orxhost::kOrxProgId))) return 3;
//     asio::posix::stream_descriptor queue(io, ::dup(orxhost::QueueFd()));
//     bool inWait = false, parked = false;  // the hook runs: the wait owns the queue
//     std::function<void()> arm = [&] {
//         queue.async_wait(asio::posix::stream_descriptor::wait_read, [&](std::error_code ec) {
//             if (ec) return;
//             if (inWait) { parked = true; return; }  // armed again after the hook
//             orxhost::Pump();
//             arm();
//         });
//     };
//     arm();
//     orxhost::SetIdleHook([&] {
//         inWait = true;
//         io.poll();
//         inWait = false;
//         if (parked) { parked = false; arm(); }
//     });
//     io.run();   // handlers may call host.Call(...): a reply wait polls io meanwhile
//     orxhost::SetIdleHook(nullptr);
//     host.Destroy();
//   Inside a member's wait the queue is the wait's: it takes its own reply
//   from there. A watch that pumped from the hook would take that reply off
//   the queue (the wait then runs to its timeout), and one that armed again
//   there would find the descriptor still readable and never let io.poll()
//   return. So the watch parks while the hook runs and is armed again after
//   it (gem/orx-gem/host_loop_posix.cpp does this).
#pragma once

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "interface/dispatch_table.h"

namespace orxhost {

// The control's ProgID (the registry names its class id).
inline constexpr OLECHAR kOrxProgId[] = OLESTR("ORX.OrxCtrl.1");

// ---- argument builders ------------------------------------------------------
// Each gives one VARIANTARG. A by-reference argument points at the caller's
// storage, which must outlive the call; nothing here owns or frees it.
VARIANTARG I2(short value);
VARIANTARG I4(std::int32_t value);
// A BSTR by reference (a work area or a text the member narrows in place).
VARIANTARG BstrRef(BSTR* text);
// A short / long by reference, or the first element of an array of them by
// reference: the member reads and writes as many elements as the interface
// documents for it (e.g. 5 shorts for PageSetCall's dtp), so the caller
// gives that room.
VARIANTARG I2Ref(short* first);
VARIANTARG I4Ref(std::int32_t* first);
// A one-dimensional SAFEARRAY of VT_I2 or VT_I4 elements, in place of a short
// or long by reference (VT_ARRAY | its element type; the ...Ref form is
// VT_BYREF | VT_ARRAY | ...). The array stays the caller's.
VARIANTARG Array(SAFEARRAY* array);
VARIANTARG ArrayRef(SAFEARRAY** array);

// A BSTR the caller owns for the length of a call (a member's work area or
// text): from 8-bit text, each byte one character.
class Bstr {
  public:
    explicit Bstr(std::string_view text = {});
    ~Bstr();
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    [[nodiscard]] BSTR* Ref() { return &bstr_; }
    [[nodiscard]] BSTR Get() const { return bstr_; }
    // The characters as 8-bit text (each character's low byte), up to the
    // first NUL or the string's length.
    [[nodiscard]] std::string Text() const;

  private:
    BSTR bstr_ = nullptr;
};

// ---- events -------------------------------------------------------------------
// One event of the control. Only events of the table (kEventTable) with their
// declared argument count, each argument within its declared type (short or
// long), are delivered; anything else is answered with a dispatch error
// (DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_NONAMEDARGS, the
// conversion's error) and dropped.
struct Event {
    DISPID id;                             // 1..10, as kEventTable
    const EventDesc* desc;                 // its row of kEventTable
    std::span<const std::int32_t> values;  // in declaration order (shorts widened)
    std::span<const VARTYPE> types;        // each argument's type as fired (VT_I2, VT_I4)
};
// Runs on the host's thread, inside the control's Fire (the spans are valid
// for the call only). It may call members of the control.
using EventHandler = std::function<void(const Event&)>;

// ---- creating ------------------------------------------------------------------
struct Placement {
    // The window the control is placed in, or nullptr: headless (no site, a
    // hidden top-level window of the control's own).
    HWND parent = nullptr;
    // Its place in the parent's client area (pixels); ignored when headless.
    RECT place{0, 0, 0, 0};
    // The container's name (IOleObject::SetHostNames); with a parent only.
    const OLECHAR* hostName = OLESTR("OrxHost");
    // Ambient UserMode: true when the form runs, false when being designed.
    bool userMode = true;
};

class ControlSite;  // the container's side of one placed control
class EventSink;    // the sink on the event interface

class ControlHost {
  public:
    ControlHost();
    ~ControlHost();  // Destroy()
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // Where events go; set before Create (events may fire during it). May be
    // replaced at any time; an empty handler drops events.
    void OnEvent(EventHandler handler);

    // Creates, sites (with a parent), activates in place and advises. On
    // failure nothing is left and the result says why (REGDB_E_CLASSNOTREG,
    // CO_E_CLASSSTRING for an unknown ProgID, ...). S_OK or the failure;
    // E_UNEXPECTED when a control is already hosted.
    HRESULT Create(REFCLSID clsid, const Placement& at = {});
    HRESULT Create(const OLECHAR* progId, const Placement& at = {});
    // Advises the sink on a control its caller created, placed and owns
    // (as a sink does, the host keeps no reference to it). Destroy then only
    // unadvises; when the control goes first (its last reference released)
    // it drops the sink, and the host forgets it.
    HRESULT Attach(IUnknown* object);

    [[nodiscard]] bool Created() const { return dispatch_ != nullptr; }
    // The result of the last Create (OLE_E_NOTRUNNING before any).
    [[nodiscard]] HRESULT CreateResult() const { return createResult_; }
    // The control's window (its Handle), nullptr when not created.
    [[nodiscard]] HWND Window() const { return window_; }
    // The control's default interface, for what this class does not cover
    // (GetIDsOfNames, type information); no reference is added.
    [[nodiscard]] IDispatch* Dispatch() const { return dispatch_; }
    [[nodiscard]] IUnknown* Object() const { return object_; }
    // The event interface advised (from the class information).
    [[nodiscard]] const IID& EventsIid() const { return eventsIid_; }
    // Member calls in progress (nested calls counted): a host's close request
    // waits until this is 0.
    [[nodiscard]] int CallDepth() const { return callDepth_; }
    // The link was started through this host and not stopped since.
    [[nodiscard]] bool Linked() const { return linked_; }
    // Placed with a parent: the control is in-place active in its site / has
    // asked the site to show it. False when headless.
    [[nodiscard]] bool SiteActive() const;
    [[nodiscard]] bool SiteShown() const;

    // ---- calling members -------------------------------------------------------
    // Invokes member `id` with `args` in declaration order (passed reversed,
    // as IDispatch expects); `result` may be null. OLE_E_NOTRUNNING when no
    // control is hosted. The control stays referenced for the call even if a
    // handler run during it destroys the host.
    HRESULT Invoke(DISPID id, WORD flags, std::span<const VARIANTARG> args, VARIANT* result);
    // A method call, or a property's get, as the table says for `id`; the
    // result (when the member has one and `result` is not null) as a long.
    // DISP_E_MEMBERNOTFOUND for an id the table lacks.
    HRESULT Call(DISPID id, std::span<const VARIANTARG> args, std::int32_t* result = nullptr);
    HRESULT Call(DISPID id, std::initializer_list<VARIANTARG> args = {},
                 std::int32_t* result = nullptr);
    // The same by the member's name in the table (any ASCII case);
    // DISP_E_UNKNOWNNAME for a name the table lacks.
    HRESULT Call(std::string_view member, std::span<const VARIANTARG> args,
                 std::int32_t* result = nullptr);
    HRESULT Call(std::string_view member, std::initializer_list<VARIANTARG> args = {},
                 std::int32_t* result = nullptr);
    // Sets a property (DISPATCH_PROPERTYPUT).
    HRESULT Put(DISPID id, const VARIANTARG& value);

    // ---- the link ----------------------------------------------------------------
    // Starts the link on the control's own window (Handle, then
    // DtmgrInitCall(Handle)); E_HANDLE when the control has no window.
    HRESULT StartLink();
    // DtmgrInitCall(0) when the link runs; S_OK when it did not.
    HRESULT StopLink();

    // ---- teardown ----------------------------------------------------------------
    // Link stopped, sink unadvised, control closed, site cleared, released.
    // Idempotent. S_OK, or the first failure among stopping the link,
    // Unadvise and Close (the teardown goes on regardless). Called from
    // within a member call of this host (CallDepth() > 0) it only marks the
    // host to be destroyed when the outermost call returns (S_FALSE).
    HRESULT Destroy();

  private:
    friend class EventSink;
    HRESULT Deliver(DISPID id, const DISPPARAMS* params);
    void ConnectionDropped();
    HRESULT Place(IOleObject* ole, const Placement& at);
    HRESULT Advise();
    HRESULT Release();

    IUnknown* object_ = nullptr;
    IDispatch* dispatch_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    EventSink* sink_ = nullptr;
    ControlSite* site_ = nullptr;
    HWND window_ = nullptr;
    IID eventsIid_{};
    EventHandler handler_;
    HRESULT createResult_ = OLE_E_NOTRUNNING;
    DWORD thread_ = 0;  // the thread that created the control
    int callDepth_ = 0;
    bool linked_ = false;
    bool attached_ = false;  // Attach: the caller created and placed the control
    bool destroyPending_ = false;
};

// ---- the thread's message queue ---------------------------------------------------
// Messages dispatched by one Pump() call at most; a loop that watches the
// queue is woken again while more wait, so its other sources are not starved.
inline constexpr int kPumpBatch = 64;
// The idle hook runs at least this often during a member's reply wait.
inline constexpr DWORD kIdlePeriodMs = 20;

// Dispatches up to `batch` of this thread's queued window messages; returns
// how many. A WM_QUIT taken off the queue is not dispatched: it sets *quit
// (when given) and is left for the host's loop to act on.
int Pump(int batch = kPumpBatch, bool* quit = nullptr);

#if !defined(_WIN32)
// Readable while this thread's queue holds a message (see the top of this
// file). Belongs to the queue: never read or close it.
int QueueFd();
#endif

// The idle hook of this thread (see the top of this file); an empty function
// removes it.
void SetIdleHook(std::function<void()> hook);
// Runs the hook once, unless it is running already. Returns whether it ran.
bool RunIdleHook();

// Pumps this thread's queue and runs the idle hook, a round every `roundMs`
// at most (sooner when a message arrives), until `done` holds (true) or
// `boundMs` of real time pass (false). Real time is the steady clock, not the
// platform's tick count, so a test clock does not stop the bound (a bound
// against a hang, never a timeout slept through).
inline constexpr std::uint32_t kPumpUntilBoundMs = 5000;
bool PumpUntil(const std::function<bool()>& done, std::uint32_t boundMs = kPumpUntilBoundMs,
               std::uint32_t roundMs = 10);

// ---- result text --------------------------------------------------------------------
// "E_NOTIMPL (0x80004001): the control does not provide this member yet"
// for a code a member call or creation commonly gives, else the bare
// "0x%08X" code.
std::string HresultText(HRESULT hr);

}  // namespace orxhost
