// impl.h: the equipment model's state and the pieces its files share.
//
// Every member below `mu` is guarded by it; the host thread holds it only
// between control calls, never across one. `queue` carries what needs the
// handler from the HSMS thread to the host thread, in arrival order.
#pragma once

#include "gem/equipment.h"
#include "gem/model/catalogue.h"
#include "gem/secs2/secs2.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace gem {

using secs2::Format;
using secs2::Node;
using secs2::Writer;

// ---------------------------------------------------------------------------
// Item readers and table lookups the model's files share
// ---------------------------------------------------------------------------
inline bool OneId(const Node& n, std::uint64_t& id) {
    return n.IsInteger() && n.Count() == 1 && secs2::AsUnsigned(n, id);
}

// A list of ids (L,n of single integers), or an integer array (U4[n]).
inline bool IdList(const Node& n, std::vector<std::uint64_t>& ids) {
    ids.clear();
    if (n.IsList()) {
        for (const Node& item : n.items) {
            std::uint64_t id = 0;
            if (!OneId(item, id)) return false;
            ids.push_back(id);
        }
        return true;
    }
    if (!n.IsInteger()) return false;
    for (std::size_t i = 0; i < n.Count(); ++i) {
        std::uint64_t id = 0;
        if (!secs2::AsUnsigned(n, id, i)) return false;
        ids.push_back(id);
    }
    return true;
}

// An id as U4, or U8 when it needs more (a temperature alarm's ALID).
inline void PutId(Writer& w, std::uint64_t id) {
    if (id > 0xFFFF'FFFFull) {
        w.Unsigned(Format::U8, id);
    } else {
        w.Unsigned(Format::U4, id);
    }
}

// The entry of `table` (ending with its unnamed marker) with this id.
template <class Desc, std::size_t N>
const Desc* FindById(const Desc (&table)[N], std::uint64_t id) {
    for (const Desc& d : table) {
        if (d.name == nullptr) break;
        if (d.id == id) return &d;
    }
    return nullptr;
}
// Every id of `table`, in its order (what an empty id list asks for).
template <class Desc, std::size_t N>
std::vector<std::uint64_t> AllIds(const Desc (&table)[N]) {
    std::vector<std::uint64_t> ids;
    for (const Desc& d : table) {
        if (d.name == nullptr) break;
        ids.push_back(d.id);
    }
    return ids;
}
inline const model::VariableDesc* FindSv(std::uint64_t id) { return FindById(model::kStatusVariables, id); }
inline const model::VariableDesc* FindDv(std::uint64_t id) { return FindById(model::kDataVariables, id); }
inline const model::ConstantDesc* FindOwnConstant(std::uint64_t id) { return FindById(model::kOwnConstants, id); }
inline const model::EventDescGem* FindEvent(std::uint64_t id) { return FindById(model::kEvents, id); }

inline constexpr std::size_t kQueueMax = 64;           // messages waiting for the host thread
inline constexpr std::size_t kPendingMax = 4096;       // our primaries awaiting a reply
inline constexpr std::size_t kKnownAlarmsMax = 1024;   // alarms remembered (S5F5)
inline constexpr std::size_t kDisabledAlarmsMax = 4096;
inline constexpr std::size_t kLinksPerEventMax = 64;
inline constexpr std::int64_t kRefreshMs = 1000;       // the published variables are read again
inline constexpr std::size_t kPrmtTextRoom = 64;       // a parameter's value text and its NUL
inline constexpr std::size_t kWorkRoom = 1024;         // a request's work area
inline constexpr std::uint64_t kDataIdBlock = 1024;    // DATAIDs stored as taken at a time

// The panel's parameters, ordered by (page, index): run i covers ordinals
// base[i] .. base[i] + (last - first).
struct PanelIndex {
    std::vector<std::uint32_t> runs;  // indexes into kPanelConstants, by (page, first)
    std::vector<std::uint32_t> base;  // ordinal of each run's first parameter (by run index)
    std::uint32_t total = 0;
};
const PanelIndex& Panel();
// The run and ordinal of ECID `ecid`; false when it names no panel parameter.
bool FindPanelConstant(std::uint64_t ecid, const model::PanelRun*& run, std::uint32_t& ordinal);

// A parameter value as GEM carries it, and back.
void PutPanelValue(Writer& w, const model::PanelRun& run, std::int32_t word, const std::string& text);
// The text PrmtSetCall takes for `node`, checked against the run's type and
// limits: 0 good, 3 out of range or the wrong format.
int PanelValueText(const model::PanelRun& run, const Node& node, std::string& text);

// Clock texts (TimeFormat 0: YYMMDDhhmmss, 1: YYYYMMDDhhmmsscc).
std::string ClockText(std::int64_t localUs, int format);
bool ParseClock(const std::string& text, std::int64_t& localUs);

// A process program's body: n, then n records of the local export (page <<
// 16 | index, type << 16 | value bytes, the value words), every word
// big-endian. Gives the words in host order; false (fault: 2 not whole
// records, 1 a record of no exported parameter) otherwise.
bool ProgramWords(const std::vector<std::uint8_t>& body, std::vector<std::int32_t>& words, int& fault);

// The interface's own constants: the row of an ECID (nullptr: none), its
// value as GEM carries it, and the number a host's value gives (false: not
// of the constant's form or outside its limits).
const model::ConstantDesc* OwnConstant(std::uint64_t ecid);
void PutOwnValue(Writer& w, const model::ConstantDesc& c, std::uint64_t value);
bool OwnValueOf(const model::ConstantDesc& c, const Node& node, std::int64_t& value);

// The alarm text of an ALID.
std::string AlarmText(std::uint64_t alid);

struct SpoolFunctionDesc {
    std::uint8_t stream, function;  // 0 in the marker
};

struct QueuedWork {
    Message msg;
    Node body;
    std::uint64_t epoch = 0;  // the selection it came in
};

enum class PendingKind : std::uint8_t { EstablishComm, AreYouThere, Spooled, Other };

struct AlarmState {
    bool set = false;
    std::int32_t kind = 0, unit = 0, number = 0, dt = 0, add = 0;
};

struct Equipment::Impl {
    Impl(ControlPort& p, Config cfg, Hooks h, const Clock& c, state::Store* s);

    ControlPort& port;  // host thread only
    const Config config;
    const Hooks hooks;
    const Clock& clock;
    state::MemoryStore memoryStore;  // when no store was given
    state::Store& store;             // under mu

    mutable std::mutex mu;
    Session* session = nullptr;

    // Communication and control states.
    bool selected = false;
    std::uint64_t epoch = 0;  // counts selections
    CommState comm = CommState::Disabled;
    std::int64_t commRetryAt = -1;  // steady ms; WaitDelay: when S1F13 goes out again
    ControlState control = ControlState::EquipmentOffline;
    ControlState previous = ControlState::EquipmentOffline;
    bool remoteSwitch = true;
    std::map<std::uint32_t, PendingKind> pending;  // system bytes of our primaries
    std::map<std::uint32_t, std::int64_t>
        inFlight;  // system bytes -> the store's seq of a spoolable one

    // What the host thread last published.
    bool linkUp = false;
    std::string mdln = "ORX";
    std::array<std::uint32_t, 4> statusWords{};
    std::int16_t currentPage = 0, previousPage = 0;
    std::string ppExecName, lotName, deviceName, handlerName;
    std::vector<std::int32_t> abnormal;  // triples
    std::array<std::int32_t, 3> statG{}, statH{};
    std::array<std::int32_t, 18> statV{};
    std::vector<std::int32_t> ecWord;     // by panel ordinal
    std::vector<std::string> ecText;      // by panel ordinal (type 2 only)
    std::uint32_t ecTimeout = 10;
    std::uint32_t timeFormat = 1;
    std::int64_t clockOffsetUs = 0;

    // Data variables.
    std::map<std::uint32_t, std::int64_t> dvNumbers;
    std::string dvAlarmText, dvOperatorCommand, dvPPChangeName;
    std::uint64_t dvAlarmId = 0;
    std::uint32_t dvChangedEcid = 0;

    // Reports and events.
    std::uint64_t dataId = 0;          // the last DATAID given (sent as U4: its low 32 bits)
    std::uint64_t dataIdReserved = 0;  // DATAIDs up to this one are stored as taken
    bool dataIdFailSaid = false;
    std::map<std::uint64_t, std::vector<std::uint64_t>> reports;  // RPTID -> VIDs
    std::map<std::uint32_t, std::vector<std::uint64_t>> links;    // CEID -> RPTIDs
    std::set<std::uint32_t> disabledEvents;

    // Alarms.
    std::map<std::uint64_t, AlarmState> alarms;  // known alarms
    std::set<std::uint64_t> disabledAlarms;

    // Process programs.
    std::map<std::string, std::vector<std::uint8_t>> programs;

    // Spooling.
    bool enableSpooling = true;
    std::uint32_t maxSpoolTransmit = 0;
    bool overWriteSpool = false;
    std::set<state::SpoolFunction> spoolFunctions{{5, 0}, {6, 0}};
    bool spoolActive = false;
    std::uint64_t spoolTotal = 0;
    std::int64_t spoolStartUs = 0;  // local wall time (with the clock offset)
    bool spoolFullSaid = false;
    bool unloading = false;          // S6F23 transmit in progress
    std::uint64_t unloadLeft = 0;    // messages this transmit may still send
    std::int64_t unloadSeq = -1;     // the spooled message awaiting its reply
    std::uint32_t unloadSystem = 0;

    // Terminal.
    int lastTid = 0;
    std::vector<std::pair<int, std::string>> terminalLines;  // for Hooks::terminal, after the lock

    // Work for the host thread.
    std::deque<QueuedWork> queue;
    bool identifyDue = false;
    bool refreshDue = false;
    bool abnormalEventDue = false;
    std::set<std::pair<std::int16_t, std::int16_t>> rereadDue;     // constants to read again
    std::set<std::pair<std::int16_t, std::int16_t>> rereadAlways;  // ... and name to the host
    bool running = false;      // host thread: RunPending is running
    std::int64_t nextRefresh = 0;

    // ---- helpers (mu held) -------------------------------------------------
    void Trace(const std::string& line) const;
    std::uint32_t Send(Message m);
    void Reply(const Message& primary, std::uint8_t function, const Writer& w);
    void Abort(const Message& primary);
    void SendS9(std::uint8_t function, const Message& offending);
    void Wake() const;
    bool Online() const {
        return control == ControlState::OnlineLocal || control == ControlState::OnlineRemote;
    }
    bool CanReport() const { return comm == CommState::Communicating && Online() && selected; }
    void SendEstablish();
    void SetComm(CommState state);
    void SetControl(ControlState state);
    void EnterOnline();

    bool PutVariable(Writer& w, std::uint64_t vid) const;
    bool VariableExists(std::uint64_t vid) const;
    void PutConstant(Writer& w, std::uint64_t ecid) const;
    bool ConstantExists(std::uint64_t ecid) const;
    void PutReports(Writer& w, std::uint32_t ceid) const;
    void EmitEvent(std::uint32_t ceid);
    void EmitAlarm(std::uint64_t alid, bool set);
    void SetAlarm(std::uint64_t alid, const AlarmState& values);
    void ClearAlarms();
    void PutAlid(Writer& w, std::uint64_t alid) const;
    // A primary of ours sent as `system` now waits for its reply (the oldest
    // waiting one is forgotten when kPendingMax wait).
    void Await(std::uint32_t system, PendingKind kind);
    // A primary of ours: sent, spooled while the host is away, or dropped.
    void SendPrimary(Message msg);
    // The next DATAID (S6F11, S6F16), never one given before, a restart included.
    std::uint32_t NextDataId();
    // Communication was lost (or the process ended while it was up): the
    // spool is activated and the primaries in flight are spooled first.
    void CommunicationLost();
    void DeactivateSpool();
    void Spool(Message msg);
    void SendNextSpooled();
    bool Spools(std::uint8_t stream, std::uint8_t function) const;
    std::vector<std::pair<std::string, std::int64_t>> SpoolSettings() const;
    // The interface's own constants of `pairs` (L,2 { ECID, ECV }), stored and
    // set; false (nothing set) when the store refused them.
    bool SetOwnConstants(const std::vector<const Node*>& pairs);
    void SetOwn(std::uint32_t ecid, std::int64_t value);  // checked already
    void LoadState();

    // ---- messages (mu held; HSMS thread) -----------------------------------
    void OnPrimary(const Message& m);
    void OnReplyMessage(const Message& m);
    void S1F1(const Message& m, const Node& b);
    void S1F3(const Message& m, const Node& b);
    void S1F11(const Message& m, const Node& b);
    void S1F13(const Message& m, const Node& b);
    void S1F15(const Message& m, const Node& b);
    void S1F17(const Message& m, const Node& b);
    void S1F23(const Message& m, const Node& b);
    void S2F13(const Message& m, const Node& b);
    void S2F15(const Message& m, const Node& b);
    void S2F17(const Message& m, const Node& b);
    void S2F29(const Message& m, const Node& b);
    void S2F31(const Message& m, const Node& b);
    void S2F33(const Message& m, const Node& b);
    void S2F35(const Message& m, const Node& b);
    void S2F37(const Message& m, const Node& b);
    void S2F41(const Message& m, const Node& b);
    void S5F3(const Message& m, const Node& b);
    void S5F5(const Message& m, const Node& b);
    void S5F7(const Message& m, const Node& b);
    void S6F15(const Message& m, const Node& b);
    void S6F19(const Message& m, const Node& b);
    void S7F1(const Message& m, const Node& b);
    void S7F3(const Message& m, const Node& b);
    void S7F5(const Message& m, const Node& b);
    void S7F17(const Message& m, const Node& b);
    void S7F19(const Message& m, const Node& b);
    void S10F3(const Message& m, const Node& b);
    void S10F5(const Message& m, const Node& b);
    void S2F43(const Message& m, const Node& b);
    void S6F23(const Message& m, const Node& b);
    bool Queue(const Message& m, const Node& b);

    // ---- host thread (mu not held) -----------------------------------------
    void Process(QueuedWork& work);
    void DoSetConstants(QueuedWork& work);
    void DoCommand(QueuedWork& work);
    void DoExport(QueuedWork& work);
    void Identify();
    void Refresh();
    void ReadConstants();
    // Reads a constant again and tells the host (OperatorEquipmentConstantChange).
    enum class Tell : std::uint8_t { Never, IfChanged, Always };
    void Reread(std::int16_t page, std::int16_t index, Tell tell);
    std::int32_t ReadPrmt(std::int16_t page, std::int16_t index, std::string* text);
    bool ExportProgram(std::vector<std::uint8_t>& body);
    int SelectProgram(const std::string& ppid, const std::vector<std::uint8_t>& body);
};

}  // namespace gem
