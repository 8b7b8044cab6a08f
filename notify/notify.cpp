// Posting operations of the link thread and the abnormal-device table.
#include "notify/notify.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Allocates a record of N cells, fills it and posts it; frees it again when
// the window no longer takes messages.
template <std::size_t N>
void PostRecord(const std::array<NotifyCell, N>& cells, HWND window, std::uint16_t code) {
    // The memory comes from malloc because NotifyDiscard releases it with free; the two must be
    // changed together.
    auto* record = static_cast<NotifyCell*>(std::malloc(sizeof(NotifyCell) * N));
    if (record == nullptr) return;  // the event is lost
    std::copy(cells.begin(), cells.end(), record);
    // Once posted, the record belongs to the receiving side and must not be touched here, as the
    // window's thread may already have freed it. Only a failed post leaves it with this function.
    if (!PostMessageA(window, kNotifyMessage, code, reinterpret_cast<LPARAM>(record)))
        std::free(record);
}

// The value itself travels in lParam, so there is no memory to release afterwards.
void PostPlain(LPARAM value, HWND window, std::uint16_t code) {
    (void)PostMessageA(window, kNotifyMessage, code, value);
}

struct AbnormalTable {
    std::mutex mu;
    // Each entry takes three cells after the count, so entry k, counted from 1, starts at cell 3k
    // - 2.
    AbnormalDutCells cells{};  // guarded by mu; cells[0] = count 0..64
};

AbnormalTable& Abnormal() {
    static AbnormalTable table;
    return table;
}

}  // namespace

void NotifyLinkStatus(std::uint16_t status, HWND window) {
    PostPlain(static_cast<LPARAM>(status), window, status);
}

void NotifyByte(std::uint8_t value, HWND window, std::uint16_t code) {
    PostPlain(static_cast<LPARAM>(value), window, code);
}

void NotifyShort(std::int16_t value, HWND window, std::uint16_t code) {
    // The cast keeps the sign: -1 arrives as an lParam of -1, not 65535.
    PostPlain(static_cast<LPARAM>(value), window, code);
}

void NotifyRecord4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, HWND window,
                   std::uint16_t code) {
    PostRecord(std::array<NotifyCell, kRecord4Cells>{static_cast<NotifyCell>(a),
                                                     static_cast<NotifyCell>(b),
                                                     static_cast<NotifyCell>(c),
                                                     static_cast<NotifyCell>(d)},
               window, code);
}

void NotifyLotend(std::uint8_t dt, std::uint16_t cnt, std::uint16_t max, HWND window,
                  std::uint16_t code) {
    PostRecord(std::array<NotifyCell, kLotendCells>{dt, cnt, max}, window, code);
}

void NotifyDisplay(std::int16_t typ, std::int16_t pg, std::int16_t fld, std::int16_t sw,
                   std::int32_t dt, std::int32_t add, HWND window, std::uint16_t code) {
    PostRecord(std::array<NotifyCell, kDisplayCells>{typ, pg, fld, sw, dt, add}, window, code);
}

void NotifyAlarm(std::int8_t kind, std::int8_t unit, std::int16_t num, std::int32_t dt,
                 std::int32_t add, HWND window, std::uint16_t code) {
    PostRecord(std::array<NotifyCell, kAlarmCells>{kind, unit, num, dt, add}, window, code);
}

void NotifySttdt(std::int16_t kind, std::int16_t num, std::int32_t lotd, std::int32_t acmd,
                 HWND window, std::uint16_t code) {
    PostRecord(std::array<NotifyCell, kSttdtCells>{kind, num, lotd, acmd}, window, code);
}

void NotifyAbnormal(std::span<const std::int16_t> values, HWND window, std::uint16_t code) {
    (void)AbnormalDutStore(values);
    // Posted after the table is stored, so the receiver finds the new values. The message carries
    // no data: if two come close together, the first may already see the table of the second.
    PostPlain(0, window, code);
}

int AbnormalDutStore(std::span<const std::int16_t> values) {
    // The first value is the claimed number of entries; empty input counts as 0 and so empties the
    // table.
    int count = values.empty() ? 0 : values[0];
    count = std::clamp(count, 0, kAbnormalDutMax);
    // Never read past the values handed in.
    const int available = values.empty() ? 0 : static_cast<int>((values.size() - 1) / 3);
    // With a claim of 3 but only 7 values, (7 - 1) / 3 = 2 entries are complete, and 2 is stored
    // as the count.
    count = std::min(count, available);

    AbnormalTable& table = Abnormal();
    std::lock_guard lock(table.mu);
    table.cells[0] = count;
    // Cells beyond the new count keep old values; the count in cells[0] is what makes them
    // invalid.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(3 * count); ++i)
        table.cells[i] = values[i];
    return count;
}

std::size_t AbnormalDutCopy(std::span<std::int32_t> out) {
    AbnormalTable& table = Abnormal();
    std::lock_guard lock(table.mu);
    // A count of 2 gives 1 + 3 * 2 = 7 cells. A shorter out receives only the front part, so the
    // caller must compare the returned number with the count in the first cell.
    const auto used = static_cast<std::size_t>(1 + 3 * table.cells[0]);
    const std::size_t n = std::min(used, out.size());
    std::copy_n(table.cells.begin(), n, out.begin());
    return n;
}

void NotifyDiscard(WPARAM code, LPARAM lParam) {
    // For a plain payload lParam is a number, and freeing it as a pointer would corrupt the heap.
    // The code must therefore be the one the message was posted with.
    if (lParam == 0 || NotifyPayloadOf(static_cast<std::uint32_t>(code)) == NotifyPayload::Plain)
        return;
    std::free(reinterpret_cast<void*>(lParam));
}

bool NotifyDefer(DeferredWork work, HWND window) {
    // False means the message was not queued, so the work will not be started by it.
    return PostMessageA(window, kDeferMessage, work, 0) != FALSE;
}
