// equipment.h: the GEM equipment model (SEMI E30) over the control.
//
// `Equipment` is the equipment side of GEM for one handler: the
// communication and control state models, status variables, equipment
// constants, collection events and reports, alarms, remote commands, process
// programs, the clock and terminal services. It reaches the handler only
// through a ControlPort (control_port.h) and the host only through a Session
// (session.h, implemented by the HSMS side).
//
// Threads
//   HSMS thread  every Endpoint call (OnSelected, OnDeselected, OnMessage,
//                OnReplyTimeout). Linktest is the transport's; S1F1, S1F3,
//                S1F11, S2F13, S2F29, S5F5, S5F7 and S2F17 are answered at
//                once from what the host thread last published (a snapshot
//                behind a short lock, never held across a control call), as
//                are the messages that need nothing of the handler (S1F13,
//                S1F15, S1F17, S2F31, S2F33..S2F37, S5F3, S6F15, S6F19,
//                S1F23, S7F1, S7F3, S7F19, S7F17, S10F3, S10F5). An event
//                the control fires is reported (S6F11, S5F1) from the host
//                thread inside OnControlEvent; what it needs read from the
//                control first (the abnormal devices, a changed constant)
//                follows in RunPending.
//   host thread  everything that calls the control: Start, RunPending,
//                OnControlEvent, OnOperatorConstantChange (and, beside them,
//                OperatorSwitch, SendTerminal, OnMessageRecognized,
//                OnOperatorCommand, which call nothing of the control and
//                may be called from any thread). A message that
//                needs the handler (S2F15 constants, S2F41 commands, S7F5 and
//                the process program select) is queued in arrival order; the
//                HSMS thread calls `Hooks::wake`, the program calls
//                RunPending on its host thread, and the reply goes out when
//                the control returns. A message answered at once may thus
//                overtake one still queued (an S2F13 after an S2F15 reads the
//                value from before the set until the set has returned).
//   Session::Send is called from both threads, under the model's lock (so
//   events and replies leave in the order the model made them); the session
//   queues, never calls back into the Endpoint from Send, and holds no lock
//   that Send takes while it calls the Endpoint.
//   RunPending returns the milliseconds until its next timer (the variables
//   are read again every second; the establish-communications delay): the
//   program calls it again then, or when `wake` fires, whichever is first.
//
// State: every change a host makes that GEM keeps (reports, links, enables,
// alarm enables, the interface's own constants, process programs, the spool
// settings) and the operator's control-state setting go to the Store in one
// transaction before the host is acknowledged; a change the store refuses
// (a full disk, a read-only file) is refused to the host and not made.
//
// Spooling: when communication is lost after it was established and
// EnableSpooling is true, the primaries of the spooled streams and functions
// (S2F43) are kept in the store in order instead of being lost; S6F23 sends
// them (one at a time, each removed when its reply came) or purges them.
// While communicating, each such primary is stored (in flight) before it is
// sent and removed when its reply came: the ones without a reply when
// communication fails (no reply within T3, the host gone, the process
// killed) are spooled first, in the order they were sent, then
// SpoolingActivated. Offline nothing is reported, so nothing is spooled.
// DATAIDs are stored as taken, a block at a time, so a restart never gives
// one again.
//
// Time: GEM's own clock and timers (the establish-communications delay, the
// clock variable and S2F17, the offset S2F31 sets) come from a Clock; tests
// pass a TestClock and call RunPending after advancing it. A clock the host
// sets is an offset this model keeps; the system's clock is never set.
//
// Driving it from a test that hosts the real control: implement ControlPort
// over the host (host/), construct Equipment with it, Attach a Session (a
// real HSMS side or a fake one), call Start on the host thread after the
// link is started, feed the control's events to OnControlEvent and call
// RunPending whenever `wake` fires (or after every pump of the host's loop;
// RunPending with nothing queued returns at once).
#pragma once

#include "gem/control_port.h"
#include "gem/session.h"
#include "gem/state/store.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace gem {

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------
class Clock {
public:
    virtual ~Clock() = default;
    // A steady count of milliseconds (timers).
    virtual std::int64_t SteadyMs() const = 0;
    // The local wall time in microseconds since 1970-01-01 00:00 local time
    // (UTC plus the local offset), so the model breaks it down without a
    // time zone: the Clock variable, S2F17.
    virtual std::int64_t LocalUs() const = 0;
};

// The system's clocks (steady_clock; the system time in the local zone).
const Clock& SystemClock();

// A clock tests set and advance by hand. Thread-safe.
class TestClock final : public Clock {
public:
    explicit TestClock(std::int64_t localUs = 1'767'225'600'000'000)  // 2026-01-01 00:00
        : steadyMs_(0), localUs_(localUs) {}
    std::int64_t SteadyMs() const override;
    std::int64_t LocalUs() const override;
    void Advance(std::int64_t ms);  // both clocks move on by ms

private:
    std::atomic<std::int64_t> steadyMs_;
    std::atomic<std::int64_t> localUs_;
};

// ---------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------
enum class CommState : std::uint8_t {
    Disabled = 0,
    WaitCra = 1,        // enabled, not communicating: our S1F13 is out
    WaitDelay = 2,      // enabled, not communicating: waiting to send S1F13 again
    Communicating = 3,  // enabled, communicating
};

// The values are the ControlState variable's (E30's numbering).
enum class ControlState : std::uint8_t {
    EquipmentOffline = 1,
    AttemptOnline = 2,
    HostOffline = 3,
    OnlineLocal = 4,
    OnlineRemote = 5,
};

const char* CommStateName(CommState state);
const char* ControlStateName(ControlState state);

// ---------------------------------------------------------------------------
// Settings and hooks
// ---------------------------------------------------------------------------
struct Config {
    bool commEnabled = true;                        // communication state enabled at start
    ControlState initialControl = ControlState::OnlineRemote;  // EquipmentOffline, HostOffline,
                                                               // OnlineLocal or OnlineRemote
    bool onlineRemote = true;                // the online substate (local/remote) going online
    ControlState onlineFailed = ControlState::EquipmentOffline;  // or HostOffline
    std::uint32_t establishCommTimeoutS = 10;  // the delay between two S1F13 (1..120 s)
    std::uint8_t timeFormat = 1;               // 0: A[12] YYMMDDhhmmss, 1: A[16] YYYYMMDDhhmmsscc
    int accessLevel = -1;  // the highest access level (0..7) a host's constant set gets;
                           // -1: the panel's level at the moment of the set
    // Bounds on what a host can make the model keep.
    std::uint32_t maxReports = 256;          // reports defined
    std::uint32_t maxReportVariables = 256;  // variables in one report
    std::uint32_t maxProcessPrograms = 64;   // process programs stored
    std::uint32_t maxProcessProgramBytes = 256 * 1024;  // one process program's body
    std::uint32_t maxTerminalText = 4096;    // one terminal text (S10F3/F5 lines together)
    std::uint32_t maxSpoolMessages = 100'000;  // the spool's room (then OverWriteSpool decides)
    // The state file (the program's --state FILE; empty: state::DefaultStatePath()).
    // The program opens it with state::OpenStore and passes the store to the
    // model; the model itself never opens a file.
    std::string statePath;
};

struct Hooks {
    // Work was queued for the host thread (or a timer moved earlier): the
    // program calls RunPending on its host thread soon. Called from either
    // thread, possibly under the model's lock: only wake, never call in.
    std::function<void()> wake;
    // Text the host sent for the operator (S10F3, S10F5: one call a line),
    // with its terminal id. Called on the HSMS thread, outside the model's
    // lock, after the reply has been sent.
    std::function<void(int tid, std::string_view text)> terminal;
    // One line for the GEM trace (state changes, refusals, what a command
    // did). Called on either thread under the model's lock: record the line
    // and return, never call into the model.
    std::function<void(std::string_view line)> trace;
};

// What OperatorSwitch did.
enum class SwitchResult : int {
    Ok = 0,
    UnknownWord = 1,  // not offline, online, local or remote
    NotAllowed = 2,   // the word does not apply in this state (local while offline, ...)
};

// ---------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------
class Equipment final : public Endpoint {
public:
    // `clock`: nullptr for the system's clocks; `store`: nullptr for a store
    // in memory (nothing survives). Both must outlive the model. What the
    // store holds replaces the configured defaults (constants, the
    // operator's control-state setting) at construction.
    Equipment(ControlPort& control, Config config, Hooks hooks, const Clock* clock = nullptr,
              state::Store* store = nullptr);
    ~Equipment() override;
    Equipment(const Equipment&) = delete;
    Equipment& operator=(const Equipment&) = delete;

    // The HSMS side to send through (before it starts; nullptr: none).
    void Attach(Session* session);

    // Endpoint: HSMS thread.
    void OnSelected() override;
    void OnDeselected() override;
    void OnMessage(const Message& msg) override;
    void OnReplyTimeout(const Message& primary) override;

    // Host thread. Start: reads the handler's identification, the
    // constants' table and the status variables from the control and
    // publishes them; call it once, after the control's link is started.
    void Start();
    // Runs the queued work in arrival order and the timers that are due.
    // Returns milliseconds until the next timer, or -1 for none. A call made
    // while one is running (from inside a control call's wait) returns at
    // once with 0: the outer call goes on with the queue.
    std::int64_t RunPending();
    // An event of the control (dispid by interface/dispatch_table.h's event
    // table), its values in declaration order.
    void OnControlEvent(std::int32_t dispid, std::span<const std::int32_t> values);
    // The operator's switch: "offline", "online", "local", "remote".
    SwitchResult OperatorSwitch(std::string_view word);
    // A terminal text from the operator to the host (S10F1). Returns false
    // when the host cannot be told (not communicating, offline).
    bool SendTerminal(std::string_view text, int tid = 0);
    // The operator recognised the host's last terminal message
    // (MessageRecognition).
    void OnMessageRecognized();
    // The operator issued a command at the hosting program (a console's
    // button): OperatorCommandIssued with its text.
    void OnOperatorCommand(std::string_view command);
    // The operator changed parameter page.index at the hosting program (a
    // console's PrmtSetCall): the value is read again and
    // OperatorEquipmentConstantChange names it.
    void OnOperatorConstantChange(std::int16_t page, std::int16_t index);

    // Any thread: the states as they are.
    CommState Comm() const;
    ControlState Control() const;
    // The spool as it is (SpoolCountActual, SpoolCountTotal, whether it
    // spools now, EnableSpooling).
    struct SpoolState {
        std::uint64_t count = 0;
        std::uint64_t total = 0;
        bool active = false;
        bool enabled = false;
    };
    SpoolState Spool() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gem
