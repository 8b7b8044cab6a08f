// direct_command.cpp: direct commands to the handler's I/O points -
// DcmndExecCall and its reply handler.
//
// Sections
//   1. status texts, timeouts and result words
//   2. the status line
//   3. DcmndExecCall
//   4. reply handler: S2F160
#include "datamgr/points.h"
#include "dialogue/dialogue_private.h"
#include "panel/value_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. status texts, timeouts and result words
// ---------------------------------------------------------------------------
// Result word: bit 31 a flag (letter B), bits 24..30 the status code, bits
// 0..23 the value.
constexpr std::uint32_t kFlagBit = 0x80000000u;
constexpr std::uint32_t kValueMask = 0x00FFFFFFu;
constexpr int kCodeShift = 24;
constexpr std::uint32_t kCodeMask = 0x7F;

// The status texts by status code, twelve characters each.
// clang-format off
constexpr std::array<std::string_view, 32> kStatusTexts{
    " Reserved   ", "  Start Ope.", " Loader Ope.", "   Test Ope.",   //  0..3
    " Mainte Ope.", "  Temp. Ope.", "  Code Error", "  Move Error",   //  4..7
    " Interlocked", "  Cover Open", " TimeOut Err", " Unknown Err",   //  8..11
    " Psswd Level", " Reserved 13", " Reserved 14", " Reserved 15",   // 12..15
    "            ", "            ", "      OFF   ", "      ON    ",   // 16..19
    "      RIGHT ", "      LEFT  ", "      DOWN  ", "      UP    ",   // 20..23
    "      REAR  ", "      FRONT ", "      CLOSE ", "      OPEN  ",   // 24..27
    "      HIGH  ", "      LOW   ", "      CW    ", "      CCW   ",   // 28..31
};
// clang-format on
constexpr std::uint32_t kCodeError = 6;
constexpr std::uint32_t kCodeTimeout = 10;
constexpr std::uint32_t kCodeUnknown = 11;
constexpr std::uint32_t kCodeBlank = 16;
constexpr std::uint32_t kLetterCTexts = 16;  // letter C shows codes below this

// Letter B: eight blanks, then a voltage below 5.1 V, or HIGH / LOW.
constexpr std::string_view kVoltagePad = "        ";
constexpr std::uint32_t kVoltageLimit = 51;  // tenths of a volt
constexpr std::string_view kVoltageUnit = "V";
constexpr std::string_view kHigh = "HIGH";
constexpr std::string_view kLow = " LOW";

// The words a command gets when no answer of the handler's came.
constexpr std::uint32_t kWordLinkDown = kCodeUnknown << kCodeShift;  // 0x0B000000
constexpr std::uint32_t kWordNoReply = kCodeTimeout << kCodeShift;   // 0x0A000000

// Reply timeouts by the command's letter, in units of 10 ms.
struct LetterTimeout {
    char letter;  // 0 ends the table: every other letter
    DWORD tens;
};
constexpr LetterTimeout kTimeouts[] = {
    {'A', 6000}, {'B', 3000}, {'C', 18000}, {'I', 300}, {'R', 24000}, {0, 3000},
};

DWORD TimeoutOf(char letter) {
    const LetterTimeout* t = kTimeouts;
    while (t->letter != 0 && t->letter != letter) ++t;
    return t->tens * 10;
}

constexpr std::size_t kCommandLength = 4;  // a capital letter and three digits
constexpr int kPointNumberMax = 999;

// A capital letter, then three characters read as a decimal number 0..999,
// naming a point of this machine.
bool CommandValid(std::string_view dcmnd) {
    if (dcmnd.size() != kCommandLength || dcmnd[0] < 'A' || dcmnd[0] > 'Z') return false;
    const std::int32_t number = DecimalValue(dcmnd.substr(1));
    return number >= 0 && number <= kPointNumberMax && PointValid(dcmnd);
}

// ---------------------------------------------------------------------------
// 2. the status line
// ---------------------------------------------------------------------------
std::string LineStart(std::string_view dcmnd) {
    const PointNameText name = PointName(dcmnd);
    std::string line(name.begin(), name.end());
    line += dcmnd;
    return line;
}

// The text after the point name and the command for a valid command.
std::string StatusOf(char letter, std::uint32_t word) {
    const std::uint32_t code = (word >> kCodeShift) & kCodeMask;
    if (letter == 'B') {
        std::string text(kVoltagePad);
        const std::uint32_t value = word & kValueMask;
        if ((word & kFlagBit) == 0 && value < kVoltageLimit) {
            text += FixedString(static_cast<std::int32_t>(value), 1);
            text += kVoltageUnit;
        } else {
            text += (word & kFlagBit) == 0 ? kHigh : kLow;
        }
        return text;
    }
    if (letter == 'C') return std::string(kStatusTexts[code < kLetterCTexts ? code : kCodeBlank]);
    return std::string(code < kStatusTexts.size() ? kStatusTexts[code]
                                                  : kStatusTexts[kCodeUnknown]);
}

// Writes the line into the caller's work area, cut so that it and its NUL fit.
void WriteLine(CallerBuf buf, std::string_view line) {
    if (buf.data == nullptr || buf.capacity == 0) return;
    const std::size_t n = std::min(line.size(), buf.capacity - 1);
    std::memcpy(buf.data, line.data(), n);
    buf.data[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. DcmndExecCall
// ---------------------------------------------------------------------------
std::int32_t DcmndExecCall(CallerBuf buf, std::string_view dcmnd, std::int16_t sw, std::int32_t& dt,
                           HWND hwnd) {
    if (!CommandValid(dcmnd)) {
        dt = 0;
        WriteLine(buf, LineStart(dcmnd) + std::string(kStatusTexts[kCodeError]));
        return 1;
    }

    // L,2 { A dcmnd, I2[1] sw }: 12 bytes.
    auto write = [dcmnd, sw](std::uint8_t* out) {
        int size = 0;
        out = ItemPutHeader(out, kItemList, 2, size);
        out = ItemPut(dcmnd.data(), ItemFormatCount(kItemA, kCommandLength), out, size);
        ItemPut(&sw, ItemFormatCount(kItemI2, 1), out, size);
        return size;
    };
    // The reply's I4 goes here; without one the word keeps the caller's value.
    std::int32_t word = dt;
    const RequestPlan plan{
        kS2F159,
        kS2F160,
        2 + 2 + kCommandLength + 2 + sizeof sw,
        LayoutOf(write),
        ReplyOutput{kS2F160, reinterpret_cast<std::uint8_t*>(&word), sizeof word},
        TimeoutOf(dcmnd[0])};
    switch (RunRequest(plan, buf, hwnd).end) {
        case RequestEnd::Done:
            break;
        case RequestEnd::LinkDown:
            word = static_cast<std::int32_t>(kWordLinkDown);
            break;
        case RequestEnd::Refused:
        case RequestEnd::SendRefused:
        case RequestEnd::NoReply:
            word = static_cast<std::int32_t>(kWordNoReply);
            break;
    }
    dt = word;
    WriteLine(buf, LineStart(dcmnd) + StatusOf(dcmnd[0], static_cast<std::uint32_t>(word)));
    return 0;
}

// ---------------------------------------------------------------------------
// 4. reply handler
// ---------------------------------------------------------------------------
std::uint16_t OnS2F160(Block& block, MessageDesc&, std::uint16_t blockWord, HWND window) {
    const Assembly assembly = AssembleBlock(block, blockWord);
    if (assembly.step == AssemblyStep::Partial) return 0;
    if (assembly.step == AssemblyStep::Dropped && (blockWord & kEndBit) == 0) return 0;
    LPARAM where = 0;
    // The I4's values go to the waiting command's result word (one value is
    // expected; the rest find no room). With no command waiting, nothing is
    // written anywhere. An end block too large for WorkBuffer, or a reply
    // whose first item is not I4, still ends the wait.
    const ItemView first = FirstItem(assembly.message);
    (void)WithReplyOutput(kS2F160, [&](std::span<std::uint8_t> out) {
        where = reinterpret_cast<LPARAM>(out.data());
        if (!first.valid || first.format != kItemI4) return;
        const std::size_t n = std::min<std::size_t>(first.count, out.size() / sizeof(std::int32_t));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = ItemLong(first, static_cast<std::uint32_t>(i));
            std::memcpy(out.data() + i * sizeof v, &v, sizeof v);
        }
    });
    PostReply(window, kS2F160, where);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

}  // namespace orx
