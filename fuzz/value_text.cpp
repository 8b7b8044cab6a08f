// The value texts: decimal and fixed-point reading, integer and fixed-point
// text into callers' buffers of every size, and stores from text into the
// panel model (PanelStorePrmt with the page's check routines, then the
// after-change routine) on any page of the directory.
//
// Input: operations until the input ends, each an operation byte and its
// fields. A text is a length byte and that many bytes. Checks: a text
// written into a caller's buffer stays inside it and is terminated; the text
// of a value reads back as the value; a refused store leaves the
// parameter's word as it was.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_link.h"
#include "panel/panel.h"
#include "panel/value_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxOperations = 32;

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "value text: %s (%s)\n", what, detail.c_str());
    std::abort();
}

std::string_view Text(fuzz::Input& in) {
    const auto bytes = in.Take(in.U8());
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A caller's buffer of exactly `size` bytes (heap, so a write past it is caught).
struct CallerText {
    explicit CallerText(std::size_t n) : size(n), bytes(std::make_unique<char[]>(n)) {
        std::memset(bytes.get(), 'x', n);
    }
    std::span<char> Span() const { return {bytes.get(), size}; }
    std::size_t size;
    std::unique_ptr<char[]> bytes;
};

// IntegerText / FixedText into a buffer of `size` bytes against the whole text.
void CheckWritten(const CallerText& out, int full, const std::string& whole) {
    if (full != static_cast<int>(whole.size())) Broken("length differs from the text", whole);
    if (out.size == 0) return;
    const std::size_t n = std::min(whole.size(), out.size - 1);
    if (std::memcmp(out.bytes.get(), whole.data(), n) != 0 || out.bytes[n] != '\0')
        Broken("buffer does not hold the text's head", whole);
}

void IntegerOp(fuzz::Input& in) {
    const auto value = static_cast<std::int32_t>(in.U32());
    const int base = in.U8() % 40;
    CallerText out(in.U8() % 24);
    const int full = orx::IntegerText(value, out.Span(), base);
    CheckWritten(out, full, orx::IntegerString(value, base));
    if (orx::DecimalValue(orx::IntegerString(value)) != value)
        Broken("decimal text does not read back", orx::IntegerString(value));
}

void FixedOp(fuzz::Input& in) {
    const auto value = static_cast<std::int32_t>(in.U32());
    const int decimals = in.U8() % 5;
    CallerText out(in.U8() % 24);
    const int full = orx::FixedText(value, out.Span(), decimals);
    CheckWritten(out, full, orx::FixedString(value, decimals));
    if (decimals >= 1 && decimals <= 3 &&
        orx::FixedValue(orx::FixedString(value, decimals), decimals) != value)
        Broken("fixed-point text does not read back", orx::FixedString(value, decimals));
}

void StoreOp(fuzz::Input& in) {
    const std::uint8_t how = in.U8();
    std::int16_t page = 0;
    if ((how & 1) != 0) {
        page = static_cast<std::int16_t>(in.U16());
    } else {
        page = orx::PanelDirectory()[in.Below(orx::kDirectoryEntries)].page;
    }
    const int index = static_cast<int>(in.Below16(orx::PanelPrmtCount(page) + 2)) - 1;
    const std::int32_t own = orx::PanelReadPrmt(page, index, {}, 0);
    const std::int32_t type = (how & 2) != 0 ? in.U8() % 15 : own;
    const bool testLevel = (how & 4) != 0;
    const std::string text(Text(in));

    const std::int32_t before = orx::PanelPrmtWordValue(page, index);
    const std::int16_t result = orx::PanelStorePrmt(page, index, type, text, testLevel);
    if (result > 0 && orx::PanelPrmtWordValue(page, index) != before)
        Broken("a refused store changed the value",
               std::to_string(page) + "." + std::to_string(index) + " " + std::to_string(result));
    if (result <= 0 && (how & 8) != 0) (void)orx::PanelRunAfterChange(page, index);

    CallerText out(in.U8() % 24);
    (void)orx::PanelReadPrmt(page, index, out.Span(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fuzz::LinkSetUp();
    fuzz::ResetModule();
    fuzz::Input in(data, size);
    for (int i = 0; i < kMaxOperations && !in.Empty(); ++i) {
        switch (in.U8() % 6) {
            case 0:
                (void)orx::DecimalValue(Text(in));
                break;
            case 1: {
                const int decimals = in.U8() % 5;
                (void)orx::FixedValue(Text(in), decimals);
                break;
            }
            case 2:
                IntegerOp(in);
                break;
            case 3:
                FixedOp(in);
                break;
            case 4:
                fuzz::MarkPanelTouched();
                StoreOp(in);
                break;
            default:
                fuzz::MarkPanelTouched();
                (void)orx::PanelAccessLevel(in.U8() % 10, true);
                break;
        }
    }
    return 0;
}
