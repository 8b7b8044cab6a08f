// parameter_block.cpp: the local parameter block of AllprmtSetCall - the
// size query, the export of one page group and the import of records, on
// the caller's long array.
//
// Block: word 0 the number of records (or, for the size query, the bytes
// they need), then the records one after the other:
//   A  page number (high 16 bits), parameter index (low 16 bits)
//   B  type (high 16 bits), value length in bytes (low 16 bits): 16 for
//      type 2, else 4
//   C  types 3..12: the value word (fixed point scaled)
//   C..F  type 2: 16 text bytes (RecordText)
// A numeric record takes 12 bytes, a text record 24.
//
// Sections
//   1. the caller's array
//   2. size query and export
//   3. import
#include "dialogue/dialogue_private.h"
#include "panel/panel.h"
#include "panel/value_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. the caller's array
// ---------------------------------------------------------------------------
constexpr std::size_t kTextWords = 4;

// Words the caller's storage holds: the bound of a SAFEARRAY, or no bound
// for a long passed by reference (the caller provides what it asks for).
std::size_t WordsOf(const LongArray& data) {
    if (data.data == nullptr) return 0;
    return data.bounded ? data.elements : std::numeric_limits<std::size_t>::max();
}

constexpr bool Exported(PrmtType type) {
    return type >= PrmtType::Text && type <= PrmtType::Local;
}

std::uint32_t Pack(std::uint32_t high, std::uint32_t low) {
    return (high & 0xFFFF) << 16 | (low & 0xFFFF);
}

template <class F>
void ForEachExported(F&& f) {
    for (const PageEntry* e = PanelDirectory(); e->record != nullptr; ++e) {
        const PageRec& rec = *e->record;
        for (int i = 0; i < rec.prmtCount; ++i)
            if (Exported(rec.prmts[i].type)) f(*e, i, rec.prmts[i]);
    }
}

std::size_t RecordWords(PrmtType type) {
    return type == PrmtType::Text ? 2 + kTextWords : 3;
}

}  // namespace

std::array<char, 16> RecordText(std::string_view text) {
    std::array<char, 16> bytes{};
    const std::size_t n = text.size() < bytes.size() ? text.size() : 12;
    std::copy_n(text.data(), n, bytes.data());
    return bytes;
}

// ---------------------------------------------------------------------------
// 2. size query and export
// ---------------------------------------------------------------------------
std::int16_t ParameterBlockSize(LongArray data) {
    std::uint32_t total = 0;
    ForEachExported([&total](const PageEntry&, int, const PrmtRec& r) {
        total += static_cast<std::uint32_t>(RecordWords(r.type) * sizeof(std::int32_t));
    });
    if (WordsOf(data) > 0) data.data[0] = static_cast<std::int32_t>(total);
    return static_cast<std::int16_t>(total & 0xFFFF);
}

std::int16_t ParameterBlockExport(LongArray data, std::int16_t group) {
    const std::size_t words = WordsOf(data);
    if (words == 0) return 0;
    std::size_t at = 1;
    std::int32_t records = 0;
    bool full = false;
    ForEachExported([&](const PageEntry& e, int index, const PrmtRec& r) {
        if (full || e.group != group) return;
        const std::size_t need = RecordWords(r.type);
        // Only whole records, and only within the caller's array.
        if (need > words - at) {
            full = true;
            return;
        }
        std::int32_t* out = data.data + at;
        out[0] = static_cast<std::int32_t>(
            Pack(static_cast<std::uint16_t>(e.page), static_cast<std::uint32_t>(index)));
        if (r.type == PrmtType::Text) {
            out[1] = static_cast<std::int32_t>(Pack(static_cast<std::uint32_t>(r.type), 16));
            std::array<char, 17> text{};  // one more than a record holds, to see a longer text
            const int n = std::max(0, PanelTextGet(r.text, text));
            const std::array<char, 16> bytes =
                RecordText(std::string_view(text.data(), static_cast<std::size_t>(n)));
            std::memcpy(out + 2, bytes.data(), bytes.size());
        } else {
            out[1] = static_cast<std::int32_t>(Pack(static_cast<std::uint32_t>(r.type), 4));
            out[2] = r.value != nullptr ? r.value->load() : 0;
        }
        at += need;
        ++records;
    });
    data.data[0] = records;
    return static_cast<std::int16_t>(records);
}

// ---------------------------------------------------------------------------
// 3. import
// ---------------------------------------------------------------------------
namespace {

// The text a value word stands for, by the record's type.
std::string ValueText(std::int32_t type, std::int32_t value) {
    const int decimals = TypeDecimals(type);
    return decimals > 0 ? FixedString(value, decimals) : IntegerString(value);
}

}  // namespace

std::int16_t ParameterBlockImport(LongArray data, bool markChanged) {
    const std::size_t words = WordsOf(data);
    const std::int32_t count = words > 0 ? data.data[0] : 0;
    std::size_t at = 1;
    std::int32_t processed = 0;
    for (; processed < count; ++processed) {
        // A record is read only when its words lie in the caller's array.
        if (words - at < 2) break;
        const auto a = static_cast<std::uint32_t>(data.data[at]);
        const auto b = static_cast<std::uint32_t>(data.data[at + 1]);
        const auto page = static_cast<std::int16_t>(a >> 16);
        const int index = static_cast<int>(a & 0xFFFF);
        const std::int32_t type = static_cast<std::int16_t>(b >> 16);
        // Types outside 2..12 carry no value word: the record is A and B
        // alone, counted and skipped.
        const std::size_t valueWords = type == 2 ? kTextWords : type >= 3 && type <= 12 ? 1 : 0;
        if (words - at - 2 < valueWords) break;
        const std::int32_t* value = data.data + at + 2;
        at += 2 + valueWords;
        if (valueWords == 0) continue;

        std::string text;
        if (type == 2) {
            std::array<char, 17> bytes{};
            std::memcpy(bytes.data(), value, 16);
            text = bytes.data();         // up to the first zero byte
            if (text.empty()) continue;  // no text: counted, nothing stored
        } else {
            text = ValueText(type, *value);
        }
        const std::int32_t expected = page == 107 && (index == 3 || index == 4) ? 7 : type;
        // A refused value is simply left out.
        (void)PanelStorePrmt(page, index, expected, text, false);
    }
    if (markChanged) {
        if (Word* changed = PanelPrmtWord(70, 0)) changed->store(1);
    }
    return static_cast<std::int16_t>(processed);
}

}  // namespace orx
