// event_log.cpp: the event log's ring and its CSV form.
#include "console/event_log.h"

#include "console/orx_wrapper.h"

#include <QDateTime>
#include <QIODevice>

namespace orxconsole {
namespace {

// The link status the control reports: the code in typ, kind, num and dt.
constexpr std::int32_t kLinkDownStatus = 4;
// The handler's announcement: Dtmgr (0, 0, 322, identification, 0).
constexpr std::int32_t kAnnouncement = 322;

// Classifies a row by its arguments alone, so args and argCount must be filled in first. Events
// other than Dtmgr, and rows with fewer than five arguments, give None.
LinkChange LinkOf(std::int32_t event, const LogRow& row) {
    if (event != kEventDtmgr || row.argCount < 5) return LinkChange::None;
    const auto& a = row.args;
    if (a[0] == 0 && a[1] == 0 && a[2] == kAnnouncement) return LinkChange::Up;
    // The non-zero test keeps this form apart from the announcement, which starts with 0. So (4,
    // 4, 4, 4, 0) is Down, (2, 2, 2, 2, 0) is Status and (2, 2, 2, 3, 0) is None.
    if (a[0] != 0 && a[0] == a[1] && a[1] == a[2] && a[2] == a[3] && a[4] == 0)
        return a[0] == kLinkDownStatus ? LinkChange::Down : LinkChange::Status;
    return LinkChange::None;
}

}  // namespace

const char* LogEventName(std::int32_t event) {
    // The marker is no control event, so it is answered before the table lookup. An id the table
    // lacks gives "?", not null.
    if (event == kLogDropped) return "(dropped)";
    const EventDesc* desc = FindEvent(event);
    return desc != nullptr ? desc->name : "?";
}

// A capacity of 0 becomes 1, since Append takes a remainder by it once the ring is full.
EventLog::EventLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    // Reserves at most 4096 rows up front; a larger ring grows as events arrive.
    ring_.reserve(std::min<std::size_t>(capacity_, 4096));
}

void EventLog::Append(std::int32_t event, std::span<const std::int32_t> args, std::int64_t msecs) {
    LogRow row;
    row.msecs = msecs >= 0 ? msecs : QDateTime::currentMSecsSinceEpoch();
    row.event = event;
    for (const std::int32_t a : args) {
        // Arguments past the sixth are left out of the row.
        if (row.argCount == row.args.size()) break;
        row.args[row.argCount++] = a;
    }
    row.link = LinkOf(event, row);
    ++total_;
    if (ring_.size() < capacity_) {
        ring_.push_back(row);
        return;
    }
    // The ring is full: the new row replaces the oldest and head_ moves to the next oldest. With
    // capacity 3, the fourth event lands in slot 0, head_ becomes 1 and dropped_ becomes 1.
    ring_[head_] = row;
    head_ = (head_ + 1) % capacity_;
    ++dropped_;
}

std::size_t EventLog::Size() const {
    return ring_.size() + (dropped_ > 0 ? 1 : 0);
}

// Returns a copy, because the marker is built on request and is not stored in the ring. i must be
// below Size(), so an empty log has no valid index.
LogRow EventLog::Row(std::size_t i) const {
    if (dropped_ > 0) {
        if (i == 0) {
            LogRow marker;
            marker.event = kLogDropped;
            marker.argCount = 1;
            // The count is capped to fit a 32-bit argument; Dropped() gives it in full.
            marker.args[0] =
                static_cast<std::int32_t>(std::min<std::uint64_t>(dropped_, INT32_MAX));
            marker.msecs = ring_[head_].msecs;
            return marker;
        }
        --i;
    }
    // Until the ring fills, head_ is 0 and this is plain indexing. With capacity 3 and four events
    // appended, row 1 becomes i = 0 and reads slot 1, the second event.
    return ring_[(head_ + i) % ring_.size()];
}

// total_ keeps counting, so a reader comparing Total() does not notice a clear. head_ must return
// to 0 because the ring fills from the front again.
void EventLog::Clear() {
    ring_.clear();
    head_ = 0;
    dropped_ = 0;
}

// The results are indices for Row(), not ring slots, and hold until the log next changes.
std::vector<std::size_t> EventLog::Matching(std::uint32_t mask) const {
    std::vector<std::size_t> rows;
    const std::size_t n = Size();
    rows.reserve(n);
    const std::size_t offset = dropped_ > 0 ? 1 : 0;
    if (offset != 0) rows.push_back(0);
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        const LogRow& row = ring_[(head_ + i) % ring_.size()];
        // The shift is defined for ids 0 to 31 only. The offset makes room for the marker at index
        // 0.
        if ((mask >> static_cast<unsigned>(row.event)) & 1u) rows.push_back(i + offset);
    }
    return rows;
}

QString EventLog::TimeText(const LogRow& row) {
    return QDateTime::fromMSecsSinceEpoch(row.msecs).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString EventLog::ArgsText(const LogRow& row) {
    if (row.event == kLogDropped) return QStringLiteral("%1 older rows dropped").arg(row.args[0]);
    QString text;
    for (int i = 0; i < row.argCount; ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QString::number(row.args[static_cast<std::size_t>(i)]);
    }
    return text;
}

QString EventLog::LinkText(const LogRow& row) {
    switch (row.link) {
        case LinkChange::Up:
            return QStringLiteral("link up");
        case LinkChange::Down:
            return QStringLiteral("link down");
        case LinkChange::Status:
            return QStringLiteral("link status %1").arg(row.args[0]);
        case LinkChange::None:
            break;
    }
    return {};
}

// Each line has the same nine columns, with empty cells for absent arguments: Dtmgr (0, 0, 322, 7,
// 0) ends in ",0,0,322,7,0,,link up".
bool EventLog::WriteCsv(QIODevice& out, std::uint32_t mask) const {
    QByteArray text = "time,event,arg1,arg2,arg3,arg4,arg5,arg6,link\n";
    for (const std::size_t i : Matching(mask)) {
        const LogRow row = Row(i);
        text += TimeText(row).toLatin1();
        text += ',';
        text += LogEventName(row.event);
        for (std::size_t a = 0; a < row.args.size(); ++a) {
            text += ',';
            if (a < row.argCount) text += QByteArray::number(row.args[a]);
        }
        text += ',';
        text += row.event == kLogDropped ? QByteArray("dropped") : LinkText(row).toLatin1();
        text += '\n';
        // Text goes out in pieces of about 1 MiB, so a long log is not built up whole in memory.
        // After a failed write, earlier pieces may already be in the device.
        if (text.size() > (1 << 20)) {
            if (out.write(text) != text.size()) return false;
            text.clear();
        }
    }
    return out.write(text) == text.size();
}

void ConnectEventLog(Orxlib_tlb::TOrx& orx, EventLog& log, QObject* context) {
    EventLog* l = &log;
    QObject::connect(&orx, &Orxlib_tlb::TOrx::OrxEvent, context,
                     [l](int id, const QList<qint32>& values) {
                         // The span only views the signal's list; Append copies the values before
                         // the list can go away.
                         l->Append(id, std::span<const std::int32_t>(values.data(), values.size()));
                     });
}

}  // namespace orxconsole
