// equipment.cpp: the equipment model's entry points, its state models and
// the messages it answers on the HSMS thread.
//
// Sections
//   1. construction, entry points
//   2. sending
//   3. communication and control states
//   4. variables, constants, reports, events, alarms
//   5. dispatch of a host's message
//   6. stream 1
//   7. stream 2
//   8. streams 5 and 6
//   9. stream 7
//  10. stream 10
#include "gem/model/impl.h"

#include <algorithm>
#include <cstring>

#ifndef ORX_VERSION_TEXT
// Used when the build does not define the macro; "0" then becomes the SOFTREV the host sees.
#define ORX_VERSION_TEXT "0"
#endif

namespace gem {

using namespace model;

namespace {

// One constant feeds S1F2, S1F13, S1F14 and the Softrev status variable, so the host reads the
// same revision from each.
const char* const kSoftrev = ORX_VERSION_TEXT;

// Writes a one-byte Binary item, the form used here for acknowledge codes, the alarm code and the
// terminal number.
void PutByte(Writer& w, std::uint8_t b) { w.Binary(b); }

// Limits by bytes, not characters: Cut("ABCDE", 3) gives "ABC", and a text of n bytes or fewer
// comes back unchanged.
std::string Cut(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. construction, entry points
// ---------------------------------------------------------------------------
Equipment::Impl::Impl(ControlPort& p, Config cfg, Hooks h, const Clock& c, state::Store* s)
    : port(p), config(std::move(cfg)), hooks(std::move(h)), clock(c), store(s != nullptr ? *s : memoryStore) {
    // With communication enabled the model starts in the wait state; S1F13 goes out once
    // OnSelected reports a session.
    comm = config.commEnabled ? CommState::WaitDelay : CommState::Disabled;
    ControlState initial = config.initialControl;
    // AttemptOnline holds just while an S1F1 waits for its answer. None has been sent at
    // construction, so starting there would leave nothing to end the attempt.
    if (initial == ControlState::AttemptOnline) initial = ControlState::EquipmentOffline;
    control = initial;
    previous = initial;
    // An online start state fixes the local/remote switch to match itself; for an offline start
    // the configuration decides, and EnterOnline reads the switch later.
    remoteSwitch = initial == ControlState::OnlineLocal ? false
                   : initial == ControlState::OnlineRemote ? true
                                                           : config.onlineRemote;
    // Kept within 1 to 120 seconds: a configured 0 becomes 1 and 500 becomes 120. The retry times
    // below multiply this by 1000 without a further check.
    ecTimeout = std::clamp<std::uint32_t>(config.establishCommTimeoutS, 1, 120);
    // Formats 0 and 1 are taken as they are; a larger configured value becomes 1.
    timeFormat = config.timeFormat <= 1 ? config.timeFormat : 1;
    const PanelIndex& panel = Panel();
    // Panel constants live in two flat arrays with one slot per parameter, a number in ecWord and
    // a text in ecText. The slot number is the ordinal that FindPanelConstant returns.
    ecWord.assign(panel.total, 0);
    ecText.assign(panel.total, std::string());
    for (std::size_t r = 0; r < panel.runs.size(); ++r) {
        const PanelRun& run = kPanelConstants[r];
        for (int i = run.first; i <= run.last; ++i) {
            // A run covers consecutive indexes and takes consecutive slots from its base. With
            // base 40 and indexes 5 to 8, index 7 lands in slot 40 + (7 - 5) = 42. This needs
            // panel.runs and kPanelConstants to be in the same order.
            const std::uint32_t o = panel.base[r] + static_cast<std::uint32_t>(i - run.first);
            ecWord[o] = run.value;
            ecText[o] = run.text;
        }
    }
    // Comes last because it needs the configured values and the catalogue defaults in place and
    // both arrays at full size.
    LoadState();
}

// A null clock selects the system clock, and a null store selects the memoryStore inside Impl.
Equipment::Equipment(ControlPort& control, Config config, Hooks hooks, const Clock* clock, state::Store* store)
    : impl_(std::make_unique<Impl>(control, std::move(config), std::move(hooks),
                                   clock != nullptr ? *clock : SystemClock(), store)) {}

// Defined here, where impl.h supplies the complete Impl that unique_ptr must have to destroy it.
Equipment::~Equipment() = default;

// Keeps a plain pointer and takes no ownership, so the session has to stay alive while it is
// attached. With null attached, Send returns 0 and nothing goes out.
void Equipment::Attach(Session* session) {
    std::lock_guard lock(impl_->mu);
    impl_->session = session;
}

CommState Equipment::Comm() const {
    std::lock_guard lock(impl_->mu);
    return impl_->comm;
}

ControlState Equipment::Control() const {
    std::lock_guard lock(impl_->mu);
    return impl_->control;
}

// Reads the four values under one lock, so the count, the total and the two flags belong to the
// same moment.
Equipment::SpoolState Equipment::Spool() const {
    std::lock_guard lock(impl_->mu);
    SpoolState s;
    s.count = impl_->store.SpoolCount();
    s.total = impl_->spoolTotal;
    s.active = impl_->spoolActive;
    s.enabled = impl_->enableSpooling;
    return s;
}

const char* CommStateName(CommState state) {
    switch (state) {
        case CommState::Disabled: return "disabled";
        case CommState::WaitCra: return "wait CRA";
        case CommState::WaitDelay: return "wait delay";
        case CommState::Communicating: return "communicating";
    }
    // Reached by a value outside the enumeration. Without a default case in the switch, a compiler
    // can warn when a new state has no name here.
    return "?";
}

const char* ControlStateName(ControlState state) {
    switch (state) {
        case ControlState::EquipmentOffline: return "equipment offline";
        case ControlState::AttemptOnline: return "attempt online";
        case ControlState::HostOffline: return "host offline";
        case ControlState::OnlineLocal: return "online local";
        case ControlState::OnlineRemote: return "online remote";
    }
    return "?";
}

// Starts a fresh conversation on a new selection. Open transactions belong to the former one and
// are dropped, and the raised epoch sets work queued earlier apart from work queued from now on.
void Equipment::OnSelected() {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    m.selected = true;
    ++m.epoch;
    m.pending.clear();
    if (m.comm != CommState::Disabled) m.SendEstablish();
}

// Selection is marked lost before SetComm runs, so whatever the change of state tries to send is
// turned away by Send instead of reaching a session that is no longer selected.
void Equipment::OnDeselected() {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    m.selected = false;
    ++m.epoch;
    m.pending.clear();
    if (m.comm != CommState::Disabled) {
        m.SetComm(CommState::WaitDelay);
        m.commRetryAt = -1;  // the next selection sends S1F13 at once
    }
}

// Takes a received message under the lock and hands it on by the parity of its function. Terminal
// lines gathered meanwhile are moved to a local vector and shown after the lock is released, so a
// slow operator display does not hold up the model.
void Equipment::OnMessage(const Message& msg) {
    Impl& m = *impl_;
    std::vector<std::pair<int, std::string>> lines;
    {
        std::lock_guard lock(m.mu);
        // In SECS-II primaries have odd functions and replies even ones. Function 0, the abort,
        // counts as even, so an S1F0 from the host closes the transaction it answers.
        if (msg.function % 2 == 0) {
            m.OnReplyMessage(msg);
        } else {
            m.OnPrimary(msg);
        }
        lines.swap(m.terminalLines);
    }
    // The host's text for the operator, outside the model's lock.
    for (const auto& [tid, text] : lines) m.hooks.terminal(tid, text);
}

// Handles a primary of ours whose reply did not come in time: the transaction is closed, the host
// is told with S9F9, the step that waited is undone, and for most primaries communication is then
// taken as failed.
void Equipment::OnReplyTimeout(const Message& primary) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    const auto it = m.pending.find(primary.system);
    // The kind is copied out before the entry is erased, since erasing invalidates the iterator. A
    // system number not in the table counts as Other.
    const PendingKind kind = it != m.pending.end() ? it->second : PendingKind::Other;
    if (it != m.pending.end()) m.pending.erase(it);
    m.SendS9(9, primary);
    // The establish attempt itself went unanswered: the model waits and tries again. With a
    // timeout of 10 s and a steady clock at 5000 ms the retry is due at 15000. Wake lets the
    // waiting side notice the new time.
    if (kind == PendingKind::EstablishComm && m.comm == CommState::WaitCra) {
        m.SetComm(CommState::WaitDelay);
        m.commRetryAt = m.clock.SteadyMs() + static_cast<std::int64_t>(m.ecTimeout) * 1000;
        m.Wake();
    } else if (kind == PendingKind::Spooled && primary.system == m.unloadSystem) {
        // It stays first in the spool for the next transmit.
        m.Trace("no reply to a spooled message: transmitting stops");
        // All three are reset together: the flag says a transmit is running, the other two name
        // the spool entry and the transaction it waits for.
        m.unloading = false;
        m.unloadSeq = -1;
        m.unloadSystem = 0;
    } else if (kind == PendingKind::AreYouThere && m.control == ControlState::AttemptOnline) {
        m.Trace("no answer to S1F1: going online failed");
        // Ends the attempt in the configured state, as a refusal does in OnReplyMessage. The check
        // on AttemptOnline keeps a late timeout from overriding a switch the operator has made
        // since.
        m.SetControl(m.config.onlineFailed);
    }
    // Any other primary of ours unanswered: communication has failed (the
    // spool is activated); S1F13 again after the delay.
    if (kind != PendingKind::EstablishComm && m.comm == CommState::Communicating && primary.wbit) {
        m.Trace("no reply to S" + std::to_string(primary.stream) + "F" + std::to_string(primary.function) +
                ": communication failed");
        // Leaving Communicating also runs CommunicationLost through SetComm. The branches above
        // may already have changed the control state or stopped the transmit; this step comes in
        // addition to them.
        m.SetComm(CommState::WaitDelay);
        m.commRetryAt = m.clock.SteadyMs() + static_cast<std::int64_t>(m.ecTimeout) * 1000;
        m.Wake();
    }
}

// Carries out one of the words offline, online, local and remote. Ok for "online" means that the
// attempt was made, not that it succeeded: the outcome comes with the reply to S1F1, or at once
// when S1F1 cannot be sent.
SwitchResult Equipment::OperatorSwitch(std::string_view word) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    // The operator's setting survives a restart; a switch the store cannot
    // keep is still made (the operator stands at the machine) and traced.
    const auto keep = [&m](const char* name, std::int64_t value) {
        state::Change c;
        c.settings.emplace_back(name, value);
        // A failed store is traced and otherwise ignored, so the switch below still takes effect.
        if (m.store.Apply(c) != state::Result::Ok)
            m.Trace(std::string("the operator's ") + name + " setting is not stored: it holds until a restart");
    };
    if (word == "offline" || word == "online") keep("operator_online", word == "online" ? 1 : 0);
    if (word == "local" || word == "remote") keep("operator_remote", word == "remote" ? 1 : 0);
    if (word == "offline") {
        // Equipment offline is the one state refused here. From host offline the operator may go
        // to equipment offline, after which the host's S1F17 is no longer accepted.
        if (m.control == ControlState::EquipmentOffline) return SwitchResult::NotAllowed;
        m.SetControl(ControlState::EquipmentOffline);
        return SwitchResult::Ok;
    }
    if (word == "online") {
        if (m.control != ControlState::EquipmentOffline) return SwitchResult::NotAllowed;
        // Set before S1F1 goes out, because the reply and timeout handlers act on an AreYouThere
        // transaction only in this state.
        m.SetControl(ControlState::AttemptOnline);
        Message q{1, 1, true, 0, {}};
        const std::uint32_t system =
            m.comm == CommState::Communicating ? m.Send(std::move(q)) : 0;
        // System number 0 means nothing was sent, so no reply or timeout would ever end the
        // attempt; it has to be ended here.
        if (system == 0) {
            m.Trace("S1F1 cannot be sent: going online failed");
            m.SetControl(m.config.onlineFailed);
        } else {
            // Recorded while the lock is still held. OnMessage takes the same lock, so the reply
            // cannot be looked up before this entry exists.
            m.pending[system] = PendingKind::AreYouThere;
        }
        return SwitchResult::Ok;
    }
    if (word == "local" || word == "remote") {
        // Remembered in any control state. While offline it changes nothing visible, but
        // EnterOnline uses it to choose between local and remote.
        m.remoteSwitch = word == "remote";
        if (m.Online()) {
            const ControlState s = m.remoteSwitch ? ControlState::OnlineRemote : ControlState::OnlineLocal;
            // SetControl ignores a change to the current state as well, so repeating the word
            // sends no second event.
            if (s != m.control) m.SetControl(s);
        }
        return SwitchResult::Ok;
    }
    return SwitchResult::UnknownWord;
}

// Sends an operator's text as S10F1 and returns whether it went out; it is not spooled here when
// the host cannot be reached. The text is cut to maxTerminalText bytes and the terminal number is
// narrowed to one byte.
bool Equipment::SendTerminal(std::string_view text, int tid) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    if (!m.CanReport()) return false;
    Writer w;
    w.List(2);
    PutByte(w, static_cast<std::uint8_t>(tid));
    w.Ascii(Cut(std::string(text), m.config.maxTerminalText));
    const std::uint32_t system = m.Send(Message{10, 1, true, 0, std::move(w.out)});
    if (system != 0) m.Await(system, PendingKind::Other);
    return system != 0;
}

void Equipment::OnMessageRecognized() {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    // The data variable is set before the event because the reports are written inside EmitEvent
    // and read it there.
    m.dvNumbers[kDvTerminalId] = m.lastTid;
    m.EmitEvent(kCeMessageRecognition);
}

void Equipment::OnOperatorCommand(std::string_view command) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mu);
    // At most 256 bytes are kept, and they stay readable as the data variable until the next
    // command replaces them.
    m.dvOperatorCommand = Cut(std::string(command), 256);
    m.EmitEvent(kCeOperatorCommandIssued);
}

void Equipment::OnOperatorConstantChange(std::int16_t page, std::int16_t index) {
    impl_->Reread(page, index, Impl::Tell::Always);
}

// ---------------------------------------------------------------------------
// 2. sending
// ---------------------------------------------------------------------------
void Equipment::Impl::Trace(const std::string& line) const {
    // The hook is optional. The entry points call this while holding the lock, so the hook must
    // not wait for a thread that needs this object.
    if (hooks.trace) hooks.trace(line);
}

void Equipment::Impl::Wake() const {
    if (hooks.wake) hooks.wake();
}

// Returns the system number the session gave the message, or 0 when there is no session or none is
// selected. Callers take 0 as "not sent" and then record no pending transaction.
std::uint32_t Equipment::Impl::Send(Message m) {
    if (session == nullptr || !selected) return 0;
    return session->Send(std::move(m));
}

// Answers a primary under its own system number, which is how the host matches the two. Nothing is
// sent when the host did not ask for a reply, so handlers can call this without testing the W-bit.
void Equipment::Impl::Reply(const Message& primary, std::uint8_t function, const Writer& w) {
    if (!primary.wbit) return;
    // A writer that overflowed holds an incomplete body. The host gets function 0 in its place, so
    // its transaction still ends.
    if (w.failed) {
        Trace("a reply too long for one message: S" + std::to_string(primary.stream) + "F0 instead");
        Abort(primary);
        return;
    }
    Send(Message{primary.stream, function, false, primary.system, w.out});
}

// Function 0 of the same stream with an empty body ends the host's transaction without a result.
// It too is left out when no reply was asked for.
void Equipment::Impl::Abort(const Message& primary) {
    if (!primary.wbit) return;
    Send(Message{primary.stream, 0, false, primary.system, {}});
}

// Reports a faulty or unanswered message on stream 9, which takes no reply. The body is the
// message's ten-byte header, rebuilt from its fields; the device number is the session's, or 0
// with no session.
void Equipment::Impl::SendS9(std::uint8_t function, const Message& offending) {
    const std::uint16_t device = session != nullptr ? session->DeviceId() : 0;
    // Numbers go high byte first, and the top bit of the third byte is the W-bit. For device 5,
    // S2F41 with a reply wanted and system 0x102, the bytes are 00 05 82 29 00 00 00 00 01 02.
    const std::uint8_t header[10] = {
        static_cast<std::uint8_t>(device >> 8 & 0x7F),
        static_cast<std::uint8_t>(device),
        static_cast<std::uint8_t>((offending.wbit ? 0x80 : 0) | (offending.stream & 0x7F)),
        offending.function,
        0,
        0,
        static_cast<std::uint8_t>(offending.system >> 24),
        static_cast<std::uint8_t>(offending.system >> 16),
        static_cast<std::uint8_t>(offending.system >> 8),
        static_cast<std::uint8_t>(offending.system),
    };
    Writer w;
    w.Binary(header);
    Send(Message{9, function, false, 0, std::move(w.out)});
}

// ---------------------------------------------------------------------------
// 3. communication and control states
// ---------------------------------------------------------------------------
void Equipment::Impl::SetComm(CommState state) {
    if (state == comm) return;
    Trace(std::string("communication state ") + CommStateName(state) + " (was " + CommStateName(comm) + ")");
    // Must be worked out before comm is overwritten. Going to Disabled does not count as a loss,
    // so CommunicationLost is not run for it.
    const bool lost = comm == CommState::Communicating && state != CommState::Disabled;
    comm = state;
    if (lost) {
        unloading = false;
        CommunicationLost();
    } else if (state == CommState::Communicating && spoolActive && store.SpoolCount() == 0) {
        DeactivateSpool();  // nothing was spooled while the host was away
    }
}

// Sends S1F13 and moves to WaitCra, or to WaitDelay when it cannot be sent. The reply or the
// timeout then decides what follows.
void Equipment::Impl::SendEstablish() {
    Writer w;
    w.List(2);
    w.Ascii(mdln);
    w.Ascii(kSoftrev);
    const std::uint32_t system = Send(Message{1, 13, true, 0, std::move(w.out)});
    if (system == 0) {
        SetComm(CommState::WaitDelay);
        // A retry time is set just when a session is selected. Without one, -1 means that no retry
        // is timed, and the next OnSelected starts over.
        commRetryAt = selected ? clock.SteadyMs() + static_cast<std::int64_t>(ecTimeout) * 1000 : -1;
        return;
    }
    pending[system] = PendingKind::EstablishComm;
    SetComm(CommState::WaitCra);
    commRetryAt = -1;
}

void Equipment::Impl::SetControl(ControlState state) {
    if (state == control) return;
    // Taken before the change: a move from host offline to equipment offline, for example, must
    // not report going offline a second time.
    const bool wasOnline = Online();
    Trace(std::string("control state ") + ControlStateName(state) + " (was " + ControlStateName(control) + ")");
    const bool offline = state == ControlState::EquipmentOffline || state == ControlState::HostOffline;
    // The host hears of going offline while it still may.
    if (offline && wasOnline) EmitEvent(kCeControlStateOffline);
    // Changed after the offline event but before the local and remote ones. A report sent with the
    // offline event therefore still shows the online state, while one sent on going online shows
    // the new state.
    previous = control;
    control = state;
    if (state == ControlState::OnlineLocal) EmitEvent(kCeControlStateLocal);
    if (state == ControlState::OnlineRemote) EmitEvent(kCeControlStateRemote);
}

// Shared by the host's S1F17 and the answer to our own S1F1, so both ways of going online respect
// the operator's local/remote switch.
void Equipment::Impl::EnterOnline() {
    SetControl(remoteSwitch ? ControlState::OnlineRemote : ControlState::OnlineLocal);
}

// ---------------------------------------------------------------------------
// 4. variables, constants, reports, events, alarms
// ---------------------------------------------------------------------------
void Equipment::Impl::PutAlid(Writer& w, std::uint64_t alid) const { PutId(w, alid); }

// Status variables, data variables and constants share one range of identifiers here, so a report
// may hold any of the three.
bool Equipment::Impl::VariableExists(std::uint64_t vid) const {
    return FindSv(vid) != nullptr || FindDv(vid) != nullptr || ConstantExists(vid);
}

bool Equipment::Impl::ConstantExists(std::uint64_t ecid) const {
    const PanelRun* run = nullptr;
    std::uint32_t ordinal = 0;
    return FindOwnConstant(ecid) != nullptr || FindPanelConstant(ecid, run, ordinal);
}

// Writes exactly one item for any identifier: the current value, or an empty list when the
// constant is unknown. Surrounding lists thus keep their announced length.
void Equipment::Impl::PutConstant(Writer& w, std::uint64_t ecid) const {
    if (const ConstantDesc* own = FindOwnConstant(ecid)) {
        // The last arm takes every identifier not named above it. A new entry in the own constants
        // needs an arm of its own, or it would be reported with the value of overWriteSpool.
        const std::uint64_t v = ecid == kEcEstablishCommunicationsTimeout ? ecTimeout
                                : ecid == kEcTimeFormat                   ? timeFormat
                                : ecid == kEcEnableSpooling               ? (enableSpooling ? 1 : 0)
                                : ecid == kEcMaxSpoolTransmit             ? maxSpoolTransmit
                                                                          : (overWriteSpool ? 1 : 0);
        PutOwnValue(w, *own, v);
        return;
    }
    const PanelRun* run = nullptr;
    std::uint32_t ordinal = 0;
    if (!FindPanelConstant(ecid, run, ordinal)) {
        w.List(0);
        return;
    }
    PutPanelValue(w, *run, ecWord[ordinal], ecText[ordinal]);
}

// Writes the current value of a variable as one item and returns true. For an unknown identifier
// it writes nothing and returns false, so the caller must put an item in its place to keep the
// list's count right.
bool Equipment::Impl::PutVariable(Writer& w, std::uint64_t vid) const {
    auto ids = [&w](const std::vector<std::uint64_t>& v) {
        w.List(v.size());
        for (const std::uint64_t id : v) PutId(w, id);
    };
    auto i4s = [&w](std::span<const std::int32_t> v) {
        std::vector<std::int64_t> wide(v.begin(), v.end());
        w.Signeds(Format::I4, wide);
    };
    switch (vid) {
        case kSvClock:
            w.Ascii(ClockText(clock.LocalUs() + clockOffsetUs, static_cast<int>(timeFormat)));
            return true;
        case kSvControlState: w.Unsigned(Format::U1, static_cast<std::uint8_t>(control)); return true;
        case kSvPreviousControlState: w.Unsigned(Format::U1, static_cast<std::uint8_t>(previous)); return true;
        case kSvEventsEnabled: {
            std::vector<std::uint64_t> v;
            for (const EventDescGem& e : kEvents) {
                // The table ends with an entry without a name, which the range loop would
                // otherwise treat as an event.
                if (e.name == nullptr) break;
                if (disabledEvents.count(e.id) == 0) v.push_back(e.id);
            }
            ids(v);
            return true;
        }
        case kSvAlarmsEnabled: {
            // Goes through the alarms known so far, not the whole catalogue of alarm ranges; an
            // alarm that has not occurred yet is not listed.
            std::vector<std::uint64_t> v;
            for (const auto& [alid, a] : alarms)
                if (disabledAlarms.count(alid) == 0) v.push_back(alid);
            ids(v);
            return true;
        }
        case kSvAlarmsSet: {
            std::vector<std::uint64_t> v;
            for (const auto& [alid, a] : alarms)
                if (a.set) v.push_back(alid);
            ids(v);
            return true;
        }
        case kSvPPExecName: w.Ascii(ppExecName); return true;
        case kSvHandlerLink: w.Unsigned(Format::U1, linkUp ? 1 : 0); return true;
        case kSvStatusWord0:
        case kSvStatusWord1:
        case kSvStatusWord2:
        // The offset serves as the index, so the four identifiers have to stay consecutive and in
        // the order of the array.
        case kSvStatusWord3: w.Unsigned(Format::U4, statusWords[vid - kSvStatusWord0]); return true;
        case kSvCurrentPage: w.Signed(Format::I2, currentPage); return true;
        case kSvPreviousPage: w.Signed(Format::I2, previousPage); return true;
        case kSvLotName: w.Ascii(lotName); return true;
        case kSvDeviceName: w.Ascii(deviceName); return true;
        case kSvHandlerName: w.Ascii(handlerName); return true;
        case kSvAbnormalDevices: {
            // The values are a flat sequence of threes, and each group becomes one I4 item. Seven
            // values give two groups, and the seventh is left out.
            const std::size_t n = abnormal.size() / 3;
            w.List(n);
            for (std::size_t i = 0; i < n; ++i) i4s(std::span(abnormal).subspan(3 * i, 3));
            return true;
        }
        case kSvStatisticsG: i4s(statG); return true;
        case kSvStatisticsH: i4s(statH); return true;
        case kSvStatisticsV: i4s(statV); return true;
        case kSvCommunicationState: w.Unsigned(Format::U1, static_cast<std::uint8_t>(comm)); return true;
        case kSvMdln: w.Ascii(mdln); return true;
        case kSvSoftrev: w.Ascii(kSoftrev); return true;
        case kSvSpoolCountActual: w.Unsigned(Format::U4, store.SpoolCount()); return true;
        case kSvSpoolCountTotal: w.Unsigned(Format::U4, spoolTotal); return true;
        case kSvSpoolStartTime:
            // An empty text tells the host that no spooling is under way; the variable keeps its
            // place in the report.
            w.Ascii(spoolActive ? ClockText(spoolStartUs, static_cast<int>(timeFormat)) : std::string());
            return true;
        default: break;
    }
    // The data variables that are texts, identifiers or constants are written one by one; the
    // remaining ones come from the dvNumbers table.
    if (const VariableDesc* dv = FindDv(vid)) {
        if (vid == kDvAlarmId) {
            PutId(w, dvAlarmId);
            return true;
        }
        if (vid == kDvAlarmText) {
            w.Ascii(dvAlarmText);
            return true;
        }
        if (vid == kDvOperatorCommand) {
            w.Ascii(dvOperatorCommand);
            return true;
        }
        if (vid == kDvPPChangeName) {
            w.Ascii(dvPPChangeName);
            return true;
        }
        if (vid == kDvChangedEcid) {
            w.Unsigned(Format::U4, dvChangedEcid);
            return true;
        }
        if (vid == kDvChangedEcValue) {
            // An identifier of 0 means no constant change has been noted yet. Otherwise the value
            // is read from the constant as the report is built, in that constant's own format.
            if (dvChangedEcid == 0) {
                w.List(0);
            } else {
                PutConstant(w, dvChangedEcid);
            }
            return true;
        }
        const auto it = dvNumbers.find(static_cast<std::uint32_t>(vid));
        // A number that no event has brought yet is reported as 0.
        const std::int64_t v = it != dvNumbers.end() ? it->second : 0;
        // The item format follows the variable's description, so it agrees with the format
        // gem-docs prints from the same table.
        switch (dv->coding) {
            case Coding::I2: w.Signed(Format::I2, v); break;
            case Coding::U1: w.Unsigned(Format::U1, static_cast<std::uint64_t>(v)); break;
            case Coding::U4: w.Unsigned(Format::U4, static_cast<std::uint64_t>(v)); break;
            default: w.Signed(Format::I4, v); break;
        }
        return true;
    }
    if (ConstantExists(vid)) {
        PutConstant(w, vid);
        return true;
    }
    return false;
}

// Writes the reports linked to an event as a list of pairs, each a report identifier and its
// values in the order the report was defined. An event without links gives an empty list.
void Equipment::Impl::PutReports(Writer& w, std::uint32_t ceid) const {
    const auto it = links.find(ceid);
    if (it == links.end()) {
        w.List(0);
        return;
    }
    w.List(it->second.size());
    for (const std::uint64_t rptid : it->second) {
        w.List(2);
        PutId(w, rptid);
        const auto r = reports.find(rptid);
        // A linked identifier with no definition still appears, with an empty value list, because
        // the outer list has already announced its length.
        const std::size_t n = r != reports.end() ? r->second.size() : 0;
        w.List(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The empty list holds the position of an unknown variable; without it the host would
            // assign the later values to the wrong variables.
            if (!PutVariable(w, r->second[i])) w.List(0);
        }
    }
}

// Builds S6F11 from the current values and passes it to SendPrimary. Callers must therefore set
// the event's data variables first. Nothing is built when the event is disabled, or when the host
// cannot be told and no spool is active for an online machine.
void Equipment::Impl::EmitEvent(std::uint32_t ceid) {
    if (!CanReport() && !(spoolActive && Online())) return;
    if (disabledEvents.count(ceid) != 0) return;
    Writer w;
    w.List(3);
    w.Unsigned(Format::U4, NextDataId());
    w.Unsigned(Format::U4, ceid);
    PutReports(w, ceid);
    // The event is dropped whole, since a body cut off in the middle could not be read.
    if (w.failed) {
        Trace("the reports of event " + std::to_string(ceid) + " do not fit one message: not sent");
        return;
    }
    SendPrimary(Message{6, 11, true, 0, std::move(w.out)});
}

// Sends S5F1 for an alarm set or cleared. Disabling an alarm stops this message alone; the alarm
// events sent beside it have their own switch in disabledEvents.
void Equipment::Impl::EmitAlarm(std::uint64_t alid, bool set) {
    if (!CanReport() && !(spoolActive && Online())) return;
    if (disabledAlarms.count(alid) != 0) return;
    const std::uint8_t category = alid > kTemperatureAlarmBase ? 2 : 1;
    Writer w;
    w.List(3);
    // The top bit says set and the low bits carry the category. A temperature alarm gives 0x82
    // when set and 0x02 when cleared, another alarm 0x81 and 0x01.
    PutByte(w, static_cast<std::uint8_t>((set ? 0x80 : 0) | category));
    PutAlid(w, alid);
    w.Ascii(AlarmText(alid));
    SendPrimary(Message{5, 1, true, 0, std::move(w.out)});
}

// Records an alarm and tells the host when it was not set before. Cleared alarms stay in the
// table, so its size is bounded by kKnownAlarmsMax and a cleared entry gives way first.
void Equipment::Impl::SetAlarm(std::uint64_t alid, const AlarmState& values) {
    auto it = alarms.find(alid);
    if (it == alarms.end()) {
        if (alarms.size() >= kKnownAlarmsMax) {
            // Forget a cleared one to make room; when all are set the new
            // alarm is reported but not kept.
            auto cleared = std::find_if(alarms.begin(), alarms.end(), [](const auto& a) { return !a.second.set; });
            if (cleared != alarms.end()) alarms.erase(cleared);
        }
        if (alarms.size() < kKnownAlarmsMax) it = alarms.emplace(alid, AlarmState{}).first;
    }
    // From here on the iterator is end() when the table is full of set alarms, so each use has to
    // be guarded.
    const bool wasSet = it != alarms.end() && it->second.set;
    if (it != alarms.end()) {
        it->second = values;
        // Needed after the assignment, which has just overwritten the flag with the caller's.
        it->second.set = true;
    }
    // The data variables are updated even for an alarm that is already set, so a later report
    // shows its latest values.
    dvAlarmId = alid;
    dvAlarmText = AlarmText(alid);
    dvNumbers[kDvAlarmKind] = values.kind;
    dvNumbers[kDvAlarmUnit] = values.unit;
    dvNumbers[kDvAlarmNumber] = values.number;
    dvNumbers[kDvAlarmDt] = values.dt;
    dvNumbers[kDvAlarmAdd] = values.add;
    if (wasSet) return;  // reported again while set: nothing new for the host
    EmitAlarm(alid, true);
    EmitEvent(kCeAlarmSet);
}

// Clears each set alarm with a message and an event of its own. The data variables are loaded from
// the stored entry beforehand, so each event carries the values of its own alarm.
void Equipment::Impl::ClearAlarms() {
    for (auto& [alid, a] : alarms) {
        if (!a.set) continue;
        // Cleared before the event is built, so a report of AlarmsSet sent with it no longer lists
        // this alarm but does list those the loop has yet to reach.
        a.set = false;
        dvAlarmId = alid;
        dvAlarmText = AlarmText(alid);
        dvNumbers[kDvAlarmKind] = a.kind;
        dvNumbers[kDvAlarmUnit] = a.unit;
        dvNumbers[kDvAlarmNumber] = a.number;
        dvNumbers[kDvAlarmDt] = a.dt;
        dvNumbers[kDvAlarmAdd] = a.add;
        EmitAlarm(alid, false);
        EmitEvent(kCeAlarmCleared);
    }
}

// ---------------------------------------------------------------------------
// 5. dispatch of a host's message
// ---------------------------------------------------------------------------
namespace {

using Handler = void (Equipment::Impl::*)(const Message&, const Node&);

// One primary the model answers. The function is a member of Impl and is called with the decoded
// body, which stays an empty node when a bodyless message comes without data.
struct Route {
    std::uint8_t stream;
    std::uint8_t function;
    Handler handler;  // nullptr in the marker
    bool bodyless;    // the message takes no body (any body is refused with S9F7)
};

// The primaries a host may send; ends with an entry without a handler.
const Route kRoutes[] = {
    {1, 1, &Equipment::Impl::S1F1, true},    {1, 3, &Equipment::Impl::S1F3, false},
    {1, 11, &Equipment::Impl::S1F11, false}, {1, 13, &Equipment::Impl::S1F13, false},
    {1, 15, &Equipment::Impl::S1F15, true},  {1, 17, &Equipment::Impl::S1F17, true},
    {1, 23, &Equipment::Impl::S1F23, false}, {2, 13, &Equipment::Impl::S2F13, false},
    {2, 15, &Equipment::Impl::S2F15, false}, {2, 17, &Equipment::Impl::S2F17, true},
    {2, 29, &Equipment::Impl::S2F29, false}, {2, 31, &Equipment::Impl::S2F31, false},
    {2, 33, &Equipment::Impl::S2F33, false}, {2, 35, &Equipment::Impl::S2F35, false},
    {2, 37, &Equipment::Impl::S2F37, false}, {2, 41, &Equipment::Impl::S2F41, false},
    {5, 3, &Equipment::Impl::S5F3, false},   {5, 5, &Equipment::Impl::S5F5, false},
    {5, 7, &Equipment::Impl::S5F7, true},    {6, 15, &Equipment::Impl::S6F15, false},
    {6, 19, &Equipment::Impl::S6F19, false}, {7, 1, &Equipment::Impl::S7F1, false},
    {7, 3, &Equipment::Impl::S7F3, false},   {7, 5, &Equipment::Impl::S7F5, false},
    {7, 17, &Equipment::Impl::S7F17, false}, {7, 19, &Equipment::Impl::S7F19, true},
    {10, 3, &Equipment::Impl::S10F3, false}, {10, 5, &Equipment::Impl::S10F5, false},
    {2, 43, &Equipment::Impl::S2F43, false}, {6, 23, &Equipment::Impl::S6F23, false},
    {0, 0, nullptr, false},
};

// Must name each stream that occurs in kRoutes; a route on a stream missing here would be answered
// with S9F3 and never reached.
bool KnownStream(std::uint8_t s) { return s == 1 || s == 2 || s == 5 || s == 6 || s == 7 || s == 10; }

}  // namespace

// Checks a host's primary in a fixed order: stream, function, communication state, control state,
// body. The handlers rely on it, so they need not test for being online or for a body that cannot
// be decoded.
void Equipment::Impl::OnPrimary(const Message& m) {
    if (!KnownStream(m.stream)) {
        SendS9(3, m);
        return;
    }
    // An unknown function on a known stream, such as S2F99, ends in S9F5, while an unknown stream
    // has already ended in S9F3.
    const Route* route = nullptr;
    for (const Route& r : kRoutes) {
        if (r.handler == nullptr) break;
        if (r.stream == m.stream && r.function == m.function) route = &r;
    }
    if (route == nullptr) {
        SendS9(5, m);
        return;
    }
    // S1F13 passes in every state, because it is the message that establishes communication. Its
    // handler gives the refusal when communication is disabled.
    const bool establish = m.stream == 1 && m.function == 13;
    if (comm != CommState::Communicating && !establish) {
        Abort(m);
        return;
    }
    const bool offline = !Online();
    // While not online the host may establish communication or ask to go online with S1F17;
    // everything else is aborted. This includes the time an attempt to go online is waiting for
    // its answer.
    if (offline && !establish && !(m.stream == 1 && m.function == 17)) {
        Abort(m);
        return;
    }
    Node body;
    if (route->bodyless) {
        // S1F1, S1F15, S1F17, S2F17, S5F7, S7F19 carry nothing (a host may
        // send an empty list).
        if (!m.body.empty() && (secs2::ReadTree(m.body, body) != secs2::ReadResult::Ok ||
                                !body.IsList() || !body.items.empty())) {
            SendS9(7, m);
            return;
        }
    } else if (secs2::ReadTree(m.body, body) != secs2::ReadResult::Ok) {
        // S9F7 goes out even when the host asked for no reply, unlike an abort.
        SendS9(7, m);
        return;
    }
    (this->*route->handler)(m, body);
}

// Closes the transaction a reply belongs to and takes the next step by its kind. The system number
// alone makes the match; the kinds that care check the function themselves.
void Equipment::Impl::OnReplyMessage(const Message& m) {
    const auto it = pending.find(m.system);
    if (it == pending.end()) {
        Trace("a reply nothing waits for: S" + std::to_string(m.stream) + "F" + std::to_string(m.function));
        return;
    }
    const PendingKind kind = it->second;
    // Erased before the kinds are handled, because those steps can send new primaries and add
    // entries to the same table.
    pending.erase(it);
    // Answered: a primary kept in flight is not spooled any more.
    if (const auto f = inFlight.find(m.system); f != inFlight.end()) {
        if (store.InFlightErase(f->second) != state::Result::Ok)
            Trace(
                "an answered message cannot be removed from the state: it is sent again after a "
                "restart");
        inFlight.erase(f);
    }
    if (kind == PendingKind::Spooled) {
        // The reply belongs to a transmit that has been stopped or replaced since; removing a
        // message now could take one the host has not acknowledged.
        if (m.system != unloadSystem || unloadSeq < 0) return;
        // Acknowledged: out of the spool, then the next one.
        const std::int64_t seq = unloadSeq;
        // Reset before the next message is sent, since SendNextSpooled starts a new wait. The
        // sequence number is kept in a local for the erase.
        unloadSeq = -1;
        unloadSystem = 0;
        if (store.SpoolErase(seq, SpoolSettings()) != state::Result::Ok) {
            Trace("a transmitted spool message cannot be removed from the state: transmitting stops");
            // The message is still in the spool, so going on would send the same one again.
            unloading = false;
            return;
        }
        SendNextSpooled();
        return;
    }
    if (kind == PendingKind::EstablishComm) {
        Node body;
        // Starts as a refusal. Acceptance takes an S1F14 whose first item is a single binary byte
        // of 0; an abort, another function or a malformed body leaves it at 1.
        std::uint64_t ack = 1;
        if (m.function == 14 && secs2::ReadTree(m.body, body) == secs2::ReadResult::Ok && body.IsList() &&
            !body.items.empty() && body.items[0].format == Format::Binary && body.items[0].Count() == 1)
            secs2::AsUnsigned(body.items[0], ack);
        // Communication may have been established meanwhile by the host's own S1F13; a late answer
        // to ours must not undo that.
        if (comm != CommState::WaitCra) return;
        if (ack == 0) {
            SetComm(CommState::Communicating);
        } else {
            SetComm(CommState::WaitDelay);
            commRetryAt = clock.SteadyMs() + static_cast<std::int64_t>(ecTimeout) * 1000;
            Wake();
        }
        return;
    }
    if (kind == PendingKind::AreYouThere) {
        // The operator may have switched offline while S1F1 was out; the answer then no longer
        // counts.
        if (control != ControlState::AttemptOnline) return;
        if (m.function == 2) {
            EnterOnline();
        } else {
            Trace("S1F1 refused: going online failed");
            SetControl(config.onlineFailed);
        }
    }
}

// Puts a host's message aside for work that involves the handler and wakes whoever takes it. False
// means the queue is full and nothing was kept, so the caller still has to answer the host.
bool Equipment::Impl::Queue(const Message& m, const Node& b) {
    if (queue.size() >= kQueueMax) {
        Trace("too much waits for the handler: S" + std::to_string(m.stream) + "F" +
              std::to_string(m.function) + " refused");
        return false;
    }
    // Message and decoded body are stored by value with the current epoch, which changes at each
    // selection and deselection and so marks the conversation the work came from.
    queue.push_back(QueuedWork{m, b, epoch});
    Wake();
    return true;
}

// ---------------------------------------------------------------------------
// 6. stream 1
// ---------------------------------------------------------------------------
void Equipment::Impl::S1F1(const Message& m, const Node&) {
    Writer w;
    w.List(2);
    w.Ascii(mdln);
    w.Ascii(kSoftrev);
    Reply(m, 2, w);
}

void Equipment::Impl::S1F3(const Message& m, const Node& b) {
    std::vector<std::uint64_t> ids;
    if (!IdList(b, ids)) {
        SendS9(7, m);
        return;
    }
    // An empty request asks for all status variables, in table order.
    if (ids.empty()) ids = AllIds(kStatusVariables);
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t id : ids) {
        // FindSv comes first because PutVariable would also answer for data variables and
        // constants. An identifier that is no status variable gives an empty list, so the values
        // stay in the order asked for.
        if (FindSv(id) == nullptr || !PutVariable(w, id)) w.List(0);
    }
    Reply(m, 4, w);
}

void Equipment::Impl::S1F11(const Message& m, const Node& b) {
    std::vector<std::uint64_t> ids;
    if (!IdList(b, ids)) {
        SendS9(7, m);
        return;
    }
    if (ids.empty()) ids = AllIds(kStatusVariables);
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t id : ids) {
        const VariableDesc* v = FindSv(id);
        w.List(3);
        // The identifier is echoed even when unknown; the empty name and units then tell the host
        // so.
        PutId(w, id);
        w.Ascii(v != nullptr ? v->name : "");
        w.Ascii(v != nullptr ? v->units : "");
    }
    Reply(m, 12, w);
}

// Lets the host establish communication from any state but Disabled. The reply goes out before the
// change of state, so the host has its answer before anything that the change sets off.
void Equipment::Impl::S1F13(const Message& m, const Node& b) {
    if (!b.IsList()) {
        SendS9(7, m);
        return;
    }
    Writer w;
    w.List(2);
    if (comm == CommState::Disabled) {
        // The refusal carries an empty list in place of model and revision.
        PutByte(w, 1);  // communication denied
        w.List(0);
        Reply(m, 14, w);
        return;
    }
    PutByte(w, 0);
    w.List(2);
    w.Ascii(mdln);
    w.Ascii(kSoftrev);
    Reply(m, 14, w);
    SetComm(CommState::Communicating);
    // Cancels a timed retry of our own S1F13, which has no purpose once the host has established
    // communication.
    commRetryAt = -1;
}

void Equipment::Impl::S1F15(const Message& m, const Node&) {
    Writer w;
    PutByte(w, 0);  // OFLACK: acknowledged
    // Answered while still online, so S1F16 goes ahead of the offline event that SetControl sends.
    Reply(m, 16, w);
    SetControl(ControlState::HostOffline);
}

// Grants the request from host offline alone: 0 accepts, 1 refuses because the operator has to
// act, 2 says it is already online. As with S1F15, the reply precedes the change and its event.
void Equipment::Impl::S1F17(const Message& m, const Node&) {
    std::uint8_t onlack = 0;
    if (Online()) {
        onlack = 2;  // already online
    } else if (control != ControlState::HostOffline) {
        onlack = 1;  // not allowed: the operator took it offline
    }
    Writer w;
    PutByte(w, onlack);
    Reply(m, 18, w);
    if (onlack == 0) EnterOnline();
}

void Equipment::Impl::S1F23(const Message& m, const Node& b) {
    std::vector<std::uint64_t> ids;
    if (!IdList(b, ids)) {
        SendS9(7, m);
        return;
    }
    // An empty request asks for all collection events.
    if (ids.empty()) ids = AllIds(kEvents);
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t id : ids) {
        const EventDescGem* e = FindEvent(id);
        w.List(3);
        PutId(w, id);
        w.Ascii(e != nullptr ? e->name : "");
        // Counts the data variables up to the first 0 or the end of the array, because the list
        // needs its length before its items. An unknown event counts none and is answered with an
        // empty name and an empty list.
        std::size_t n = 0;
        while (e != nullptr && n < kMaxEventVariables && e->dvids[n] != 0) ++n;
        w.List(n);
        for (std::size_t i = 0; i < n; ++i) w.Unsigned(Format::U4, e->dvids[i]);
    }
    Reply(m, 24, w);
}

}  // namespace gem
