/*
 * Holds the slot texts in one array behind one mutex. The load texts, TextSlotSet and
 * TextSlotsReset all build their buffers through MakeSlot, which cuts and zero-fills, so
 * SlotLength finds a NUL in each slot. TextSlotGet does the locked read and TextSlotText goes
 * through it; TextSlotLoadText reads constants and needs no lock.
 */
#include "panel/text_slots.h"

#include <algorithm>
#include <mutex>

namespace orx {
namespace {

// Indexed by slot number, so the order must match TextSlot.
constexpr std::array<std::string_view, kTextSlotCount> kLoadTexts = {
    "FILENAME", "12345", "3.03", "2.02", "C01", "LOTNAME", "DUTNAME", "HDLNAME", "TMPCOMP",
};

constexpr TextSlotBuffer MakeSlot(std::string_view text) {
    TextSlotBuffer slot{};
    // At most 15 characters are copied into the zeroed buffer, which leaves byte 15 as NUL.
    const std::size_t n = std::min(text.size(), kTextSlotSize - 1);
    for (std::size_t i = 0; i < n; ++i) slot[i] = text[i];
    return slot;
}

constexpr std::array<TextSlotBuffer, kTextSlotCount> MakeLoadSlots() {
    std::array<TextSlotBuffer, kTextSlotCount> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = MakeSlot(kLoadTexts[i]);
    return slots;
}

std::mutex slotLock;                                                 // guards `slots`
std::array<TextSlotBuffer, kTextSlotCount> slots = MakeLoadSlots();  // each NUL-terminated

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kTextSlotCount;
}

std::size_t SlotLength(const TextSlotBuffer& s) {
    return static_cast<std::size_t>(std::find(s.begin(), s.end(), '\0') - s.begin());
}

}  // namespace

int TextSlotGet(int slot, std::span<char> out) noexcept {
    if (!ValidSlot(slot)) return -1;
    if (out.empty()) return 0;
    std::lock_guard lock(slotLock);
    const TextSlotBuffer& s = slots[static_cast<std::size_t>(slot)];
    const std::size_t n = std::min(SlotLength(s), out.size() - 1);
    std::copy_n(s.begin(), n, out.begin());
    out[n] = '\0';
    return static_cast<int>(n);
}

std::string TextSlotText(int slot) {
    // A full-size copy means nothing is cut, and the string is allocated after the lock is
    // released.
    TextSlotBuffer copy{};
    if (TextSlotGet(slot, copy) < 0) return {};
    return std::string(copy.data());
}

int TextSlotSet(int slot, std::string_view text) noexcept {
    if (!ValidSlot(slot)) return -1;
    const std::size_t nul = text.find('\0');
    // Cutting at the NUL first keeps the returned count equal to what a later read finds.
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const TextSlotBuffer fresh = MakeSlot(text);
    std::lock_guard lock(slotLock);
    slots[static_cast<std::size_t>(slot)] = fresh;
    return static_cast<int>(std::min(text.size(), kTextSlotSize - 1));
}

void TextSlotsReset() noexcept {
    std::lock_guard lock(slotLock);
    slots = MakeLoadSlots();
}

std::string_view TextSlotLoadText(int slot) noexcept {
    return ValidSlot(slot) ? kLoadTexts[static_cast<std::size_t>(slot)] : std::string_view{};
}

}  // namespace orx
