// catalogue.cpp: names of the catalogue's codes and the compliance table.
#include "gem/model/catalogue.h"

namespace gem::model {

// Turns numeric codes of the catalogue into short readable texts and holds the capability table
// that the header only declares. The two lookups are independent: one takes the Coding of a
// variable or constant, the other the int type number a panel parameter carries in PanelRun. Both
// return string literals, so the caller never frees the result and may keep the pointer, and a
// code without a case gives "?" rather than a null pointer. The capability table is declared
// extern without a size, so code outside must walk it until an entry whose capability is nullptr;
// that entry has to stay last, and new rows go before it.
const char* CodingName(Coding coding) {
    switch (coding) {
        case Coding::Ascii: return "A";
        case Coding::U1: return "U1";
        case Coding::U2: return "U2";
        case Coding::U4: return "U4";
        case Coding::I2: return "I2";
        case Coding::I4: return "I4";
        case Coding::Boolean: return "BOOLEAN";
        case Coding::IdList: return "L of U4/U8";
        case Coding::I4Array: return "I4[n]";
        case Coding::ListOfI4x3: return "L of I4[3]";
        case Coding::Value: return "as the constant";
    }
    // Reached only when the value matches none of the enumerators, which an enum with a fixed
    // underlying type can hold after a cast: Ascii to Value are 0 to 10, so
    // static_cast<Coding>(11) ends here with "?". Without this return such a value would run off
    // the end of a non-void function, which is undefined behaviour. It stands after the switch
    // instead of in a default label, so a compiler that warns about unhandled enumerators can
    // still point out a Coding added without a name here.
    return "?";
}

// Takes a plain int, so the default label is what catches numbers outside 2 to 12, the 0 of the
// kPanelConstants marker among them. The decimals named here must agree with TypeDecimals in the
// header, as both describe the same fixed-point types: type 10 gives "2 decimals (F8)" here and 2
// there, so a scaled 1234 in a PanelRun stands for 12.34. Several types share one text (4 and 5, 6
// and 9, 7 and 10, 8 and 11), so the text can't be turned back into the type. Type 12 has its own
// wording although it is I4 like 3, 4 and 5, because its value stays in the control; kEacMap lists
// that outcome as result -1.
const char* TypeName(int type) {
    switch (type) {
        case 2: return "text (A)";
        case 3: return "byte (I4)";
        case 4: case 5: return "integer (I4)";
        case 6: case 9: return "1 decimal (F8)";
        case 7: case 10: return "2 decimals (F8)";
        case 8: case 11: return "3 decimals (F8)";
        case 12: return "integer, control only (I4)";
        default: return "?";
    }
}

// clang-format off
const CapabilityDesc kCapabilities[] = {
    {"Establish communications", "S1F13/F14 (both ways)", true, "communication state enabled/disabled, wait CRA, wait delay (EstablishCommunicationsTimeout), communicating; messages other than S1F13 while not communicating get SxF0"},
    {"Control state (host initiated)", "S1F15/F16, S1F17/F18", true, "equipment offline, attempt online, host offline, online local, online remote; initial state a setting; the host's S1F15 goes to host offline (OFLACK 0), its S1F17 from host offline back online (ONLACK 0; 1 when the operator took it offline, 2 when already online); offline: only S1F13 and S1F17 served, every other primary SxF0; local: no remote command (HCACK 2), no constant change (EAC 2)"},
    {"Control (operator initiated)", "S1F1/F2 (attempt online), S6F11", true, "the operator's switch: OFFLINE / ONLINE LOCAL / ONLINE REMOTE in the consoles' GEM window, offline, online, local, remote on orx-gem's standard input; offline from any other state; online from equipment offline is attempt online: S1F1 to the host, on its S1F2 online local or remote as the switch stands, without it (S1F0, T3, not communicating) equipment offline or host offline (a setting); local and remote move between online local and online remote and stand for the next time online; each change raises ControlStateOffline, ControlStateLocal or ControlStateRemote; orx-gem keeps the switch's position across restarts (its state file)"},
    {"Online identification", "S1F1/F2", true, "MDLN from the handler's identification texts, SOFTREV the ORX version"},
    {"Status data collection", "S1F3/F4, S1F11/F12", true, "answered at once from what the host thread last published; an unknown SVID gives a zero-length item (S1F4) or an empty name (S1F12)"},
    {"Equipment constants", "S2F13/F14, S2F15/F16, S2F29/F30", true, "every panel parameter (page.index) but page 500, and the interface's own; a set goes through PrmtSetCall with the control's window; EAC 0 accepted, 1 no such constant, 2 denied (busy, local, level, handler away), 3 out of range or refused"},
    {"Event notification", "S6F11/F12", true, "every event, with its linked reports, while communicating and online and the event is enabled; offline (equipment or host) no event is sent nor spooled, and none is sent later; DATAIDs go on increasing across restarts (taken in blocks, each block stored before any of it is used)"},
    {"Dynamic event report configuration", "S2F33/F34, S2F35/F36, S2F37/F38", true, "reports of any SV, DV or EC; links; enable/disable, all by default enabled"},
    {"Event report request", "S6F15/F16, S6F19/F20", true, "the event's reports with the values now; one report"},
    {"Event name list", "S1F23/F24", true, "each event with its own data variables"},
    {"Variable data collection", "data variables in reports", true, "each event's own values, kept until the next event that brings them"},
    {"Alarm management", "S5F1/F2, S5F3/F4, S5F5/F6, S5F7/F8", true, "every alarm code of the handler and its temperature alarms; cleared by an accepted alarm reset or the handler's start report"},
    {"Remote control", "S2F41/F42", true, "START, STOP, LOTSTART, LOTCANCEL, LOTEND, RETEST, ALARMRESET, PANELMASK, PPSELECT; HCACK 1 no such command, 2 refused (local, handler away, the handler said no), 3 a bad parameter (CPACK 1 no such name, 2 bad value, 3 bad format)"},
    {"Process program management", "S7F1/F2, S7F3/F4, S7F5/F6, S7F17/F18, S7F19/F20", true, "a process program is a parameter set: the control's local export of page groups 11, 12 and 13 with its name; kept in the state (up to maxProcessPrograms)"},
    {"Formatted process programs", "S7F23..F26", false, "not offered: a process program is unformatted (S7F3 / S7F5)"},
    {"Clock", "S2F17/F18, S2F31/F32", true, "TimeFormat 0 and 1; a set clock is an offset the interface keeps, the system's clock is never set"},
    {"Terminal services", "S10F1/F2, S10F3/F4, S10F5/F6", true, "the host's text goes to the program (orx-gem: standard output and the trace; the consoles' GEM window, until the operator acknowledges it: MessageRecognition); the operator's text goes to the host with S10F1"},
    {"Error messages", "S9F1, S9F3, S9F5, S9F7, S9F9, S9F11", true, "S9F1 and S9F11 by the HSMS side; S9F3 unknown stream, S9F5 unknown function, S9F7 a body that is not what the message takes, S9F9 no reply within T3"},
    {"Spooling", "S2F43/F44, S6F23/F24", true, "activated when communication fails after it was established (the host deselected or gone, or no reply to one of our primaries within T3: S1F13 follows after the delay) and EnableSpooling is true; the primaries of the spooled streams and functions (by default streams 5 and 6: S5F1, S6F11) are kept in the state file in order, the ones sent and not yet answered when communication failed first (the message without a reply within T3 among them, as it was sent; a kill of the process counts as a failure: each is stored before it is sent until its reply came), then SpoolingActivated, then what came later; sent on S6F23 transmit one at a time, each removed when its reply came (at most MaxSpoolTransmit per request), or purged; a full spool (maxSpoolMessages) drops its oldest (OverWriteSpool) or refuses the new message; SpoolCountActual, SpoolCountTotal, SpoolStartTime, SpoolingActivated, SpoolingDeactivated; a message sent again because its reply was not handled in time (T3, the host gone, a crash) is a duplicate with the same DATAID"},
    {"State kept across restarts", "(none)", true, "the report definitions, links and enables, the alarm enables, the interface's own constants, the operator's control-state setting, the process programs and the spool, in one SQLite file per interface (orx-gem --state FILE, by default gem-state.db in the user's data folder; the consoles' --state FILE with --gem, by default gem-console-state.db there, so both run on one PC); every change is stored before it is acknowledged, and a change that cannot be stored is refused (DRACK 1, LRACK 1, ERACK 1, ACKC5 1, EAC 2, ACKC7 1, RSPACK 1)"},
    {"Limits monitoring", "S2F45..F48", false, "not offered"},
    {"Trace data collection", "S2F23/F24, S6F1", false, "not offered"},
    {"Material movement", "S3", false, "not offered"},
    {nullptr, nullptr, false, nullptr},
};
// clang-format on

}  // namespace gem::model
