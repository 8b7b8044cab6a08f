// event_log.h: the event log's ring, without a window.
//
// Every event the control fires becomes one row: the time it arrived, the
// event's name and its arguments, and, for Dtmgr, whether it tells a change
// of the link (the handler's announcement Dtmgr (0, 0, 322, id, 0) is the
// link coming up, a link status (s, s, s, s, 0) with s = 4 the link going
// down). The ring keeps the last kCapacity rows; when older rows have been
// dropped, one marker row in front says how many.
#pragma once

#include "interface/dispatch_table.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

class QIODevice;
class QObject;

namespace Orxlib_tlb {
class TOrx;
}

namespace orxconsole {

// A row's event is its dispatch id in kEventTable (1..kEventCount), or
// kLogDropped for the marker row (args[0] rows were dropped).
inline constexpr std::int32_t kLogDropped = 0;

// "Start", "Alarm", ... as kEventTable names them, "(dropped)" for the marker.
[[nodiscard]] const char* LogEventName(std::int32_t event);

enum class LinkChange : std::uint8_t {
    None,
    Up,      // the handler announced itself
    Down,    // link status 4
    Status,  // another link status (1, 2, 5)
};

struct LogRow {
    std::int64_t msecs = 0;  // arrival, milliseconds since 1970-01-01 UTC
    std::int32_t event = kLogDropped;
    std::uint8_t argCount = 0;  // 0..6
    LinkChange link = LinkChange::None;
    std::array<std::int32_t, 6> args{};  // as the event gives them (shorts widened)
};

class EventLog {
  public:
    static constexpr std::size_t kCapacity = 100000;

    explicit EventLog(std::size_t capacity = kCapacity);

    // Appends one event (at most six arguments); the time is now unless given.
    void Append(std::int32_t event, std::span<const std::int32_t> args, std::int64_t msecs = -1);
    void Append(std::int32_t event, std::initializer_list<std::int32_t> args,
                std::int64_t msecs = -1) {
        Append(event, std::span<const std::int32_t>(args.begin(), args.size()), msecs);
    }

    // Rows in order, the marker row (when rows were dropped) first.
    [[nodiscard]] std::size_t Size() const;
    [[nodiscard]] LogRow Row(std::size_t i) const;
    [[nodiscard]] std::uint64_t Dropped() const { return dropped_; }
    // Every row appended so far, dropped ones included.
    [[nodiscard]] std::uint64_t Total() const { return total_; }
    void Clear();

    // The rows whose event is in `mask` (bit i for the event of dispatch id
    // i); the marker always passes.
    [[nodiscard]] std::vector<std::size_t> Matching(std::uint32_t mask) const;

    // "time,event,arg1..arg6,link": one header line, then one line a row
    // (the rows `mask` passes). False when the device cannot be written.
    bool WriteCsv(QIODevice& out, std::uint32_t mask = ~0u) const;

    // The cells a view shows: time (local, with milliseconds), event,
    // arguments joined by ", ", link change text ("link up", "link down").
    [[nodiscard]] static QString TimeText(const LogRow& row);
    [[nodiscard]] static QString ArgsText(const LogRow& row);
    [[nodiscard]] static QString LinkText(const LogRow& row);

  private:
    std::vector<LogRow> ring_;
    std::size_t capacity_;
    std::size_t head_ = 0;  // index of the oldest kept row when full
    std::uint64_t dropped_ = 0;
    std::uint64_t total_ = 0;
};

// Appends every event of the control to the log while `context` lives (the
// log must outlive it).
void ConnectEventLog(Orxlib_tlb::TOrx& orx, EventLog& log, QObject* context);

}  // namespace orxconsole
