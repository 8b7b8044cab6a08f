// host.cpp: the equipment model's host thread: the control's events, the
// queued messages that need the handler, and the variables it publishes.
// Every control call is made here with the model's lock released; the lock
// is taken only to publish what a call gave and to send.
//
// Sections
//   1. calling the control
//   2. entry points
//   3. publishing (identification, the variables, the constants)
//   4. queued messages: constants, remote commands, process programs
#include "gem/model/impl.h"

#include <algorithm>
#include <cstring>

namespace gem {

using namespace model;

// ---------------------------------------------------------------------------
// 1. calling the control
// ---------------------------------------------------------------------------
namespace {

// Packs the arguments into a fixed array and passes on just the filled part, so the control sees
// the exact count. A call may carry at most kMaxParams arguments. Text, buffer and array arguments
// can be written by the control: ReadPrmt and Refresh read their results out of the same variables
// they passed in.
CallResult Call(ControlPort& port, std::int32_t dispid, std::initializer_list<Arg> args) {
    std::array<Arg, kMaxParams> a{};
    std::size_t n = 0;
    for (const Arg& x : args) a[n++] = x;
    return port.Call(dispid, std::span(a.data(), n));
}

// Gives the text from at up to the next NUL, or to the end of the string when there is none; an at
// beyond the end gives an empty string. The control writes NUL-terminated text into longer
// buffers, so results go through here before they are kept.
std::string UpToNul(const std::string& s, std::size_t at = 0) {
    if (at >= s.size()) return {};
    const std::size_t end = s.find('\0', at);
    return s.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The panel's result of a set, as an EAC (kEacMap).
std::uint8_t EacOf(const CallResult& r) {
    // A call that did not go through is 2, whatever its value. Otherwise the first row whose
    // inclusive range holds the value decides, a row with a null meaning ends the table, and a
    // value that no row covers is 3.
    if (!r.ok()) return 2;
    for (const EacRow& row : kEacMap) {
        if (row.meaning == nullptr) break;
        if (r.value >= row.first && r.value <= row.last) return row.eac;
    }
    return 3;
}

// The counters of report 20 (statistics set 1): "header;...;G0,G1,G2;H0;H1;H3;V0,...,V17;".
void ParseStatistics(const std::string& text, std::array<std::int32_t, 3>& g, std::array<std::int32_t, 3>& h,
                     std::array<std::int32_t, 18>& v) {
    // Only fields closed by a semicolon count; text after the last one is ignored.
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(';', at);
        if (end == std::string::npos) break;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // The five counter fields are taken from the end, so the header may itself contain semicolons.
    // With "a;b;1,2,3;4;5;6;7,8;" there are seven fields: g becomes 1,2,3, h becomes 4,5,6 and v
    // starts 7,8. With fewer than five fields all counters keep their old values.
    if (fields.size() < 5) return;
    // Fills out from a comma-separated list and stops at whichever ends first. Entries the list
    // does not reach keep what they held: "7,8" sets v[0] and v[1] and leaves the other sixteen.
    // An empty number reads as 0.
    auto numbers = [](const std::string& s, std::span<std::int32_t> out) {
        std::size_t i = 0, p = 0;
        while (i < out.size() && p <= s.size()) {
            const std::size_t e = std::min(s.find(',', p), s.size());
            out[i++] = static_cast<std::int32_t>(std::strtol(s.substr(p, e - p).c_str(), nullptr, 10));
            p = e + 1;
        }
    };
    const std::size_t n = fields.size();
    numbers(fields[n - 5], g);
    numbers(fields[n - 4], std::span(h).subspan(0, 1));
    numbers(fields[n - 3], std::span(h).subspan(1, 1));
    numbers(fields[n - 2], std::span(h).subspan(2, 1));
    numbers(fields[n - 1], v);
}

}  // namespace

// Reads one panel parameter: its word is the return value, its text goes to text when the caller
// wants it. A failed call returns 0, which the caller cannot tell from a parameter whose word is
// 0. It calls the control, so the model's lock must not be held.
std::int32_t Equipment::Impl::ReadPrmt(std::int16_t page, std::int16_t index, std::string* text) {
    // The control writes the text into this string, so it is given its full length beforehand.
    std::string room(kPrmtTextRoom, ' ');
    const CallResult r = Call(port, 19, {Arg::Short(page), Arg::Short(index), Arg::Text(room), Arg::Short(1)});
    if (text != nullptr) *text = UpToNul(room);
    return r.ok() ? r.value : 0;
}

// ---------------------------------------------------------------------------
// 2. entry points
// ---------------------------------------------------------------------------
void Equipment::Start() {
    Impl& m = *impl_;
    // This has to come before any Reread: it gives ecWord and ecText their size, and Reread
    // indexes them by ordinal without checking. The periodic refresh is armed last, once the first
    // full reading is published.
    m.ReadConstants();
    m.Identify();
    m.Refresh();
    std::lock_guard lock(m.mu);
    m.nextRefresh = m.clock.SteadyMs() + kRefreshMs;
}

// Does all the work that is due, one piece per turn of the loop, and returns the milliseconds
// until it wants to be called again, or -1 when no time is set. Each turn picks its work under the
// lock and carries it out after releasing it, because the work calls the control.
std::int64_t Equipment::RunPending() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mu);
        // Another call is already in the loop and will pick up the work, so this one leaves at
        // once. That keeps the control calls of the loop from overlapping.
        if (m.running) return 0;
        m.running = true;
    }
    for (;;) {
        QueuedWork work;
        bool identify = false, refresh = false;
        std::pair<std::int16_t, std::int16_t> reread{};
        bool haveReread = false, haveWork = false;
        {
            std::lock_guard lock(m.mu);
            const std::int64_t now = m.clock.SteadyMs();
            if (m.comm == CommState::WaitDelay && m.selected && m.commRetryAt >= 0 && now >= m.commRetryAt)
                m.SendEstablish();
            // Queued messages go first, then identification, the refresh, and last the single
            // parameters to read again. The choice is made afresh each turn, so a message that
            // arrives during a refresh is handled before any rereads still waiting.
            if (!m.queue.empty()) {
                work = std::move(m.queue.front());
                m.queue.pop_front();
                // What a host that has gone asked for is not carried out.
                haveWork = work.epoch == m.epoch;
                if (!haveWork) m.Trace("S" + std::to_string(work.msg.stream) + "F" +
                                       std::to_string(work.msg.function) + " dropped: its host is gone");
            } else if (m.identifyDue) {
                m.identifyDue = false;
                identify = true;
            } else if (m.refreshDue || (m.nextRefresh > 0 && now >= m.nextRefresh)) {
                m.refreshDue = false;
                m.nextRefresh = now + kRefreshMs;
                refresh = true;
            } else if (!m.rereadDue.empty()) {
                reread = *m.rereadDue.begin();
                m.rereadDue.erase(m.rereadDue.begin());
                haveReread = true;
            } else {
                // running is cleared under the same lock that found nothing due. Work added later
                // therefore meets a loop that has ended, and a new call can take it up.
                m.running = false;
                std::int64_t next = -1;
                if (m.nextRefresh > 0) next = m.nextRefresh;
                if (m.comm == CommState::WaitDelay && m.selected && m.commRetryAt >= 0)
                    next = next < 0 ? m.commRetryAt : std::min(next, m.commRetryAt);
                // The earlier of the two times counts: at 2000, with a refresh due at 5000 and a
                // retry at 3000, the result is 1000. A time already past gives 0, not a negative
                // wait.
                return next < 0 ? -1 : std::max<std::int64_t>(0, next - now);
            }
        }
        if (haveWork) m.Process(work);
        if (identify) m.Identify();
        if (refresh) m.Refresh();
        if (haveReread) m.Reread(reread.first, reread.second, Impl::Tell::IfChanged);
    }
}

// Records what the control reported and sets flags; it makes no control call itself, since it
// holds the lock throughout. RunPending does the reading later, after Wake. In each case the data
// variables are set before EmitEvent, so they already hold this event's values when it runs.
void Equipment::OnControlEvent(std::int32_t dispid, std::span<const std::int32_t> values) {
    Impl& m = *impl_;
    // Values the event did not bring read as 0 and those beyond kMaxParams are dropped, so the
    // cases can index v without checking the count.
    std::array<std::int32_t, kMaxParams> v{};
    std::copy_n(values.begin(), std::min(values.size(), v.size()), v.begin());
    std::lock_guard lock(m.mu);
    switch (dispid) {
        case kEventStart:
            m.dvNumbers[kDvStartDt] = static_cast<std::int16_t>(v[0]);
            m.ClearAlarms();  // the handler runs again: its alarms were reset at the machine
            m.EmitEvent(kCeStart);
            m.refreshDue = true;
            break;
        case kEventStop:
            m.dvNumbers[kDvStopDt] = static_cast<std::int16_t>(v[0]);
            m.EmitEvent(kCeStop);
            m.refreshDue = true;
            break;
        case kEventLotend:
            m.dvNumbers[kDvLotEndDt] = static_cast<std::int16_t>(v[0]);
            // The cast to 16 bits unsigned keeps large counts positive: a value that arrives as -1
            // is stored as 65535.
            m.dvNumbers[kDvLotEndCount] = static_cast<std::uint16_t>(v[1]);
            m.dvNumbers[kDvLotEndMax] = static_cast<std::uint16_t>(v[2]);
            m.EmitEvent(kCeLotEnd);
            m.refreshDue = true;
            break;
        case kEventAlarm: {
            // The alarm id packs the first value into the top byte, the second into the next and
            // the third into the low 16 bits: 2, 3, 5 gives 0x02030005. When all three parts are 0
            // there is no alarm to set.
            const std::uint32_t code = static_cast<std::uint32_t>(v[0] & 0xFF) << 24 |
                                       static_cast<std::uint32_t>(v[1] & 0xFF) << 16 |
                                       static_cast<std::uint32_t>(v[2] & 0xFFFF);
            if (code == 0) break;
            m.SetAlarm(code, AlarmState{true, static_cast<std::int8_t>(v[0]), v[1] & 0xFF, v[2] & 0xFFFF, v[3], v[4]});
            m.refreshDue = true;
            break;
        }
        case kEventTmpalm: {
            // Only the low byte picks the alarm, so 0x105 gives kTemperatureAlarmBase + 5, while
            // the data variable takes the low 16 bits of the value. A low byte of 0 raises neither
            // event nor alarm.
            const std::int32_t t = v[0] & 0xFF;
            if (t == 0) break;
            const std::uint64_t alid = kTemperatureAlarmBase + static_cast<std::uint64_t>(t);
            m.dvNumbers[kDvTemperatureAlarmDt] = static_cast<std::int16_t>(v[0]);
            m.dvAlarmId = alid;
            m.EmitEvent(kCeTemperatureAlarm);
            m.SetAlarm(alid, AlarmState{true, 0, 0, t, v[0], 0});
            break;
        }
        case kEventDisplay: {
            const auto pg = static_cast<std::int16_t>(v[1]);
            const auto fld = static_cast<std::int16_t>(v[2]);
            m.dvNumbers[kDvDisplayTyp] = static_cast<std::int16_t>(v[0]);
            m.dvNumbers[kDvDisplayPage] = pg;
            m.dvNumbers[kDvDisplayField] = fld;
            m.dvNumbers[kDvDisplaySw] = static_cast<std::int16_t>(v[3]);
            m.dvNumbers[kDvDisplayDt] = v[4];
            m.dvNumbers[kDvDisplayAdd] = v[5];
            m.EmitEvent(kCeDisplayChanged);
            const PanelRun* run = nullptr;
            std::uint32_t ordinal = 0;
            if (fld >= 0 && pg >= 0 && FindPanelConstant(PanelEcid(pg, fld), run, ordinal)) {
                // A remote set (typ 3) names the parameter: it changed. A field
                // report may show a parameter's word: read it again and tell
                // the host when it differs.
                if (static_cast<std::int16_t>(v[0]) == 3) {
                    m.rereadDue.insert({pg, fld});
                    // Reread looks for this mark and then reports the parameter even if its value
                    // turns out the same. A plain field report leaves no mark and is reported only
                    // on a difference.
                    m.rereadAlways.insert({pg, fld});
                } else {
                    m.rereadDue.insert({pg, fld});
                }
            }
            break;
        }
        case kEventDtmgr:
            if (v[0] == 0 && v[1] == 0 && v[2] == 322) {
                m.linkUp = true;
                m.dvNumbers[kDvIdentificationNumber] = v[3];
                // The handler's name and state may differ after the link returns, but reading them
                // takes control calls, so both are left to RunPending.
                m.identifyDue = true;
                m.refreshDue = true;
                m.EmitEvent(kCeHandlerLinkUp);
            } else if (v[0] == 4 && v[1] == 4 && v[2] == 4) {
                m.linkUp = false;
                m.dvNumbers[kDvLinkStatus] = v[0];
                m.EmitEvent(kCeHandlerLinkDown);
            } else {
                m.Trace("link note " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                        std::to_string(v[2]) + " " + std::to_string(v[3]));
            }
            break;
        case kEventFstop:
            m.abnormalEventDue = true;  // after the table is read (Refresh)
            m.refreshDue = true;
            break;
        case kEventPgset:
            // The old page must be saved before currentPage is overwritten.
            m.previousPage = m.currentPage;
            m.currentPage = static_cast<std::int16_t>(v[0]);
            m.dvNumbers[kDvPageNumber] = static_cast<std::int16_t>(v[0]);
            m.EmitEvent(kCePageChanged);
            break;
        case kEventSttdt:
            m.dvNumbers[kDvSttdtKind] = static_cast<std::int16_t>(v[0]);
            m.dvNumbers[kDvSttdtNum] = static_cast<std::int16_t>(v[1]);
            m.dvNumbers[kDvSttdtLotd] = v[2];
            m.dvNumbers[kDvSttdtAcmd] = v[3];
            m.EmitEvent(kCeStatisticsNotice);
            m.refreshDue = true;
            break;
        default:
            m.Trace("an event of the control this interface does not know: " + std::to_string(dispid));
            // Nothing was recorded that RunPending would have to act on, so there is no Wake.
            return;
    }
    m.Wake();
}

// ---------------------------------------------------------------------------
// 3. publishing
// ---------------------------------------------------------------------------
void Equipment::Impl::Identify() {
    std::string buf(kWorkRoom, '\0');
    std::string texts(64, ' ');
    const CallResult r = Call(port, 4, {Arg::Buf(buf), Arg::Text(texts), Arg::Long(port.Window())});
    std::lock_guard lock(mu);
    // The call can go through and still report a problem, so the value must be 0 as well.
    if (!r.ok() || r.value != 0) {
        Trace("the handler's identification could not be read (OnlineRequestCall " + std::to_string(r.value) + ")");
        return;
    }
    linkUp = true;
    std::string joined;
    // The answer is four slots of 16 characters, each ended by a NUL. Empty slots are skipped so
    // that no double blanks arise: "AB", "", "C1", "" gives "AB C1". The result is cut to 20
    // characters.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string t = UpToNul(texts, 16 * i);
        if (t.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += t;
    }
    mdln = joined.empty() ? "ORX" : joined.substr(0, 20);
}

// Reads the handler's whole state into locals first and publishes it in one go under the lock, so
// that nobody holding the lock sees half of a refresh.
void Equipment::Impl::Refresh() {
    std::array<std::uint32_t, 4> words{};
    for (std::int16_t k = 0; k < 4; ++k) {
        const CallResult r = Call(port, 6, {Arg::Short(k), Arg::Long(0), Arg::Short(0)});
        // A status word that could not be read is published as 0, whereas a page number that could
        // not be read keeps its last value (below).
        words[static_cast<std::size_t>(k)] = r.ok() ? static_cast<std::uint32_t>(r.value) : 0;
    }
    const CallResult cur = Call(port, 21, {Arg::Short(0)});
    const CallResult prev = Call(port, 21, {Arg::Short(1)});
    std::string exec, lot, device, handler;
    ReadPrmt(116, 0, &exec);
    ReadPrmt(116, 1, &lot);
    ReadPrmt(116, 2, &device);
    ReadPrmt(70, 1, &handler);
    std::string buf(16, '\0');
    std::array<std::int32_t, 193> table{};
    Call(port, 30, {Arg::Buf(buf), Arg::Longs(table), Arg::Long(port.Window())});
    // The table holds a count and then three numbers per entry, 1 + 3 * 64 = 193 in all. The clamp
    // keeps a count outside 0 to 64 from taking the copy below past its end; a count of 2 copies
    // table[1] to table[6].
    const int n = std::clamp(table[0], 0, 64);
    // Statistics set 1 as report 20 gives it (a local call: nothing is sent).
    std::string work(kWorkRoom, '\0');
    std::string name;
    std::vector<std::int32_t> data(1024, 0);
    std::array<std::int16_t, 1> type{};
    const CallResult rep = Call(port, 16, {Arg::Buf(work), Arg::Text(name), Arg::Longs(data), Arg::Shorts(type),
                                           Arg::Long(20), Arg::Long(0)});
    std::string report;
    if (rep.ok() && rep.value > 0) {
        // The report is text delivered in an array of 32-bit words, and the call's value is its
        // length in bytes. The length is capped at the array's 4096 bytes.
        const auto length = std::min<std::size_t>(static_cast<std::size_t>(rep.value), data.size() * 4);
        report.assign(reinterpret_cast<const char*>(data.data()), length);
    }
    std::lock_guard lock(mu);
    statusWords = words;
    if (cur.ok()) currentPage = static_cast<std::int16_t>(cur.value);
    if (prev.ok()) previousPage = static_cast<std::int16_t>(prev.value);
    ppExecName = exec;
    lotName = lot;
    deviceName = device;
    handlerName = handler;
    abnormal.assign(table.begin() + 1, table.begin() + 1 + 3 * n);
    if (!report.empty()) ParseStatistics(report, statG, statH, statV);
    // The event that kEventFstop asked for goes out only here, after abnormal and its count have
    // been filled.
    if (abnormalEventDue) {
        abnormalEventDue = false;
        dvNumbers[kDvAbnormalCount] = n;
        EmitEvent(kCeAbnormalDevices);
    }
}

// Reads every panel constant, one call each, and replaces the whole set under the lock at the end.
// Until then the previous values stay visible.
void Equipment::Impl::ReadConstants() {
    const PanelIndex& p = Panel();
    std::vector<std::int32_t> words(p.total, 0);
    std::vector<std::string> texts(p.total);
    for (std::size_t r = 0; r < p.runs.size(); ++r) {
        const PanelRun& run = kPanelConstants[r];
        for (int i = run.first; i <= run.last; ++i) {
            // A constant's ordinal is its run's base plus its place in the run: with base 10 and
            // first 3, index 5 lands at 12. Texts are read for runs of type 2 only and stay empty
            // for the rest, as in Reread.
            const std::uint32_t o = p.base[r] + static_cast<std::uint32_t>(i - run.first);
            words[o] = ReadPrmt(run.page, static_cast<std::int16_t>(i), run.type == 2 ? &texts[o] : nullptr);
        }
    }
    std::lock_guard lock(mu);
    ecWord = std::move(words);
    ecText = std::move(texts);
}

// Reads one panel constant again, stores it, and tells the host according to tell. Pages and
// indexes that are no panel constant are ignored.
void Equipment::Impl::Reread(std::int16_t page, std::int16_t index, Tell tell) {
    const PanelRun* run = nullptr;
    std::uint32_t ordinal = 0;
    if (page == 500 || !FindPanelConstant(PanelEcid(page, index), run, ordinal)) return;
    std::string text;
    const std::int32_t word = ReadPrmt(page, index, run->type == 2 ? &text : nullptr);
    std::lock_guard lock(mu);
    // A mark left by OnControlEvent overrides what the caller passed and is used up here.
    if (rereadAlways.erase({page, index}) != 0) tell = Tell::Always;
    // For a run that is not of type 2 both texts are empty, so the word alone decides.
    const bool changed = ecWord[ordinal] != word || ecText[ordinal] != text;
    ecWord[ordinal] = word;
    ecText[ordinal] = text;
    if (tell == Tell::Never || (tell == Tell::IfChanged && !changed)) return;
    dvChangedEcid = PanelEcid(page, index);
    EmitEvent(kCeOperatorEquipmentConstantChange);
}

// ---------------------------------------------------------------------------
// 4. queued messages
// ---------------------------------------------------------------------------
void Equipment::Impl::Process(QueuedWork& work) {
    if (work.msg.stream == 2 && work.msg.function == 15) {
        DoSetConstants(work);
    } else if (work.msg.stream == 2 && work.msg.function == 41) {
        DoCommand(work);
    } else if (work.msg.stream == 7 && work.msg.function == 5) {
        DoExport(work);
    }
}

// Sets the panel's constants one at a time and stops at the first refusal, then puts back those
// already set. The interface's own constants come last, and only if the panel took all of its
// share. The body is expected to hold pairs of an id and a value.
void Equipment::Impl::DoSetConstants(QueuedWork& work) {
    struct Done {
        std::int16_t page, index;
        std::string old;
    };
    std::vector<Done> done;
    std::uint8_t eac = 0;
    const std::int32_t window = port.Window();
    for (const Node& pair : work.body.items) {
        std::uint64_t ecid = 0;
        OneId(pair.items[0], ecid);
        const PanelRun* run = nullptr;
        std::uint32_t ordinal = 0;
        if (!FindPanelConstant(ecid, run, ordinal)) continue;  // one of the interface's own: below
        std::string text;
        if (PanelValueText(*run, pair.items[1], text) != 0) {
            eac = 3;
            break;
        }
        const auto page = run->page;
        // The last four decimal digits of the id's offset are the index: an offset of 1160002
        // gives 2.
        const auto index = static_cast<std::int16_t>((ecid - kPanelEcidBase) % 10'000);
        std::string old;
        // The old text has to be read before the set, as it is what the rollback writes back.
        ReadPrmt(page, index, &old);
        std::string buf(kWorkRoom, '\0');
        const CallResult r =
            Call(port, 17, {Arg::Buf(buf), Arg::Short(page), Arg::Short(index), Arg::Text(text), Arg::Long(window)});
        eac = EacOf(r);
        {
            std::lock_guard lock(mu);
            Trace("S2F15 " + std::to_string(page) + "." + std::to_string(index) + " := " + UpToNul(text) +
                  ": PrmtSetCall " + (r.ok() ? std::to_string(r.value) : std::string("failed")) + ", EAC " +
                  std::to_string(eac));
        }
        if (eac != 0) break;
        done.push_back({page, index, old});
        Reread(page, index, Tell::Never);  // the host's own change
    }
    if (eac != 0) {
        // Put back what this message set before the refusal.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            std::string buf(kWorkRoom, '\0');
            std::string text = it->old;
            Call(port, 17, {Arg::Buf(buf), Arg::Short(it->page), Arg::Short(it->index), Arg::Text(text),
                            Arg::Long(window)});
            Reread(it->page, it->index, Tell::Never);
        }
    }
    std::lock_guard lock(mu);
    if (eac == 0) {
        // The interface's own constants of the message (the panel's are set).
        std::vector<const Node*> pairs;
        for (const Node& pair : work.body.items) pairs.push_back(&pair);
        if (!SetOwnConstants(pairs)) eac = 2;
    }
    // Checked again because the host may have gone while the control was being called. The
    // constants stay set; only the reply is dropped.
    if (work.epoch != epoch) return;  // that host is gone
    Writer w;
    w.Binary(eac);
    Reply(work.msg, 16, w);
}

// Reads the command's parameters, makes the control call, and turns its result into the
// acknowledge, the model's state, the reply and the event, in that order. Parameters with other
// names are ignored, and a number that is not given stays 0.
void Equipment::Impl::DoCommand(QueuedWork& work) {
    const Node& b = work.body;
    const std::string name = secs2::AsText(b.items[0]);
    std::string lot, ppid;
    std::uint64_t number = 0, mask = 0;
    bool haveLot = false;
    for (const Node& p : b.items[1].items) {
        const std::string cp = secs2::AsText(p.items[0]);
        if (cp == "LOTID") {
            lot = secs2::AsText(p.items[1]);
            haveLot = true;
        } else if (cp == "NUMBER") {
            secs2::AsUnsigned(p.items[1], number);
        } else if (cp == "MASK") {
            secs2::AsUnsigned(p.items[1], mask);
        } else if (cp == "PPID") {
            ppid = secs2::AsText(p.items[1]);
        }
    }
    Rcmd rcmd = Rcmd::None;
    std::vector<std::uint8_t> body;
    {
        std::lock_guard lock(mu);
        for (const CommandDesc& c : kCommands) {
            if (c.name != nullptr && name == c.name) rcmd = c.rcmd;
        }
        // Without LOTID the current lot is meant. A LOTID that is given but empty stays empty,
        // which is why haveLot is tracked apart from the text.
        if (!haveLot) lot = lotName;
        if (rcmd == Rcmd::PPSelect) {
            const auto it = programs.find(ppid);
            // The program is copied so that the lock can be released before the control is called.
            if (it != programs.end()) body = it->second;
        }
    }
    const std::int32_t window = port.Window();
    std::string buf(kWorkRoom, '\0');
    CallResult r;
    switch (rcmd) {
        case Rcmd::Start: r = Call(port, 8, {Arg::Buf(buf), Arg::Short(1), Arg::Long(window)}); break;
        case Rcmd::Stop: r = Call(port, 9, {Arg::Buf(buf), Arg::Short(1), Arg::Long(window)}); break;
        case Rcmd::LotStart:
            r = Call(port, 10, {Arg::Buf(buf), Arg::Text(lot), Arg::Long(static_cast<std::int32_t>(number)),
                                Arg::Long(window)});
            break;
        case Rcmd::LotCancel: r = Call(port, 11, {Arg::Buf(buf), Arg::Text(lot), Arg::Long(window)}); break;
        case Rcmd::LotEnd: r = Call(port, 12, {Arg::Buf(buf), Arg::Text(lot), Arg::Long(window)}); break;
        case Rcmd::Retest: r = Call(port, 14, {Arg::Buf(buf), Arg::Long(window)}); break;
        case Rcmd::AlarmReset: r = Call(port, 29, {Arg::Buf(buf), Arg::Long(window)}); break;
        case Rcmd::PanelMask:
            r = Call(port, 13, {Arg::Buf(buf), Arg::Short(static_cast<std::int16_t>(mask)), Arg::Long(window)});
            break;
        case Rcmd::PPSelect:
            // SelectProgram makes several calls and returns a plain number. Wrapping it as a call
            // that went through lets the acknowledge below treat all commands alike. A program
            // that is not stored, or is empty, counts as refused.
            r.status = CallStatus::Ok;
            r.value = body.empty() ? 1 : SelectProgram(ppid, body);
            break;
        case Rcmd::None: break;
    }
    const std::uint8_t hcack = r.ok() && r.value == 0 ? 0 : 2;
    // Done before the lock is taken, since it calls the control and takes the lock itself.
    if (rcmd == Rcmd::PPSelect && hcack == 0) ReadConstants();  // the import changed the panel
    std::lock_guard lock(mu);
    Trace("S2F41 " + name + ": " + (r.ok() ? "the control gave " + std::to_string(r.value) : std::string("call failed")) +
          ", HCACK " + std::to_string(hcack));
    if (hcack == 0 && rcmd == Rcmd::AlarmReset) ClearAlarms();
    if (hcack == 0 && rcmd == Rcmd::PPSelect) {
        ppExecName = ppid;
        dvPPChangeName = ppid;
    }
    // The state above is updated even if the host has gone, because the handler did carry out the
    // command; only the reply depends on the host.
    if (work.epoch == epoch) {
        Writer w;
        w.List(2);
        w.Binary(hcack);
        w.List(0);
        Reply(work.msg, 42, w);
    }
    // Comes after the reply, so the host gets the answer to its command before the event that
    // follows from it.
    if (hcack == 0 && rcmd == Rcmd::PPSelect) EmitEvent(kCeProcessProgramSelected);
}

void Equipment::Impl::DoExport(QueuedWork& work) {
    const std::string ppid = secs2::AsText(work.body);
    std::vector<std::uint8_t> body;
    const bool ok = ExportProgram(body);
    std::lock_guard lock(mu);
    if (work.epoch != epoch) return;
    Writer w;
    // An empty list tells the host that it gets no program, either because the export failed or
    // because the body exceeds the configured size.
    if (!ok || body.size() > config.maxProcessProgramBytes) {
        w.List(0);
    } else {
        w.List(2);
        w.Ascii(ppid);
        w.Binary(body);
    }
    Reply(work.msg, 6, w);
}

// Builds a program body from the control's parameter records: first asks for the size, then
// fetches three groups and joins their records behind one common count. On failure it returns
// false and leaves body untouched.
bool Equipment::Impl::ExportProgram(std::vector<std::uint8_t>& body) {
    std::string buf(kWorkRoom, '\0');
    std::string name;
    std::array<std::int16_t, 1> type{};
    std::array<std::int32_t, 1> size{};
    const CallResult q = Call(port, 16, {Arg::Buf(buf), Arg::Text(name), Arg::Longs(size), Arg::Shorts(type),
                                         Arg::Long(0), Arg::Long(0)});
    if (!q.ok() || size[0] <= 0) return false;
    std::vector<std::int32_t> records;
    std::uint32_t count = 0;
    for (const std::int32_t group : {11, 12, 13}) {
        // The size is in bytes and the array in words, with two words to spare: a size of 40 gives
        // 12 words.
        std::vector<std::int32_t> data(static_cast<std::size_t>(size[0]) / 4 + 2, 0);
        const CallResult r = Call(port, 16, {Arg::Buf(buf), Arg::Text(name), Arg::Longs(data), Arg::Shorts(type),
                                             Arg::Long(group), Arg::Long(0)});
        if (!r.ok()) return false;
        const auto n = static_cast<std::uint32_t>(std::max(data[0], 0));
        std::size_t at = 1;
        for (std::uint32_t k = 0; k < n && at + 2 < data.size(); ++k) {
            // A record is two leading words and then its value: four words when the low half of
            // the second word is 16, otherwise one. Records are thus 6 or 3 words long, and the
            // next one can be found only by walking through them in order.
            const std::size_t length = 2 + ((static_cast<std::uint32_t>(data[at + 1]) & 0xFFFF) == 16 ? 4 : 1);
            // A record that would run past the array fails the whole export, so no cut-off record
            // gets into a body.
            if (at + length > data.size()) return false;
            records.insert(records.end(), data.begin() + static_cast<long>(at),
                           data.begin() + static_cast<long>(at + length));
            at += length;
            ++count;
        }
    }
    body.clear();
    // Writes the high byte first, so the body does not depend on the machine's byte order:
    // 0x01020304 becomes 01 02 03 04. One record of three words makes a body of 16 bytes, count
    // included.
    auto put = [&body](std::uint32_t w) {
        for (int s = 24; s >= 0; s -= 8) body.push_back(static_cast<std::uint8_t>(w >> s));
    };
    put(count);
    for (const std::int32_t w : records) put(static_cast<std::uint32_t>(w));
    return true;
}

// Loads a stored program in two calls: the first hands the words to the control, the second passes
// the window and gives the result. Returns 0 only when that second call gave 0; a body that cannot
// be decoded or a call that fails gives 1.
int Equipment::Impl::SelectProgram(const std::string& ppid, const std::vector<std::uint8_t>& body) {
    std::vector<std::int32_t> words;
    int fault = 0;
    if (!ProgramWords(body, words, fault)) return 1;
    std::string buf(kWorkRoom, '\0');
    std::string name = ppid;
    std::array<std::int16_t, 1> type{};
    const CallResult imported = Call(port, 16, {Arg::Buf(buf), Arg::Text(name), Arg::Longs(words),
                                                Arg::Shorts(type), Arg::Long(1), Arg::Long(0)});
    if (!imported.ok()) return 1;
    // The control can write into a text argument, so the name is set again before the second call.
    name = ppid;
    std::array<std::int32_t, 1> none{};
    const CallResult sent = Call(port, 16, {Arg::Buf(buf), Arg::Text(name), Arg::Longs(none), Arg::Shorts(type),
                                            Arg::Long(0), Arg::Long(port.Window())});
    return sent.ok() ? sent.value : 1;
}

}  // namespace gem
