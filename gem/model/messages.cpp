// messages.cpp: the host's messages of streams 2, 5, 6, 7 and 10 (HSMS
// thread, the model's lock held). What needs the handler is checked here and
// queued for the host thread (host.cpp).
//
// Sections
//   1. stream 2: constants, clock, reports, remote commands
//   2. stream 5: alarms
//   3. stream 6: event and report requests
//   4. stream 7: process programs
//   5. stream 10: terminal services
#include "gem/model/impl.h"

#include <algorithm>

namespace gem {

using namespace model;

namespace {

// Acknowledge codes go out as a one-byte binary item, as do the alarm codes of S5F6 and S5F8.
void Ack(Writer& w, std::uint8_t code) { w.Binary(code); }

// The count must match exactly, so a pair carrying a third item is malformed. Callers may index
// items[0] and items[1] once this has returned true.
bool IsList(const Node& n, std::size_t count) { return n.IsList() && n.items.size() == count; }

// Exact, case-sensitive match against the command table, which ends at its entry without a name.
// The pointer refers into that static table, so nobody has to free it; nullptr means an unknown
// command.
const CommandDesc* FindCommand(const std::string& name) {
    for (const CommandDesc& c : kCommands) {
        if (c.name == nullptr) break;
        if (name == c.name) return &c;
    }
    return nullptr;
}

// Every ECID in ECID order.
std::vector<std::uint64_t> AllConstants() {
    std::vector<std::uint64_t> ids;
    for (const ConstantDesc& c : kOwnConstants) {
        if (c.name == nullptr) break;
        ids.push_back(c.id);
    }
    // Panel parameters follow the interface's own constants. The runs are walked through `runs`,
    // sorted by page and first index, because kPanelConstants itself need not be in that order.
    const PanelIndex& p = Panel();
    for (const std::uint32_t r : p.runs) {
        const PanelRun& run = kPanelConstants[r];
        // Both ends of a run belong to it: first 3 and last 5 give three ECIDs.
        for (int i = run.first; i <= run.last; ++i) ids.push_back(PanelEcid(run.page, i));
    }
    return ids;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. stream 2
// ---------------------------------------------------------------------------
void Equipment::Impl::S2F13(const Message& m, const Node& b) {
    std::vector<std::uint64_t> ids;
    // A body that is neither an id list nor an integer array is answered with S9F7 instead of an
    // S2F14.
    if (!IdList(b, ids)) {
        SendS9(7, m);
        return;
    }
    // An empty list asks for the whole set. The replacement comes before the list header is
    // written, since the header must announce the final count.
    if (ids.empty()) ids = AllConstants();
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t id : ids) PutConstant(w, id);  // an unknown ECID: L[0]
    Reply(m, 14, w);
}

// Checks the complete request before anything changes, then takes one of two routes. A request
// naming nothing but the interface's own constants is stored and answered here; one that names a
// panel parameter is queued whole for the host thread, its own constants included. A single bad
// pair refuses the lot.
void Equipment::Impl::S2F15(const Message& m, const Node& b) {
    // L,n { L,2 { ECID, ECV } }
    if (!b.IsList() || std::any_of(b.items.begin(), b.items.end(), [](const Node& pair) {
            std::uint64_t id = 0;
            return !IsList(pair, 2) || !OneId(pair.items[0], id);
        })) {
        SendS9(7, m);
        return;
    }
    // The worst finding so far. Code 3 (bad value) outranks 2 (not allowed now), so a later
    // access-level refusal does not hide an earlier bad value: findings 3 then 2 leave 3. An
    // unknown ECID ends the scan and sets 1 whatever was found before.
    std::uint8_t eac = 0;
    for (const Node& pair : b.items) {
        std::uint64_t ecid = 0;
        // The result can be ignored here, as the shape check above has already read this same id
        // successfully.
        OneId(pair.items[0], ecid);
        const PanelRun* run = nullptr;
        std::uint32_t ordinal = 0;
        std::string text;
        if (const ConstantDesc* own = FindOwnConstant(ecid)) {
            std::int64_t v = 0;
            if (!OwnValueOf(*own, pair.items[1], v)) eac = std::max<std::uint8_t>(eac, 3);
        } else if (!FindPanelConstant(ecid, run, ordinal)) {
            eac = 1;
            break;
        } else if (PanelValueText(*run, pair.items[1], text) != 0) {
            // The value is tested before the access level, so a parameter that fails both counts
            // as a bad value.
            eac = std::max<std::uint8_t>(eac, 3);
        } else if (config.accessLevel >= 0 && run->level > config.accessLevel) {
            // A negative accessLevel in the configuration switches this test off. Otherwise a run
            // is writable up to and including that level: with accessLevel 2, level 2 passes and
            // level 3 is refused.
            eac = std::max<std::uint8_t>(eac, 2);
        }
    }
    // Under local control the host may not change constants, but a bad request still gets its more
    // specific code because this applies to an otherwise good one.
    if (eac == 0 && control == ControlState::OnlineLocal) eac = 2;
    bool panel = false;
    for (const Node& pair : b.items) {
        std::uint64_t ecid = 0;
        OneId(pair.items[0], ecid);
        if (FindOwnConstant(ecid) == nullptr) panel = true;
    }
    if (eac == 0 && panel && !linkUp) eac = 2;  // the handler is away
    if (eac == 0 && !panel) {
        // Only the interface's own constants: stored and set at once.
        std::vector<const Node*> pairs;
        for (const Node& pair : b.items) pairs.push_back(&pair);
        // A false return means the store refused and nothing was set, so the host is told 2 and
        // the old values stand.
        if (!SetOwnConstants(pairs)) eac = 2;
    }
    if (eac == 0 && panel) {
        // Once queued, no reply is sent from here; answering as well would give the host two
        // replies to one primary. When the queue does not take the message, the refusal below
        // answers it.
        if (Queue(m, b)) return;
        eac = 2;
    }
    Writer w;
    Ack(w, eac);
    Reply(m, 16, w);
}

void Equipment::Impl::S2F17(const Message& m, const Node&) {
    Writer w;
    // The host's clock setting lives in clockOffsetUs, so the time reported is the local clock
    // plus that offset, in the format timeFormat selects.
    w.Ascii(ClockText(clock.LocalUs() + clockOffsetUs, static_cast<int>(timeFormat)));
    Reply(m, 18, w);
}

void Equipment::Impl::S2F29(const Message& m, const Node& b) {
    std::vector<std::uint64_t> ids;
    if (!IdList(b, ids)) {
        SendS9(7, m);
        return;
    }
    // As in S2F13, an empty request names every constant, and the reply keeps the order of the
    // ids.
    if (ids.empty()) ids = AllConstants();
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t id : ids) {
        const PanelRun* run = nullptr;
        std::uint32_t ordinal = 0;
        if (const ConstantDesc* c = FindOwnConstant(id)) {
            // Six items per constant: ECID, name, minimum, maximum, default and units. The
            // branches below must write the same six, or the list header no longer matches its
            // contents.
            w.List(6);
            PutId(w, id);
            w.Ascii(c->name);
            PutOwnValue(w, *c, static_cast<std::uint64_t>(c->min));
            PutOwnValue(w, *c, static_cast<std::uint64_t>(c->max));
            PutOwnValue(w, *c, static_cast<std::uint64_t>(c->def));
            w.Ascii(c->units);
        } else if (FindPanelConstant(id, run, ordinal)) {
            // The index is the low four decimal digits of the ECID's offset from the base: an
            // offset of 30012 gives index 12. The page is taken from the run, so on page 3 the
            // name becomes "Prmt3.12".
            const int index = static_cast<int>((id - kPanelEcidBase) % 10'000);
            w.List(6);
            PutId(w, id);
            w.Ascii("Prmt" + std::to_string(run->page) + "." + std::to_string(index));
            if (run->type == 2) {
                // A text: the limits are its shortest and longest length.
                w.Unsigned(Format::U4, static_cast<std::uint64_t>(run->min));
                w.Unsigned(Format::U4, static_cast<std::uint64_t>(run->max));
                w.Ascii(run->text);
                w.Ascii("characters");
            } else {
                // The default offered is the run's value from the table, not the parameter's
                // present value.
                PutPanelValue(w, *run, run->min, {});
                PutPanelValue(w, *run, run->max, {});
                PutPanelValue(w, *run, run->value, {});
                w.Ascii("");
            }
        } else {
            // An unknown ECID still takes its place as an empty list, so the host can match
            // entries to ids by position.
            w.List(0);
        }
    }
    Reply(m, 30, w);
}

// Sets the time without touching the system clock: the difference is kept as an offset that S2F17
// adds again. If the local clock reads 1,000,000 us and the host sends 3,500,000, the offset is
// 2,500,000 us and the trace says 2500 ms. A wrong format or an unparsable text leaves the old
// offset and answers 1.
void Equipment::Impl::S2F31(const Message& m, const Node& b) {
    std::int64_t localUs = 0;
    std::uint8_t tiack = 1;
    if (b.format == Format::Ascii && ParseClock(secs2::AsText(b), localUs)) {
        clockOffsetUs = localUs - clock.LocalUs();
        tiack = 0;
        Trace("the host set the clock: an offset of " + std::to_string(clockOffsetUs / 1000) + " ms");
    }
    Writer w;
    Ack(w, tiack);
    Reply(m, 32, w);
}

// Defines and deletes reports as one transaction: the request is checked into `defs`, applied to
// copies, stored, and then the copies replace the live maps. A report with no VIDs is a deletion,
// and an empty outer list deletes every report and link. Any refusal leaves reports and links as
// they were.
void Equipment::Impl::S2F33(const Message& m, const Node& b) {
    // L,2 { DATAID, L,a { L,2 { RPTID, L,b { VID } } } }
    std::uint8_t drack = 0;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> defs;
    if (!IsList(b, 2) || !b.items[1].IsList()) {
        drack = 2;
    } else {
        std::set<std::uint64_t> seen;
        std::size_t adding = 0;
        for (const Node& r : b.items[1].items) {
            std::uint64_t rptid = 0;
            std::vector<std::uint64_t> vids;
            if (!IsList(r, 2) || !OneId(r.items[0], rptid) || !IdList(r.items[1], vids)) {
                drack = 2;
                break;
            }
            // An RPTID may appear once per message, and an existing report cannot be redefined
            // directly: the host has to delete it in an earlier message. Deleting a report that
            // does not exist is accepted.
            if (!seen.insert(rptid).second || (!vids.empty() && reports.count(rptid) != 0)) {
                drack = 3;
                break;
            }
            if (vids.size() > config.maxReportVariables) {
                drack = 1;
                break;
            }
            if (std::any_of(vids.begin(), vids.end(), [&](std::uint64_t v) { return !VariableExists(v); })) {
                drack = 4;
                break;
            }
            if (!vids.empty()) ++adding;
            defs.emplace_back(rptid, std::move(vids));
        }
        // Deletions in the same message make no room. With a limit of 10 and 9 reports stored, one
        // deletion and two new reports count as 11 and are refused.
        if (drack == 0 && reports.size() + adding > config.maxReports) drack = 1;
    }
    if (drack == 0) {
        // Made on copies, stored, then kept.
        auto newReports = reports;
        auto newLinks = links;
        // Takes a deleted report out of each event's links and drops events left with none. With
        // links 10 -> {1, 2} and 11 -> {1}, deleting report 1 leaves 10 -> {2} and no entry for
        // 11. The iterator comes from erase() when an entry goes, as the old one is then invalid.
        auto unlink = [&newLinks](std::uint64_t rptid) {
            for (auto it = newLinks.begin(); it != newLinks.end();) {
                auto& v = it->second;
                v.erase(std::remove(v.begin(), v.end(), rptid), v.end());
                it = v.empty() ? newLinks.erase(it) : std::next(it);
            }
        };
        state::Change change;
        if (defs.empty()) {
            newReports.clear();
            newLinks.clear();
            change.clearReports = true;
        }
        for (auto& [rptid, vids] : defs) {
            if (vids.empty()) {
                newReports.erase(rptid);
                unlink(rptid);
            } else {
                newReports[rptid] = vids;
            }
            // The VIDs are moved only after newReports has copied them; the other way round, the
            // report would be kept empty. An empty list here records the deletion in the change.
            change.reports.emplace_back(rptid, std::move(vids));
        }
        // Compares the live links with the edited copy so that the change carries just the events
        // that differ. An event that lost its last report is written with an empty list.
        for (const auto& [ceid, rptids] : links) {
            const auto it = newLinks.find(ceid);
            if (it == newLinks.end()) {
                change.links.emplace_back(ceid, std::vector<std::uint64_t>());
            } else if (it->second != rptids) {
                change.links.emplace_back(ceid, it->second);
            }
        }
        // Stored first, kept second: if the store refuses, memory still agrees with what it holds.
        if (store.Apply(change) == state::Result::Ok) {
            reports = std::move(newReports);
            links = std::move(newLinks);
        } else {
            Trace("S2F33: the reports cannot be stored: refused");
            drack = 1;
        }
    }
    Writer w;
    Ack(w, drack);
    Reply(m, 34, w);
}

// Links reports to events, all or nothing. An event with no RPTIDs loses its links; one that
// already has links must be cleared by an earlier message before it gets new ones. Because the
// reports must exist, S2F33 has to come before this message.
void Equipment::Impl::S2F35(const Message& m, const Node& b) {
    // L,2 { DATAID, L,a { L,2 { CEID, L,b { RPTID } } } }
    std::uint8_t lrack = 0;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint64_t>>> defs;
    if (!IsList(b, 2) || !b.items[1].IsList()) {
        lrack = 2;
    } else {
        std::set<std::uint64_t> seen;
        for (const Node& l : b.items[1].items) {
            std::uint64_t ceid = 0;
            std::vector<std::uint64_t> rptids;
            if (!IsList(l, 2) || !OneId(l.items[0], ceid) || !IdList(l.items[1], rptids)) {
                lrack = 2;
                break;
            }
            // Checked before the casts to 32 bits below, so a CEID outside the event table is
            // refused and cannot be shortened into a valid one.
            if (FindEvent(ceid) == nullptr) {
                lrack = 4;
                break;
            }
            if (!seen.insert(ceid).second || (!rptids.empty() && links.count(static_cast<std::uint32_t>(ceid)) != 0)) {
                lrack = 3;
                break;
            }
            if (std::any_of(rptids.begin(), rptids.end(), [&](std::uint64_t r) { return reports.count(r) == 0; })) {
                lrack = 5;
                break;
            }
            // The same report twice under one event is refused too: {1, 2, 1} has three entries
            // but two distinct ids.
            std::set<std::uint64_t> distinct(rptids.begin(), rptids.end());
            if (distinct.size() != rptids.size()) {
                lrack = 3;
                break;
            }
            if (rptids.size() > kLinksPerEventMax) {
                lrack = 1;
                break;
            }
            defs.emplace_back(static_cast<std::uint32_t>(ceid), std::move(rptids));
        }
    }
    if (lrack == 0) {
        state::Change change;
        // Copied, not moved, because the loop below still needs `defs` to update the live links.
        change.links = defs;
        if (store.Apply(change) != state::Result::Ok) {
            Trace("S2F35: the links cannot be stored: refused");
            lrack = 1;
        }
    }
    if (lrack == 0) {
        for (auto& [ceid, rptids] : defs) {
            if (rptids.empty()) {
                links.erase(ceid);
            } else {
                links[ceid] = std::move(rptids);
            }
        }
    }
    Writer w;
    Ack(w, lrack);
    Reply(m, 36, w);
}

// Enables or disables collection events. One unknown CEID refuses the whole list, and the set in
// memory changes after the store has accepted the change.
void Equipment::Impl::S2F37(const Message& m, const Node& b) {
    // L,2 { CEED, L,n { CEID } }
    std::uint8_t erack = 0;
    std::vector<std::uint64_t> ids;
    if (!IsList(b, 2) || b.items[0].format != Format::Boolean || b.items[0].Count() != 1 ||
        !IdList(b.items[1], ids)) {
        SendS9(7, m);
        return;
    }
    // A nonzero byte means enable. Reading data[0] relies on the count check above.
    const bool enable = b.items[0].data[0] != 0;
    if (std::any_of(ids.begin(), ids.end(), [](std::uint64_t id) { return FindEvent(id) == nullptr; })) erack = 1;
    if (erack == 0) {
        // An empty list is expanded to the full event table, so the store gets one entry per event
        // and needs no special case.
        if (ids.empty()) ids = AllIds(kEvents);
        state::Change change;
        for (const std::uint64_t id : ids) change.events.emplace_back(static_cast<std::uint32_t>(id), enable);
        if (store.Apply(change) != state::Result::Ok) {
            Trace("S2F37: the enables cannot be stored: refused");
            erack = 1;
        }
    }
    if (erack == 0) {
        for (const std::uint64_t id : ids) {
            if (enable) {
                // The set holds the disabled events, so an event missing from it is enabled.
                // Repeating a request changes nothing, as erase and insert both tolerate it.
                disabledEvents.erase(static_cast<std::uint32_t>(id));
            } else {
                disabledEvents.insert(static_cast<std::uint32_t>(id));
            }
        }
    }
    Writer w;
    Ack(w, erack);
    Reply(m, 38, w);
}

// Validates a remote command and queues it for the host thread, which can reach the handler.
// Parameter faults are collected so that the host sees them together; a parameter that is not a
// name and value pair ends the request with S9F7 instead of an S2F42.
void Equipment::Impl::S2F41(const Message& m, const Node& b) {
    // L,2 { RCMD, L,n { L,2 { CPNAME, CPVAL } } }
    if (!IsList(b, 2) || !b.items[0].IsText() || !b.items[1].IsList()) {
        SendS9(7, m);
        return;
    }
    const std::string name = secs2::AsText(b.items[0]);
    const CommandDesc* c = FindCommand(name);
    std::uint8_t hcack = 0;
    std::vector<std::pair<std::string, std::uint8_t>> cpacks;
    if (c == nullptr) {
        hcack = 1;
    } else {
        std::set<std::string> given;
        for (const Node& p : b.items[1].items) {
            if (!IsList(p, 2) || !p.items[0].IsText()) {
                SendS9(7, m);
                return;
            }
            const std::string cpname = secs2::AsText(p.items[0]);
            const CommandParamDesc* d = nullptr;
            for (const CommandParamDesc& x : c->params) {
                // Unused slots in the parameter array have no name and are skipped.
                if (x.name != nullptr && cpname == x.name) d = &x;
            }
            std::uint8_t cpack = 0;
            // An unknown name and a second use of a known one both give 1.
            if (d == nullptr || !given.insert(cpname).second) {
                cpack = 1;
            } else if (d->kind == CpKind::Text) {
                if (!p.items[1].IsText()) {
                    cpack = 3;
                } else {
                    const std::string v = secs2::AsText(p.items[1]);
                    // Codes for a value: 3 is the wrong format, 2 a value that is not acceptable.
                    // An embedded NUL is refused because the text would end there when treated as
                    // a C string.
                    if (v.empty() || v.size() > d->max || v.find('\0') != std::string::npos) cpack = 2;
                    // A program must already be stored to be selected. The lookup waits until the
                    // text itself has passed.
                    if (c->rcmd == Rcmd::PPSelect && cpack == 0 && programs.count(v) == 0) cpack = 2;
                }
            } else {
                std::uint64_t v = 0;
                if (!p.items[1].IsInteger() || p.items[1].Count() != 1) {
                    cpack = 3;
                } else if (!secs2::AsUnsigned(p.items[1], v) || v > d->max) {
                    cpack = 2;
                }
            }
            if (cpack != 0) cpacks.emplace_back(cpname, cpack);
        }
        // Required parameters that were not given are reported with 1. A parameter given with a
        // bad value is in `given` already, so it is not listed a second time.
        for (const CommandParamDesc& x : c->params) {
            if (x.name != nullptr && x.required && given.count(x.name) == 0) cpacks.emplace_back(x.name, 1);
        }
        if (!cpacks.empty()) hcack = 3;
    }
    // A well-formed command needs remote control and a handler that is connected. This comes after
    // the parameter checks, so their code 3 is kept when both apply.
    if (hcack == 0 && (control != ControlState::OnlineRemote || !linkUp)) hcack = 2;
    if (hcack == 0) {
        // When the work is queued there is no reply from here; a refusal by the queue becomes 2,
        // cannot do now.
        if (Queue(m, b)) return;
        hcack = 2;
    }
    Writer w;
    w.List(2);
    Ack(w, hcack);
    // Just the faulty parameters are listed, so refusals with 1 or 2 carry an empty list.
    w.List(cpacks.size());
    for (const auto& [cpname, cpack] : cpacks) {
        w.List(2);
        w.Ascii(cpname);
        Ack(w, cpack);
    }
    Reply(m, 42, w);
}

// ---------------------------------------------------------------------------
// 2. stream 5
// ---------------------------------------------------------------------------
void Equipment::Impl::S5F3(const Message& m, const Node& b) {
    // L,2 { ALED, ALID } (a zero-length ALID: every known alarm)
    if (!IsList(b, 2) || b.items[0].format != Format::Binary || b.items[0].Count() != 1) {
        SendS9(7, m);
        return;
    }
    // The top bit of ALED selects enabling; the other bits are ignored.
    const bool enable = (b.items[0].data[0] & 0x80) != 0;
    std::uint8_t ackc5 = 0;
    std::uint64_t alid = 0;
    const Node& id = b.items[1];
    // Edited as a copy so that the live set survives a refusal by the store.
    std::set<std::uint64_t> next = disabledAlarms;
    if (id.Count() == 0 && (id.IsInteger() || id.IsList())) {
        // Covers the alarms known at this moment. A disabled ALID that is not among them keeps its
        // state.
        for (const auto& [known, a] : alarms) {
            if (enable) {
                next.erase(known);
            } else if (next.size() < kDisabledAlarmsMax) {
                next.insert(known);
            }
        }
    } else if (!OneId(id, alid) || alid == 0 ||
               (alid > 0xFFFF'FFFFull && (alid <= kTemperatureAlarmBase || alid > kTemperatureAlarmBase + 255))) {
        // Valid ALIDs are 1 to 0xFFFFFFFF, and above that kTemperatureAlarmBase + 1 to + 255. An
        // ALID need not be known yet, so the host can disable an alarm before it first occurs.
        ackc5 = 1;
    } else if (enable) {
        next.erase(alid);
    } else if (next.size() < kDisabledAlarmsMax || next.count(alid) != 0) {
        // A full set still accepts an ALID it already holds, since that adds nothing.
        next.insert(alid);
    } else {
        ackc5 = 1;
    }
    // Nothing is written when the set is unchanged. Otherwise the change holds the differences
    // alone, true for enabled: going from {5, 7} to {7, 9} stores (5, true) and (9, false).
    if (ackc5 == 0 && next != disabledAlarms) {
        state::Change change;
        for (const std::uint64_t a : disabledAlarms)
            if (next.count(a) == 0) change.alarms.emplace_back(a, true);
        for (const std::uint64_t a : next)
            if (disabledAlarms.count(a) == 0) change.alarms.emplace_back(a, false);
        if (store.Apply(change) == state::Result::Ok) {
            disabledAlarms = std::move(next);
        } else {
            Trace("S5F3: the alarm enables cannot be stored: refused");
            ackc5 = 1;
        }
    }
    Writer w;
    Ack(w, ackc5);
    Reply(m, 4, w);
}

void Equipment::Impl::S5F5(const Message& m, const Node& b) {
    std::vector<std::uint64_t> ids;
    if (!IdList(b, ids)) {
        SendS9(7, m);
        return;
    }
    if (ids.empty()) {
        for (const auto& [alid, a] : alarms) ids.push_back(alid);
    }
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t alid : ids) {
        const auto it = alarms.find(alid);
        // An ALID the model does not know is still listed, as not set.
        const bool set = it != alarms.end() && it->second.set;
        const std::uint8_t category = alid > kTemperatureAlarmBase ? 2 : 1;
        w.List(3);
        // The top bit says whether the alarm is set and the low bits carry the category: a set
        // alarm of category 1 gives 0x81, a cleared one 0x01.
        Ack(w, static_cast<std::uint8_t>((set ? 0x80 : 0) | category));
        PutId(w, alid);
        w.Ascii(AlarmText(alid));
    }
    Reply(m, 6, w);
}

void Equipment::Impl::S5F7(const Message& m, const Node&) {
    // The ids are gathered first because the list header needs their number. The alarms.at() below
    // cannot fail: the ids come from that map, and the lock is held throughout.
    std::vector<std::uint64_t> ids;
    for (const auto& [alid, a] : alarms)
        if (disabledAlarms.count(alid) == 0) ids.push_back(alid);
    Writer w;
    w.List(ids.size());
    for (const std::uint64_t alid : ids) {
        const bool set = alarms.at(alid).set;
        const std::uint8_t category = alid > kTemperatureAlarmBase ? 2 : 1;
        w.List(3);
        Ack(w, static_cast<std::uint8_t>((set ? 0x80 : 0) | category));
        PutId(w, alid);
        w.Ascii(AlarmText(alid));
    }
    Reply(m, 8, w);
}

// ---------------------------------------------------------------------------
// 3. stream 6
// ---------------------------------------------------------------------------
void Equipment::Impl::S6F15(const Message& m, const Node& b) {
    std::uint64_t ceid = 0;
    if (!OneId(b, ceid)) {
        SendS9(7, m);
        return;
    }
    Writer w;
    w.List(3);
    // Even an unknown CEID uses up a DATAID, and its reply has an empty report list.
    w.Unsigned(Format::U4, NextDataId());
    PutId(w, ceid);
    if (FindEvent(ceid) != nullptr) {
        PutReports(w, static_cast<std::uint32_t>(ceid));
    } else {
        w.List(0);
    }
    Reply(m, 16, w);
}

void Equipment::Impl::S6F19(const Message& m, const Node& b) {
    std::uint64_t rptid = 0;
    if (!OneId(b, rptid)) {
        SendS9(7, m);
        return;
    }
    Writer w;
    const auto it = reports.find(rptid);
    if (it == reports.end()) {
        w.List(0);
    } else {
        w.List(it->second.size());
        for (const std::uint64_t vid : it->second) {
            // The header has announced one item per VID, so a variable that cannot be written
            // leaves an empty list in its place.
            if (!PutVariable(w, vid)) w.List(0);
        }
    }
    Reply(m, 20, w);
}

// ---------------------------------------------------------------------------
// 4. stream 7
// ---------------------------------------------------------------------------
namespace {
// A PPID has 1 to 15 characters and no embedded NUL.
bool GoodPpid(const std::string& s) {
    return !s.empty() && s.size() <= 15 && s.find('\0') == std::string::npos;
}
}  // namespace

// Tells the host whether a program would fit, without reserving anything; S7F3 therefore checks
// again. A PPID already stored is granted even when the number of programs is at its limit,
// because it would be replaced.
void Equipment::Impl::S7F1(const Message& m, const Node& b) {
    // L,2 { PPID, LENGTH } -> PPGNT
    std::uint64_t length = 0;
    if (!IsList(b, 2) || !b.items[0].IsText() || !OneId(b.items[1], length)) {
        SendS9(7, m);
        return;
    }
    const std::string ppid = secs2::AsText(b.items[0]);
    std::uint8_t ppgnt = 0;
    if (!GoodPpid(ppid)) {
        ppgnt = 3;
    } else if (length > config.maxProcessProgramBytes ||
               (programs.count(ppid) == 0 && programs.size() >= config.maxProcessPrograms)) {
        ppgnt = 2;
    }
    Writer w;
    Ack(w, ppgnt);
    Reply(m, 2, w);
}

// Checks, stores and then keeps a process program, and reports the change as an event after the
// reply. The body is kept byte for byte as received; decoding it into words serves as the check.
void Equipment::Impl::S7F3(const Message& m, const Node& b) {
    // L,2 { PPID, PPBODY } -> ACKC7
    if (!IsList(b, 2) || !b.items[0].IsText() || b.items[1].format != Format::Binary) {
        SendS9(7, m);
        return;
    }
    const std::string ppid = secs2::AsText(b.items[0]);
    std::uint8_t ackc7 = 0;
    std::vector<std::int32_t> words;
    int fault = 0;
    // Read before the program is kept, since afterwards the PPID would be found in either case. It
    // decides between status 1 (new) and 2 (replaced).
    const bool known = programs.count(ppid) != 0;
    if (!GoodPpid(ppid)) {
        ackc7 = 4;
    } else if (b.items[1].data.size() > config.maxProcessProgramBytes) {
        ackc7 = 2;
    } else if (!known && programs.size() >= config.maxProcessPrograms) {
        ackc7 = 3;
    } else if (!ProgramWords(b.items[1].data, words, fault)) {
        // The fault number doubles as the acknowledge code: 2 for a body of incomplete records, 1
        // for a record that names no exported parameter.
        ackc7 = static_cast<std::uint8_t>(fault);
    }
    if (ackc7 == 0) {
        state::Change change;
        change.programs.emplace_back(ppid, b.items[1].data);
        if (store.Apply(change) != state::Result::Ok) {
            Trace("S7F3: the process program cannot be stored: refused");
            ackc7 = 1;
        }
    }
    if (ackc7 == 0) {
        programs[ppid] = b.items[1].data;
        // Set before EmitEvent, so that reports linked to the event can carry this program's name
        // and status.
        dvPPChangeName = ppid;
        dvNumbers[kDvPPChangeStatus] = known ? 2 : 1;
    }
    Writer w;
    Ack(w, ackc7);
    Reply(m, 4, w);
    if (ackc7 == 0) EmitEvent(kCeProcessProgramChange);
}

void Equipment::Impl::S7F5(const Message& m, const Node& b) {
    // PPID -> L,2 { PPID, PPBODY }, or L,0 when there is none
    if (!b.IsText()) {
        SendS9(7, m);
        return;
    }
    const std::string ppid = secs2::AsText(b);
    const auto it = programs.find(ppid);
    // A stored copy takes precedence. Without one, the program the handler is running can still be
    // fetched by the host thread, which then owes the reply; if the queue refuses it, the host
    // gets the empty list below.
    if (it == programs.end() && GoodPpid(ppid) && ppid == ppExecName && linkUp) {
        // The set the handler runs: exported from the control now.
        if (Queue(m, b)) return;
    }
    Writer w;
    if (it == programs.end()) {
        w.List(0);
    } else {
        w.List(2);
        w.Ascii(ppid);
        w.Binary(it->second);
    }
    Reply(m, 6, w);
}

void Equipment::Impl::S7F17(const Message& m, const Node& b) {
    // L,n { PPID } -> ACKC7 (n = 0: every one)
    if (!b.IsList() || std::any_of(b.items.begin(), b.items.end(), [](const Node& n) { return !n.IsText(); })) {
        SendS9(7, m);
        return;
    }
    std::vector<std::string> ids;
    for (const Node& n : b.items) ids.push_back(secs2::AsText(n));
    // An empty request becomes the list of stored names. With no programs stored it stays empty,
    // and the answer is 0 with no store access and no events.
    if (ids.empty()) {
        for (const auto& [ppid, body] : programs) ids.push_back(ppid);
    }
    // One unknown PPID refuses the whole deletion with 4.
    const bool all = std::all_of(ids.begin(), ids.end(), [this](const std::string& s) { return programs.count(s) != 0; });
    std::uint8_t ackc7 = all ? 0 : 4;
    if (all && !ids.empty()) {
        state::Change change;
        change.deletedPrograms = ids;
        if (store.Apply(change) != state::Result::Ok) {
            Trace("S7F17: the deletion cannot be stored: refused");
            ackc7 = 1;
        }
    }
    Writer w;
    Ack(w, ackc7);
    Reply(m, 18, w);
    if (ackc7 != 0) return;
    // Removal and event go program by program, because dvPPChangeName and the status hold one
    // change at a time; a single event at the end would name just the last program. `ids` holds
    // copies of the names, so erasing from the map does not disturb the loop.
    for (const std::string& ppid : ids) {
        programs.erase(ppid);
        dvPPChangeName = ppid;
        dvNumbers[kDvPPChangeStatus] = 3;
        EmitEvent(kCeProcessProgramChange);
    }
}

void Equipment::Impl::S7F19(const Message& m, const Node&) {
    Writer w;
    w.List(programs.size());
    // The names come out sorted, as the map orders them.
    for (const auto& [ppid, body] : programs) w.Ascii(ppid);
    Reply(m, 20, w);
}

// ---------------------------------------------------------------------------
// 5. stream 10
// ---------------------------------------------------------------------------
void Equipment::Impl::S10F3(const Message& m, const Node& b) {
    // L,2 { TID, TEXT } -> ACKC10
    if (!IsList(b, 2) || b.items[0].format != Format::Binary || b.items[0].Count() != 1 || !b.items[1].IsText()) {
        SendS9(7, m);
        return;
    }
    const std::string text = secs2::AsText(b.items[1]);
    std::uint8_t ackc10 = 0;
    // Without a terminal hook there is nowhere to show the text, which gives 2 whatever its
    // length; a text over the limit gives 1.
    if (!hooks.terminal) {
        ackc10 = 2;
    } else if (text.size() > config.maxTerminalText) {
        ackc10 = 1;
    }
    Writer w;
    Ack(w, ackc10);
    Reply(m, 4, w);
    if (ackc10 == 0) {
        // The line is only noted here. The hook is called once the lock is released, so it does
        // not run with the model locked.
        lastTid = b.items[0].data[0];
        terminalLines.emplace_back(lastTid, text);
    }
}

void Equipment::Impl::S10F5(const Message& m, const Node& b) {
    // L,2 { TID, L,n { TEXT } } -> ACKC10
    if (!IsList(b, 2) || b.items[0].format != Format::Binary || b.items[0].Count() != 1 || !b.items[1].IsList() ||
        std::any_of(b.items[1].items.begin(), b.items[1].items.end(), [](const Node& n) { return !n.IsText(); })) {
        SendS9(7, m);
        return;
    }
    std::size_t total = 0;
    // The limit applies to the lines together: with a limit of 100, two lines of 60 bytes are
    // refused although either would pass alone.
    for (const Node& n : b.items[1].items) total += n.data.size();
    std::uint8_t ackc10 = !hooks.terminal ? 2 : total > config.maxTerminalText ? 1 : 0;
    Writer w;
    Ack(w, ackc10);
    Reply(m, 6, w);
    if (ackc10 == 0) {
        lastTid = b.items[0].data[0];
        // One entry per line, in the order sent and under the same TID. An empty list is accepted
        // and adds no lines.
        for (const Node& n : b.items[1].items) terminalLines.emplace_back(lastTid, secs2::AsText(n));
    }
}

}  // namespace gem
