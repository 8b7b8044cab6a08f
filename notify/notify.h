// notify.h: notifications from the link thread to the control's window.
//
// The link thread and the message handlers that run on it never fire events
// themselves. They post WM_USER+100 (1124) to the link window with a
// notification code in wParam and, in lParam, either a plain value or the
// address of a small payload record of 32-bit cells (malloc). The control's
// window procedure turns the notification into one event and frees the record.
//
// Sections
//   1. notification codes and payload kinds
//   2. payload records
//   3. posting operations (link thread)
//   4. the abnormal-device table
//   5. record release (control window)
//   6. work deferred to the control's thread
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// ---------------------------------------------------------------------------
// 1. notification codes and payload kinds
// ---------------------------------------------------------------------------
inline constexpr UINT kNotifyMessage = WM_USER + 100;  // 1124

// wParam of a notification: the message code of the handler message that
// caused it, or a link-status code. Every code posted anywhere is listed here.
enum NotifyCode : std::uint16_t {
    kNotifyLinkStatus1 = 1,  // link status codes: plain value = the code
    kNotifyLinkStatus2 = 2,
    kNotifyLinkStatus4 = 4,  // link down
    kNotifyLinkStatus5 = 5,
    kNotifyIdentification = 322,  // S1F65: 16-byte record {0, 0, 322, id}
    kNotifyStart = 617,           // S2F105: byte
    kNotifyStop = 619,            // S2F107: byte
    kNotifyLotend = 629,          // S2F117: 12-byte record
    kNotifyTmpalm = 647,          // S2F135: byte
    kNotifyDisplay = 663,         // S2F151, S7F67: 24-byte record
    kNotifyPgset = 667,           // S2F155: 16-bit value
    kNotifyAlarm = 1381,          // S5F101: 20-byte record
    kNotifyFstop = 1383,          // S5F103: plain 0 (table in AbnormalDutTable)
    kNotifySttdt = 1641,          // S6F105: 16-byte record
};

enum class NotifyPayload : std::uint8_t {
    Plain,   // lParam is the value itself
    Record,  // lParam is a malloc'ed record (or 0: nothing to fire)
};

// How the lParam of a notification with this code is to be read. Codes
// outside the table carry a record of at least four cells.
constexpr NotifyPayload NotifyPayloadOf(std::uint32_t code) {
    switch (code) {
        case kNotifyLinkStatus1:
        case kNotifyLinkStatus2:
        case kNotifyLinkStatus4:
        case kNotifyLinkStatus5:
        case kNotifyStart:
        case kNotifyStop:
        case kNotifyTmpalm:
        case kNotifyPgset:
        case kNotifyFstop:
            return NotifyPayload::Plain;
        default:
            return NotifyPayload::Record;
    }
}

// ---------------------------------------------------------------------------
// 2. payload records (32-bit cells)
// ---------------------------------------------------------------------------
using NotifyCell = std::int32_t;

inline constexpr std::size_t kLotendCells = 3;   // byte, u16, u16 (zero-extended)
inline constexpr std::size_t kRecord4Cells = 4;  // four 32-bit values, unchanged
inline constexpr std::size_t kSttdtCells = 4;    // i16, i16, i32, i32
inline constexpr std::size_t kAlarmCells = 5;    // i8, i8, i16, i32, i32
inline constexpr std::size_t kDisplayCells = 6;  // i16 x4, i32, i32

// ---------------------------------------------------------------------------
// 3. posting operations
// ---------------------------------------------------------------------------
// Each posts one WM_USER+100 to `window`. Called on the link thread (any
// thread is safe). A record that cannot be allocated means nothing is posted
// (the event is lost). A posting that fails (window gone) frees its record at
// once: the record never leaks.

// wParam = lParam = status.
void NotifyLinkStatus(std::uint16_t status, HWND window);
// lParam = the byte, zero-extended.
void NotifyByte(std::uint8_t value, HWND window, std::uint16_t code);
// lParam = the value, sign-extended.
void NotifyShort(std::int16_t value, HWND window, std::uint16_t code);
// 16-byte record: the four values unchanged.
void NotifyRecord4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, HWND window,
                   std::uint16_t code);
// 12-byte record: the byte and the two 16-bit values, zero-extended.
void NotifyLotend(std::uint8_t dt, std::uint16_t cnt, std::uint16_t max, HWND window,
                  std::uint16_t code);
// 24-byte record: four 16-bit values sign-extended, then the two 32-bit values.
void NotifyDisplay(std::int16_t typ, std::int16_t pg, std::int16_t fld, std::int16_t sw,
                   std::int32_t dt, std::int32_t add, HWND window, std::uint16_t code);
// 20-byte record: two bytes and one 16-bit value sign-extended, two 32-bit values.
void NotifyAlarm(std::int8_t kind, std::int8_t unit, std::int16_t num, std::int32_t dt,
                 std::int32_t add, HWND window, std::uint16_t code);
// 16-byte record: two 16-bit values sign-extended, two 32-bit values.
void NotifySttdt(std::int16_t kind, std::int16_t num, std::int32_t lotd, std::int32_t acmd,
                 HWND window, std::uint16_t code);
// values[0] is the device count n, then n triples. Stores them, widened with
// their sign, in AbnormalDutTable (n below 0 stores 0; n above 64 keeps the
// first 64 devices; never more triples than `values` holds), then posts
// lParam 0.
void NotifyAbnormal(std::span<const std::int16_t> values, HWND window, std::uint16_t code);

// ---------------------------------------------------------------------------
// 4. the abnormal-device table
// ---------------------------------------------------------------------------
// Module-wide: the count followed by up to 64 triples, all 0 at load. Written
// by the link thread (NotifyAbnormal), read by the host thread; a short lock
// keeps every copy consistent (a count never goes with another report's
// triples).
inline constexpr int kAbnormalDutMax = 64;
inline constexpr std::size_t kAbnormalDutCells = 1 + 3 * kAbnormalDutMax;  // 193
using AbnormalDutCells = std::array<std::int32_t, kAbnormalDutCells>;

// The writer behind NotifyAbnormal (same clamping). Returns the count stored.
int AbnormalDutStore(std::span<const std::int16_t> values);
// Copies the count and its triples (3n + 1 values) into `out`, at most
// out.size() values. Returns the number of values written.
std::size_t AbnormalDutCopy(std::span<std::int32_t> out);

// ---------------------------------------------------------------------------
// 5. record release
// ---------------------------------------------------------------------------
// Frees the payload of a notification that will not be handled (for instance
// still queued when the control's window goes away). Plain values are left
// alone; a record is freed.
void NotifyDiscard(WPARAM code, LPARAM lParam);

// ---------------------------------------------------------------------------
// 6. work deferred to the control's thread
// ---------------------------------------------------------------------------
// Some work the link thread starts must not run there because it sends a
// request and waits for its reply, which the link thread itself would have
// to receive while it waits (the change marker after a remote parameter set). The link thread posts
// WM_USER+102 (1126) to the link window with the work in wParam; the window
// procedure passes it to DialogueRunDeferred on the hosting program's
// thread. The message carries no pointer: a stray or repeated one only
// asks the owner of the work whether anything is pending.
inline constexpr UINT kDeferMessage = WM_USER + 102;  // 1126

enum DeferredWork : std::uint16_t {
    kDeferChangeMarker = 1,    // send the device-data changed flag
    kDeferTransferAnswer = 2,  // answer the handler's request for the parameter set
};

// Posts kDeferMessage with `work` to `window`. False when it could not be
// posted (no window, or the window is gone).
bool NotifyDefer(DeferredWork work, HWND window);
