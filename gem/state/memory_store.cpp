// memory_store.cpp: the state in memory (nothing survives the process).
#include "gem/state/store.h"

#include <algorithm>

namespace gem::state {

namespace {
// Upserts by name: a name not listed keeps its value, and of two entries with the same name the
// later one wins. The queue calls below share it with Apply, so that settings change together with
// the queue.
void Put(Saved& s, const std::vector<std::pair<std::string, std::int64_t>>& settings) {
    for (const auto& [name, v] : settings) s.settings[name] = v;
}
}  // namespace

Result MemoryStore::Load(Saved& out) {
    out = saved_;
    return Result::Ok;
}

// Checks failing before touching anything, so a refused change leaves saved_ as it was.
Result MemoryStore::Apply(const Change& c) {
    if (failing) return Result::Failed;
    // Clearing comes before the entries are stored, so one change can replace the whole set:
    // clearReports with report 5 leaves report 5 alone.
    if (c.clearReports) {
        saved_.reports.clear();
        saved_.links.clear();
    }
    for (const auto& [rptid, vids] : c.reports) {
        // An empty list means delete; no report or link is kept with an empty list.
        if (vids.empty()) {
            saved_.reports.erase(rptid);
        } else {
            saved_.reports[rptid] = vids;
        }
    }
    for (const auto& [ceid, rptids] : c.links) {
        if (rptids.empty()) {
            saved_.links.erase(ceid);
        } else {
            saved_.links[ceid] = rptids;
        }
    }
    // Only the disabled ones are kept: an event that was never mentioned counts as enabled. Alarms
    // work the same way.
    for (const auto& [ceid, on] : c.events) {
        if (on) {
            saved_.disabledEvents.erase(ceid);
        } else {
            saved_.disabledEvents.insert(ceid);
        }
    }
    for (const auto& [alid, on] : c.alarms) {
        if (on) {
            saved_.disabledAlarms.erase(alid);
        } else {
            saved_.disabledAlarms.insert(alid);
        }
    }
    for (const auto& [ecid, v] : c.constants) saved_.constants[ecid] = v;
    Put(saved_, c.settings);
    for (const auto& [ppid, body] : c.programs) saved_.programs[ppid] = body;
    // Runs after the programs are stored, so a ppid both stored and deleted in one change ends up
    // deleted.
    for (const std::string& ppid : c.deletedPrograms) saved_.programs.erase(ppid);
    // Unset means no change, while a set that is present but empty replaces the saved one.
    if (c.spoolFunctions) saved_.spoolFunctions = c.spoolFunctions;
    return Result::Ok;
}

Result MemoryStore::SpoolPush(const SpoolEntry& entry, bool dropOldest,
                              const std::vector<std::pair<std::string, std::int64_t>>& settings) {
    if (failing) return Result::Failed;
    if (dropOldest && !spool_.empty()) spool_.erase(spool_.begin());
    spool_.push_back(entry);
    // The number goes to the stored copy; the caller's entry is const and does not learn it.
    spool_.back().seq = next_++;
    Put(saved_, settings);
    return Result::Ok;
}

Result MemoryStore::SpoolFront(std::size_t n, std::vector<SpoolEntry>& out) {
    out.assign(spool_.begin(), spool_.begin() + static_cast<std::ptrdiff_t>(std::min(n, spool_.size())));
    return Result::Ok;
}

// An unknown seq removes nothing, yet the settings are stored and the result is Ok.
Result MemoryStore::SpoolErase(std::int64_t seq, const std::vector<std::pair<std::string, std::int64_t>>& settings) {
    if (failing) return Result::Failed;
    spool_.erase(std::remove_if(spool_.begin(), spool_.end(), [seq](const SpoolEntry& e) { return e.seq == seq; }),
                 spool_.end());
    Put(saved_, settings);
    return Result::Ok;
}

Result MemoryStore::SpoolPurge(const std::vector<std::pair<std::string, std::int64_t>>& settings) {
    if (failing) return Result::Failed;
    spool_.clear();
    Put(saved_, settings);
    return Result::Ok;
}

Result MemoryStore::InFlightPush(SpoolEntry& entry) {
    if (failing) return Result::Failed;
    // Both queues draw from next_, which lets InFlightToSpool merge them by seq. The number is
    // also written back to the caller, who needs it for InFlightErase.
    entry.seq = next_++;
    inFlight_.push_back(entry);
    return Result::Ok;
}

Result MemoryStore::InFlightErase(std::int64_t seq) {
    if (failing) return Result::Failed;
    inFlight_.erase(std::remove_if(inFlight_.begin(), inFlight_.end(),
                                   [seq](const SpoolEntry& e) { return e.seq == seq; }),
                    inFlight_.end());
    return Result::Ok;
}

Result MemoryStore::InFlightToSpool(
    std::uint64_t keep, std::uint64_t dropOldest,
    const std::vector<std::pair<std::string, std::int64_t>>& settings) {
    if (failing) return Result::Failed;
    // The drop is taken from the messages already spooled, before those in flight join them. With
    // 5 spooled, 3 in flight, keep 2 and dropOldest 1, the result is 5 - 1 + 2 = 6 spooled.
    spool_.erase(spool_.begin(),
                 spool_.begin() + static_cast<std::ptrdiff_t>(
                                      std::min<std::uint64_t>(dropOldest, spool_.size())));
    // Keeps the oldest, as entries are appended in seq order; the min stops resize from growing
    // the list with blank entries.
    inFlight_.resize(std::min<std::uint64_t>(keep, inFlight_.size()));
    spool_.insert(spool_.end(), inFlight_.begin(), inFlight_.end());
    std::stable_sort(spool_.begin(), spool_.end(),
                     [](const SpoolEntry& a, const SpoolEntry& b) { return a.seq < b.seq; });
    inFlight_.clear();
    Put(saved_, settings);
    return Result::Ok;
}

}  // namespace gem::state
