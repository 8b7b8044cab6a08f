// catalogue.h: what the equipment model offers a GEM host, as data: the
// status variables, data variables, equipment constants of its own, the
// panel's parameters as constants, collection events, alarm ranges, remote
// commands and the compliance table of docs/gem.md. Every table ends with
// an entry without a name (the marker). docs/gem.md is written from these
// tables by gem-docs (gem/model/docs_main.cpp) and a test keeps it equal.
//
// Identifier ranges:
//   SVID     1 ..    99   status variables
//   DVID  1001 ..  1099   data variables (the values an event brings)
//   ECID     1 ..    99   the interface's own constants
//   ECID  10000000 + page * 10000 + index   a panel parameter (page.index)
//   CEID  3001 ..  3099   collection events
//   ALID  1 .. 0xFFFFFFFF (U4) the handler's alarm code: kind << 24 | unit << 16 | number
//   ALID  0x100000000 + t (U8) a temperature alarm of the handler with code t (1..255)
#pragma once

#include <cstdint>

namespace gem::model {

// How a variable's value is coded (the SECS-II form a host receives).
enum class Coding : std::uint8_t {
    Ascii,       // A
    U1,
    U2,
    U4,
    I2,
    I4,
    Boolean,
    IdList,      // L,n of U4 (or U8 for temperature alarms)
    I4Array,     // I4[n]
    ListOfI4x3,  // L,n of I4[3]
    Value,       // as the constant it names (A, I4 or F8)
};

const char* CodingName(Coding coding);

struct VariableDesc {
    std::uint32_t id;
    const char* name;   // nullptr in the marker
    const char* units;
    Coding coding;
    const char* notes;
};

// ---------------------------------------------------------------------------
// Status variables (S1F3, S1F11; usable in reports)
// ---------------------------------------------------------------------------
enum Svid : std::uint32_t {
    kSvClock = 1,
    kSvControlState = 2,
    kSvPreviousControlState = 3,
    kSvEventsEnabled = 4,
    kSvAlarmsEnabled = 5,
    kSvAlarmsSet = 6,
    kSvPPExecName = 7,
    kSvHandlerLink = 8,
    kSvStatusWord0 = 9,
    kSvStatusWord1 = 10,
    kSvStatusWord2 = 11,
    kSvStatusWord3 = 12,
    kSvCurrentPage = 13,
    kSvPreviousPage = 14,
    kSvLotName = 15,
    kSvDeviceName = 16,
    kSvHandlerName = 17,
    kSvAbnormalDevices = 18,
    kSvStatisticsG = 19,
    kSvStatisticsH = 20,
    kSvStatisticsV = 21,
    kSvCommunicationState = 22,
    kSvMdln = 23,
    kSvSoftrev = 24,
    kSvSpoolCountActual = 25,
    kSvSpoolCountTotal = 26,
    kSvSpoolStartTime = 27,
};

// clang-format off
inline constexpr VariableDesc kStatusVariables[] = {
    {kSvClock, "Clock", "", Coding::Ascii, "the interface's clock (system time plus the offset S2F31 set), in TimeFormat"},
    {kSvControlState, "ControlState", "", Coding::U1, "1 equipment offline, 2 attempt online, 3 host offline, 4 online local, 5 online remote"},
    {kSvPreviousControlState, "PreviousControlState", "", Coding::U1, "the control state before the last change"},
    {kSvEventsEnabled, "EventsEnabled", "", Coding::IdList, "the CEIDs whose reports are enabled"},
    {kSvAlarmsEnabled, "AlarmsEnabled", "", Coding::IdList, "the known ALIDs that are enabled"},
    {kSvAlarmsSet, "AlarmsSet", "", Coding::IdList, "the ALIDs set now"},
    {kSvPPExecName, "PPExecName", "", Coding::Ascii, "text slot 0: the parameter set the handler last accepted (parameter 116.0)"},
    {kSvHandlerLink, "HandlerLink", "", Coding::U1, "1 the handler has announced itself (up), 0 down"},
    {kSvStatusWord0, "StatusWord0", "", Coding::U4, "the handler's status word 0 (StatusReadCall)"},
    {kSvStatusWord1, "StatusWord1", "", Coding::U4, "status word 1"},
    {kSvStatusWord2, "StatusWord2", "", Coding::U4, "status word 2"},
    {kSvStatusWord3, "StatusWord3", "", Coding::U4, "status word 3"},
    {kSvCurrentPage, "CurrentPage", "", Coding::I2, "the panel's current page (PageGetCall 0)"},
    {kSvPreviousPage, "PreviousPage", "", Coding::I2, "the panel's previous page (PageGetCall 1)"},
    {kSvLotName, "LotName", "", Coding::Ascii, "text slot 5 (parameter 116.1)"},
    {kSvDeviceName, "DeviceName", "", Coding::Ascii, "text slot 6 (parameter 116.2)"},
    {kSvHandlerName, "HandlerName", "", Coding::Ascii, "text slot 7 (parameter 70.1)"},
    {kSvAbnormalDevices, "AbnormalDevices", "", Coding::ListOfI4x3, "what AbnormalDutCall gives: one I4[3] a device"},
    {kSvStatisticsG, "StatisticsG", "devices", Coding::I4Array, "G[0..2] of statistics set 1 as the last statistics request left it"},
    {kSvStatisticsH, "StatisticsH", "devices", Coding::I4Array, "H[0], H[1], H[3] of statistics set 1"},
    {kSvStatisticsV, "StatisticsV", "devices", Coding::I4Array, "V[0..17] of statistics set 1"},
    {kSvCommunicationState, "CommunicationState", "", Coding::U1, "0 disabled, 1 wait CRA, 2 wait delay, 3 communicating"},
    {kSvMdln, "MDLN", "", Coding::Ascii, "the handler's identification texts 1 to 4, blank-separated (at most 20 characters)"},
    {kSvSoftrev, "SOFTREV", "", Coding::Ascii, "the ORX version"},
    {kSvSpoolCountActual, "SpoolCountActual", "messages", Coding::U4, "the messages in the spool now"},
    {kSvSpoolCountTotal, "SpoolCountTotal", "messages", Coding::U4, "the messages put into the spool since it was activated (an overwritten one counts; one refused by a full spool does not)"},
    {kSvSpoolStartTime, "SpoolStartTime", "", Coding::Ascii, "when the spool was activated, in TimeFormat (empty while it is not)"},
    {0, nullptr, nullptr, Coding::U1, nullptr},
};
// clang-format on

// ---------------------------------------------------------------------------
// Data variables (the values of the last event that brought them)
// ---------------------------------------------------------------------------
enum Dvid : std::uint32_t {
    kDvStartDt = 1001,
    kDvStopDt = 1002,
    kDvLotEndDt = 1003,
    kDvLotEndCount = 1004,
    kDvLotEndMax = 1005,
    kDvAlarmId = 1006,
    kDvAlarmKind = 1007,
    kDvAlarmUnit = 1008,
    kDvAlarmNumber = 1009,
    kDvAlarmDt = 1010,
    kDvAlarmAdd = 1011,
    kDvAlarmText = 1012,
    kDvTemperatureAlarmDt = 1013,
    kDvDisplayTyp = 1014,
    kDvDisplayPage = 1015,
    kDvDisplayField = 1016,
    kDvDisplaySw = 1017,
    kDvDisplayDt = 1018,
    kDvDisplayAdd = 1019,
    kDvAbnormalCount = 1020,
    kDvPageNumber = 1021,
    kDvSttdtKind = 1022,
    kDvSttdtNum = 1023,
    kDvSttdtLotd = 1024,
    kDvSttdtAcmd = 1025,
    kDvIdentificationNumber = 1026,
    kDvLinkStatus = 1027,
    kDvOperatorCommand = 1028,
    kDvChangedEcid = 1029,
    kDvChangedEcValue = 1030,
    kDvPPChangeName = 1031,
    kDvPPChangeStatus = 1032,
    kDvTerminalId = 1033,
};

// clang-format off
inline constexpr VariableDesc kDataVariables[] = {
    {kDvStartDt, "StartDt", "", Coding::I2, "Start: dt"},
    {kDvStopDt, "StopDt", "", Coding::I2, "Stop: dt"},
    {kDvLotEndDt, "LotEndDt", "", Coding::I2, "Lotend: dt"},
    {kDvLotEndCount, "LotEndCount", "devices", Coding::I4, "Lotend: cnt"},
    {kDvLotEndMax, "LotEndMax", "devices", Coding::I4, "Lotend: max"},
    {kDvAlarmId, "AlarmID", "", Coding::U4, "the ALID of the last alarm set or cleared"},
    {kDvAlarmKind, "AlarmKind", "", Coding::I2, "Alarm: kind (signed byte)"},
    {kDvAlarmUnit, "AlarmUnit", "", Coding::I2, "Alarm: unit"},
    {kDvAlarmNumber, "AlarmNumber", "", Coding::I4, "Alarm: num"},
    {kDvAlarmDt, "AlarmDt", "", Coding::I4, "Alarm: dt"},
    {kDvAlarmAdd, "AlarmAdd", "", Coding::I4, "Alarm: add"},
    {kDvAlarmText, "AlarmText", "", Coding::Ascii, "the ALTX of the last alarm set or cleared"},
    {kDvTemperatureAlarmDt, "TemperatureAlarmDt", "", Coding::I2, "Tmpalm: dt"},
    {kDvDisplayTyp, "DisplayTyp", "", Coding::I2, "Display: typ"},
    {kDvDisplayPage, "DisplayPage", "", Coding::I2, "Display: pg"},
    {kDvDisplayField, "DisplayField", "", Coding::I2, "Display: fld"},
    {kDvDisplaySw, "DisplaySw", "", Coding::I2, "Display: sw"},
    {kDvDisplayDt, "DisplayDt", "", Coding::I4, "Display: dt"},
    {kDvDisplayAdd, "DisplayAdd", "", Coding::I4, "Display: add"},
    {kDvAbnormalCount, "AbnormalCount", "devices", Coding::I4, "the number of abnormal devices the handler reported (Fstop)"},
    {kDvPageNumber, "PageNumber", "", Coding::I2, "Pgset: pg"},
    {kDvSttdtKind, "SttdtKind", "", Coding::I2, "Sttdt: kind"},
    {kDvSttdtNum, "SttdtNum", "", Coding::I2, "Sttdt: num"},
    {kDvSttdtLotd, "SttdtLotd", "", Coding::I4, "Sttdt: lotd"},
    {kDvSttdtAcmd, "SttdtAcmd", "", Coding::I4, "Sttdt: acmd"},
    {kDvIdentificationNumber, "IdentificationNumber", "", Coding::I4, "the handler's announcement: the number of its identification text 1"},
    {kDvLinkStatus, "LinkStatus", "", Coding::I4, "the link status that took the handler away (4: board gone)"},
    {kDvOperatorCommand, "OperatorCommand", "", Coding::Ascii, "the operator's command"},
    {kDvChangedEcid, "ChangedECID", "", Coding::U4, "the constant the operator or the handler changed"},
    {kDvChangedEcValue, "ChangedECValue", "", Coding::Value, "its value after the change"},
    {kDvPPChangeName, "PPChangeName", "", Coding::Ascii, "the process program created, changed, deleted or selected"},
    {kDvPPChangeStatus, "PPChangeStatus", "", Coding::U1, "1 created, 2 changed, 3 deleted"},
    {kDvTerminalId, "TerminalID", "", Coding::U1, "the terminal of the message the operator recognised"},
    {0, nullptr, nullptr, Coding::U1, nullptr},
};
// clang-format on

// ---------------------------------------------------------------------------
// Equipment constants of the interface itself
// ---------------------------------------------------------------------------
enum Ecid : std::uint32_t {
    kEcEstablishCommunicationsTimeout = 1,
    kEcTimeFormat = 2,
    kEcEnableSpooling = 3,
    kEcMaxSpoolTransmit = 4,
    kEcOverWriteSpool = 5,
};

struct ConstantDesc {
    std::uint32_t id;
    const char* name;  // nullptr in the marker
    Coding coding;     // U1, U2, U4 or Boolean (a set takes any integer, or a boolean for Boolean)
    const char* units;
    std::int32_t min, max, def;
    const char* notes;
};

inline constexpr ConstantDesc kOwnConstants[] = {
    {kEcEstablishCommunicationsTimeout, "EstablishCommunicationsTimeout", Coding::U2, "s", 1, 120, 10,
     "seconds between two S1F13 while not communicating (U2)"},
    {kEcTimeFormat, "TimeFormat", Coding::U1, "", 0, 1, 1, "0: A[12] YYMMDDhhmmss, 1: A[16] YYYYMMDDhhmmsscc (U1)"},
    {kEcEnableSpooling, "EnableSpooling", Coding::Boolean, "", 0, 1, 1,
     "the spool is activated when communication is lost (BOOLEAN; false: nothing more is spooled)"},
    {kEcMaxSpoolTransmit, "MaxSpoolTransmit", Coding::U4, "messages", 0, 0x7FFFFFFF, 0,
     "the most spooled messages one S6F23 transmit sends; 0: all (U4)"},
    {kEcOverWriteSpool, "OverWriteSpool", Coding::Boolean, "", 0, 1, 0,
     "a full spool drops its oldest message for a new one (true) or refuses the new one (false) (BOOLEAN)"},
    {0, nullptr, Coding::U1, nullptr, 0, 0, 0, nullptr},
};

// The panel's parameters (tools/gem-constants writes panel_constants.inc).
struct PanelRun {
    std::int16_t page;
    std::int16_t first, last;  // indexes
    std::int8_t type;          // PrmtType 2..12 (0 in the marker)
    std::int8_t group;         // PageGroup 11, 12, 13 or 17
    std::int8_t level;         // the level word at load
    std::int32_t min, max;     // at load; texts: lengths; fixed point: scaled
    std::int32_t value;        // at load (scaled)
    const char* text;          // type 2: at load
};

inline constexpr PanelRun kPanelConstants[] = {
#include "gem/model/panel_constants.inc"
    {0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
};

inline constexpr std::uint32_t kPanelEcidBase = 10'000'000;
constexpr std::uint32_t PanelEcid(int page, int index) {
    return kPanelEcidBase + static_cast<std::uint32_t>(page) * 10'000 + static_cast<std::uint32_t>(index);
}

// Decimals of a fixed-point type (6, 9: 1; 7, 10: 2; 8, 11: 3), else 0.
constexpr int TypeDecimals(int type) {
    return type == 6 || type == 9 ? 1 : type == 7 || type == 10 ? 2 : type == 8 || type == 11 ? 3 : 0;
}
const char* TypeName(int type);

// How PrmtSetCall's result becomes the EAC of S2F16. The handler's own
// acknowledge codes pass through PrmtSetCall unchanged, so a code may be
// either; any code not named here gives 3. A call that fails gives 2.
struct EacRow {
    std::int32_t first, last;  // PrmtSetCall results
    std::uint8_t eac;
    const char* meaning;  // nullptr in the marker
};

inline constexpr EacRow kEacMap[] = {
    {0, 0, 0, "accepted (and sent to the handler)"},
    {-1, -1, 0, "accepted, kept in the control only (type 12)"},
    {1, 1, 3, "the value's type differs, or the handler refused with 1"},
    {2, 2, 2, "the access level is too low (denied)"},
    {3, 4, 3, "below the minimum or above the maximum (a text too short or too long)"},
    {13, 13, 2, "no text, or the handler's link is down"},
    {14, 14, 2, "no request flag, or no reply from the handler in time"},
    {16, 0x7FFFFFFF, 3, "a check routine's reason, or the handler's own refusal code"},
    {0, 0, 0, nullptr},
};

// EAC before PrmtSetCall: 1 no such ECID (page 500 too); 2 online local, the
// handler away, or the constant's level above the configured one; 3 a value
// of the wrong format or outside the catalogue's limits.

// ---------------------------------------------------------------------------
// Collection events
// ---------------------------------------------------------------------------
enum Ceid : std::uint32_t {
    kCeStart = 3001,
    kCeStop = 3002,
    kCeLotEnd = 3003,
    kCeAlarmSet = 3004,
    kCeAlarmCleared = 3005,
    kCeTemperatureAlarm = 3006,
    kCeDisplayChanged = 3007,
    kCeAbnormalDevices = 3008,
    kCePageChanged = 3009,
    kCeStatisticsNotice = 3010,
    kCeHandlerLinkUp = 3011,
    kCeHandlerLinkDown = 3012,
    kCeControlStateOffline = 3013,
    kCeControlStateLocal = 3014,
    kCeControlStateRemote = 3015,
    kCeOperatorCommandIssued = 3016,
    kCeOperatorEquipmentConstantChange = 3017,
    kCeProcessProgramChange = 3018,
    kCeProcessProgramSelected = 3019,
    kCeMessageRecognition = 3020,
    kCeSpoolingActivated = 3021,
    kCeSpoolingDeactivated = 3022,
};

inline constexpr int kMaxEventVariables = 8;

struct EventDescGem {
    std::uint32_t id;
    const char* name;  // nullptr in the marker
    std::uint32_t dvids[kMaxEventVariables];  // its own data variables, 0 after the last
    const char* notes;
};

// clang-format off
inline constexpr EventDescGem kEvents[] = {
    {kCeStart, "Start", {kDvStartDt}, "the handler's start report (Start)"},
    {kCeStop, "Stop", {kDvStopDt}, "the handler's stop report (Stop)"},
    {kCeLotEnd, "LotEnd", {kDvLotEndDt, kDvLotEndCount, kDvLotEndMax}, "the handler's lot end report (Lotend)"},
    {kCeAlarmSet, "AlarmSet", {kDvAlarmId, kDvAlarmKind, kDvAlarmUnit, kDvAlarmNumber, kDvAlarmDt, kDvAlarmAdd, kDvAlarmText}, "an alarm (Alarm, or Tmpalm) was set"},
    {kCeAlarmCleared, "AlarmCleared", {kDvAlarmId, kDvAlarmKind, kDvAlarmUnit, kDvAlarmNumber, kDvAlarmDt, kDvAlarmAdd, kDvAlarmText}, "a set alarm was cleared"},
    {kCeTemperatureAlarm, "TemperatureAlarm", {kDvTemperatureAlarmDt, kDvAlarmId}, "the handler's temperature alarm (Tmpalm)"},
    {kCeDisplayChanged, "DisplayChanged", {kDvDisplayTyp, kDvDisplayPage, kDvDisplayField, kDvDisplaySw, kDvDisplayDt, kDvDisplayAdd}, "a display report (Display)"},
    {kCeAbnormalDevices, "AbnormalDevices", {kDvAbnormalCount}, "the handler's abnormal-device report (Fstop); the devices are SV AbnormalDevices"},
    {kCePageChanged, "PageChanged", {kDvPageNumber}, "the handler changed the page (Pgset)"},
    {kCeStatisticsNotice, "StatisticsNotice", {kDvSttdtKind, kDvSttdtNum, kDvSttdtLotd, kDvSttdtAcmd}, "the handler's statistics notice (Sttdt)"},
    {kCeHandlerLinkUp, "HandlerLinkUp", {kDvIdentificationNumber}, "the handler announced itself (Dtmgr 322)"},
    {kCeHandlerLinkDown, "HandlerLinkDown", {kDvLinkStatus}, "the handler is gone (Dtmgr link status 4)"},
    {kCeControlStateOffline, "ControlStateOffline", {}, "the control state became equipment offline or host offline"},
    {kCeControlStateLocal, "ControlStateLocal", {}, "the control state became online local"},
    {kCeControlStateRemote, "ControlStateRemote", {}, "the control state became online remote"},
    {kCeOperatorCommandIssued, "OperatorCommandIssued", {kDvOperatorCommand}, "the operator issued a command at the hosting program"},
    {kCeOperatorEquipmentConstantChange, "OperatorEquipmentConstantChange", {kDvChangedEcid, kDvChangedEcValue}, "a constant changed by the operator or the handler (Display naming it, a remote set)"},
    {kCeProcessProgramChange, "ProcessProgramChange", {kDvPPChangeName, kDvPPChangeStatus}, "a process program was created, changed or deleted"},
    {kCeProcessProgramSelected, "ProcessProgramSelected", {kDvPPChangeName}, "the handler accepted the parameter set of a selected process program"},
    {kCeMessageRecognition, "MessageRecognition", {kDvTerminalId}, "the operator recognised the host's terminal message"},
    {kCeSpoolingActivated, "SpoolingActivated", {}, "communication was lost while spooling is enabled: the spool is activated (this event is spooled right after the messages that were in flight then, when stream 6 spools)"},
    {kCeSpoolingDeactivated, "SpoolingDeactivated", {}, "the spool was emptied (transmitted or purged): spooling ends"},
    {0, nullptr, {}, nullptr},
};
// clang-format on

// ---------------------------------------------------------------------------
// Alarms
// ---------------------------------------------------------------------------
inline constexpr std::uint64_t kTemperatureAlarmBase = 0x1'0000'0000ull;

struct AlarmRangeDesc {
    std::uint64_t first, last;
    const char* name;  // nullptr in the marker
    const char* altx;  // how ALTX is made
    const char* notes;
};

inline constexpr AlarmRangeDesc kAlarmRanges[] = {
    {1, 0xFFFF'FFFFull, "handler alarm", "\"kind K, unit U, number N\"",
     "ALID (U4) = the alarm code of the handler's Alarm: kind << 24 | unit << 16 | number; ALCD 0x80 | 1 (set), 1 (cleared)"},
    {kTemperatureAlarmBase + 1, kTemperatureAlarmBase + 255, "temperature alarm", "\"temperature alarm T\"",
     "ALID (U8) = 0x100000000 + the code T of the handler's Tmpalm; ALCD 0x80 | 2 (set), 2 (cleared)"},
    {0, 0, nullptr, nullptr, nullptr},
};

// ---------------------------------------------------------------------------
// Remote commands (S2F41)
// ---------------------------------------------------------------------------
enum class CpKind : std::uint8_t {
    Text,      // A, 1..15 characters
    Unsigned,  // any integer format, 0..max
};

struct CommandParamDesc {
    const char* name;  // nullptr: no more parameters
    CpKind kind;
    std::uint32_t max;  // Unsigned: the largest value; Text: the longest text
    bool required;
};

enum class Rcmd : std::uint8_t {
    Start, Stop, LotStart, LotCancel, LotEnd, Retest, AlarmReset, PanelMask, PPSelect, None,
};

struct CommandDesc {
    Rcmd rcmd;
    const char* name;  // nullptr in the marker
    CommandParamDesc params[3];
    const char* member;  // the control's request it runs
    const char* notes;
};

// clang-format off
inline constexpr CommandDesc kCommands[] = {
    {Rcmd::Start, "START", {}, "StartRequestCall (stt 1)", "the handler's start"},
    {Rcmd::Stop, "STOP", {}, "StopRequestCall (stp 1)", "the handler's stop"},
    {Rcmd::LotStart, "LOTSTART", {{"LOTID", CpKind::Text, 15, true}, {"NUMBER", CpKind::Unsigned, 0xFFFFFFFFu, false}}, "LotsttRequestCall (lot, dt = NUMBER, 0 without)", "a lot start"},
    {Rcmd::LotCancel, "LOTCANCEL", {{"LOTID", CpKind::Text, 15, false}}, "LotsttCancelCall (lot: LOTID, else LotName)", "cancels a lot start"},
    {Rcmd::LotEnd, "LOTEND", {{"LOTID", CpKind::Text, 15, false}}, "LotendRequestCall (lot: LOTID, else LotName)", "a lot end"},
    {Rcmd::Retest, "RETEST", {}, "RetestRequestCall", "a retest"},
    {Rcmd::AlarmReset, "ALARMRESET", {}, "AlarmresetRequestCall", "accepted (0): every set alarm is cleared (S5F1, AlarmCleared)"},
    {Rcmd::PanelMask, "PANELMASK", {{"MASK", CpKind::Unsigned, 255, true}}, "PanelswMaskCall (sw = MASK)", "the panel switch mask"},
    {Rcmd::PPSelect, "PPSELECT", {{"PPID", CpKind::Text, 15, true}}, "AllprmtSetCall: the import (dt 1, no window), then the full transfer with the window", "selects a stored process program; accepted: PPExecName is PPID, ProcessProgramSelected"},
    {Rcmd::None, nullptr, {}, nullptr, nullptr},
};
// clang-format on

// ---------------------------------------------------------------------------
// The compliance table (docs/gem.md)
// ---------------------------------------------------------------------------
struct CapabilityDesc {
    const char* capability;  // nullptr in the marker
    const char* messages;
    bool built;
    const char* notes;
};

extern const CapabilityDesc kCapabilities[];

}  // namespace gem::model
