// reports.cpp: the messages the handler sends of its own accord - start,
// stop, lot end, temperature alarm, display change, page and clock
// inquiries, alarm and abnormal devices.
//
// Every handler here runs on the link thread. A report that expects a reply
// is answered in its own transaction; a report that expects none clears the
// handler exchange flag 0x0008 once handled. Reports are handled whether the
// link is up or down.
//
// Sections
//   1. start, stop, lot end, temperature alarm
//   2. display report and page inquiry (panel model)
//   3. clock inquiry
//   4. alarm report
//   5. abnormal-device report
#include "notify/notify.h"
#include "dialogue/dialogue_private.h"
#include "dialogue/panel_access.h"

#include <algorithm>
#include <ctime>

#include <orxclock.h>

namespace orx {
namespace {

// B[1] = x
std::array<std::uint8_t, 3> OneByteItem(std::uint8_t x) {
    return {kItemB | 1, 1, x};
}

// The first byte of a first item of format B, else 0.
std::uint8_t FirstByteOfB(std::span<const std::uint8_t> message) {
    const ItemView first = FirstItem(message);
    if (!first.valid || first.format != kItemB || first.count == 0) return 0;
    return ItemByte(first, 0);
}

// Start and stop: x from the B item, W0 bits 0 and 1 changed, event, echo.
std::uint16_t RunReport(Block& block, MessageDesc& desc, HWND window, bool start) {
    const std::uint8_t x = FirstByteOfB(BlockData(block));
    const std::uint32_t bits = x & 3u;
    if (start)
        StatusWords[0].fetch_or(bits);
    else
        StatusWords[0].fetch_and(~bits);
    NotifyByte(x, window, start ? kNotifyStart : kNotifyStop);
    SendReply(desc, start ? kS2F106 : kS2F108, OneByteItem(x));
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. start, stop, lot end, temperature alarm
// ---------------------------------------------------------------------------
std::uint16_t OnS2F105(Block& block, MessageDesc& desc, std::uint16_t, HWND window) {
    return RunReport(block, desc, window, true);
}

std::uint16_t OnS2F107(Block& block, MessageDesc& desc, std::uint16_t, HWND window) {
    return RunReport(block, desc, window, false);
}

std::uint16_t OnS2F117(Block& block, MessageDesc& desc, std::uint16_t, HWND window) {
    // L,3 { B[1] b, U2[1] p1, U2[1] p2 }: a one-byte element gives b (the last
    // one wins); a two-byte element at position i gives values i, i + 1, ...
    // of which positions 1 and 2 are kept.
    const std::span<const std::uint8_t> message = BlockData(block);
    std::uint8_t b = 0;
    std::array<std::uint16_t, 3> values{};
    ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
        const int size = ItemElementSize(e.format);
        if (size == 1 && e.count > 0) b = ItemByte(e, 0);
        if (size == 2)
            for (std::uint32_t j = 0; j < e.count && i + j < values.size(); ++j)
                values[i + j] = ItemWord(e, j);
    });
    NotifyLotend(b, values[1], values[2], window, kNotifyLotend);
    SendReply(desc, kS2F118, OneByteItem(0));
    return 0;
}

std::uint16_t OnS2F135(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    const std::uint8_t t = FirstByteOfB(BlockData(block));
    if (t != 0) NotifyByte(t, window, kNotifyTmpalm);
    BoardClearFlag(kFlagHandlerExchange);
    return 0;
}

// ---------------------------------------------------------------------------
// 2. display report and page inquiry
// ---------------------------------------------------------------------------
std::uint16_t OnS2F151(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    // L,2 { I2[4] {typ, pg, fld, sw}, I4[2] {dt, add} }: every two-byte
    // element writes w0, w1, ... from w0 on, every four-byte element d0, d1,
    // ... from d0 on.
    const std::span<const std::uint8_t> message = BlockData(block);
    std::array<std::uint16_t, 4> w{};
    std::array<std::uint32_t, 2> d{};
    ForEachElement(FirstItem(message), message, [&](std::uint32_t, const ItemView& e) {
        const int size = ItemElementSize(e.format);
        if (size == 2)
            for (std::uint32_t j = 0; j < e.count && j < w.size(); ++j) w[j] = ItemWord(e, j);
        if (size == 4)
            for (std::uint32_t j = 0; j < e.count && j < d.size(); ++j) d[j] = ItemLong(e, j);
    });
    const auto typ = static_cast<std::int16_t>(w[0]);
    const auto pg = static_cast<std::int16_t>(w[1]);
    const auto fld = static_cast<std::int16_t>(w[2]);
    const auto sw = static_cast<std::int16_t>(w[3]);
    if (fld != -1) {
        if (typ == 2) DisplaySetField(pg, fld, static_cast<std::int32_t>(d[0]));
        NotifyDisplay(typ, pg, fld, sw, static_cast<std::int32_t>(d[0]),
                      static_cast<std::int32_t>(d[1]), window, kNotifyDisplay);
    }
    // The exchange is over also when the report names no field.
    BoardClearFlag(kFlagHandlerExchange);
    return 0;
}

std::uint16_t OnS2F153(Block& block, MessageDesc& desc, std::uint16_t, HWND) {
    // I2 s: 0 asks the current page, 1 the previous one. A report without an
    // I2 value asks nothing known and is answered like any other s.
    const ItemView first = FirstItem(BlockData(block));
    const bool hasSelector = first.valid && first.format == kItemI2 && first.count > 0;
    const std::int16_t s = hasSelector ? static_cast<std::int16_t>(ItemWord(first, 0)) : -1;
    const PageInquiry page = PageInquire(s);
    const std::array<std::uint16_t, 3> values{static_cast<std::uint16_t>(page.page),
                                              static_cast<std::uint16_t>(page.mem2),
                                              static_cast<std::uint16_t>(page.mem3)};
    std::array<std::uint8_t, 2 + 3 * 2> reply{};
    int size = 0;
    ItemPut(values.data(), ItemFormatCount(kItemI2, 3), reply.data(), size);
    SendReply(desc, kS2F154, reply);
    return 0;
}

// ---------------------------------------------------------------------------
// 3. clock inquiry
// ---------------------------------------------------------------------------
std::uint16_t OnS2F157(Block&, MessageDesc& desc, std::uint16_t, HWND) {
    // First reading: seconds since 1970. Second, detailed reading: seconds,
    // milliseconds, the standard time zone's minutes west of UTC and whether
    // summer time is in force.
    const std::time_t seconds = std::time(nullptr);
    std::time_t nowSeconds = 0;
    long nowMs = 0;
    OrxWallClock(&nowSeconds, &nowMs);
    std::tm local{};
    long utcOffset = 0;
    (void)OrxLocalTime(nowSeconds, &local, &utcOffset);
    const std::int32_t dst = local.tm_isdst > 0 ? 1 : 0;
    const std::int32_t minutesWest =
        -static_cast<std::int32_t>((utcOffset - (dst != 0 ? 3600 : 0)) / 60);
    const std::array<std::uint32_t, 5> values{
        static_cast<std::uint32_t>(seconds), static_cast<std::uint32_t>(dst),
        static_cast<std::uint32_t>(nowMs), static_cast<std::uint32_t>(nowSeconds),
        static_cast<std::uint32_t>(minutesWest)};
    std::array<std::uint8_t, 2 + 5 * 4> reply{};
    int size = 0;
    ItemPut(values.data(), ItemFormatCount(kItemU4, 5), reply.data(), size);
    SendReply(desc, kS2F158, reply);
    return 0;
}

// ---------------------------------------------------------------------------
// 4. alarm report
// ---------------------------------------------------------------------------
std::uint16_t OnS5F101(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    // L,4 { B[8] status bytes, U4 alarm code, U4 dt, U4 add }: a one-byte
    // element is taken as the status bytes; a four-byte element at position i
    // gives a(i), a(i + 1), ... up to a3.
    const std::span<const std::uint8_t> message = BlockData(block);
    std::array<std::uint32_t, 4> a{};
    ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
        const int size = ItemElementSize(e.format);
        if (size == 1) StatusBytesStore(std::span<const std::uint8_t>(e.data, e.count));
        if (size == 4)
            for (std::uint32_t j = 0; j < e.count && i + j < a.size(); ++j)
                a[i + j] = ItemLong(e, j);
    });
    const std::uint32_t c = a[1];
    if (c != 0)
        NotifyAlarm(static_cast<std::int8_t>(c >> 24), static_cast<std::int8_t>(c >> 16),
                    static_cast<std::int16_t>(c), static_cast<std::int32_t>(a[2]),
                    static_cast<std::int32_t>(a[3]), window, kNotifyAlarm);
    BoardClearFlag(kFlagHandlerExchange);
    return 0;
}

// ---------------------------------------------------------------------------
// 5. abnormal-device report
// ---------------------------------------------------------------------------
namespace {
// The report's values before they go to AbnormalDutTable: the count and 64
// triples. Link thread only; keeps the last report's values.
std::array<std::int16_t, kAbnormalDutCells> abnormalStaging{};
}  // namespace

std::uint16_t OnS5F103(Block& block, MessageDesc&, std::uint16_t blockWord, HWND window) {
    const Assembly assembly = AssembleBlock(block, blockWord);
    if (assembly.step == AssemblyStep::Partial) return 0;
    if (assembly.step == AssemblyStep::Dropped) {
        if ((blockWord & kEndBit) == 0) return 0;
        // The end block of a report too large for WorkBuffer: the report is
        // lost, but the exchange is over.
        BoardClearFlag(kFlagHandlerExchange);
        return 1;
    }
    // L,(1 + 3n) { U2 n, then 3n U2 values }: a two-byte element at position
    // i gives staging[i], staging[i + 1], ...; values past 64 devices are
    // not kept.
    const std::span<const std::uint8_t> message = assembly.message;
    ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
        if (ItemElementSize(e.format) != 2) return;
        for (std::uint32_t j = 0; j < e.count && i + j < abnormalStaging.size(); ++j)
            abnormalStaging[i + j] = static_cast<std::int16_t>(ItemWord(e, j));
    });
    // More than 64 devices named: the first 64 are kept and the stored count
    // says 64.
    NotifyAbnormal(abnormalStaging, window, kNotifyFstop);
    BoardClearFlag(kFlagHandlerExchange);
    return 0;
}

}  // namespace orx
