// parameter_block_test.cpp: AllprmtSetCall's local forms on the caller's
// array - the size query, the export of each page group checked record by
// record, export -> import round trips, hand-made import records (types the
// export never writes, texts without a first byte, the expected type of
// 107.3 and 107.4, the change marker), and storage that is too small (a
// bounded array is never written or read past its end). No link is needed.
#include "dialogue/dialogue_private.h"
#include "panel/panel.h"
#include "panel/text_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using orx::LongArray;

constexpr std::int32_t kGuard = 0x5A5A5A5A;

// A bounded array of `n` elements followed by guard words the call must not
// touch (they lie outside what it is told).
struct Block {
    explicit Block(std::size_t n) : words(n + 4, kGuard), elements(n) {}
    LongArray Array() { return LongArray{words.data(), elements, true}; }
    bool GuardsIntact() const {
        for (std::size_t i = elements; i < words.size(); ++i)
            if (words[i] != kGuard) return false;
        return true;
    }
    std::vector<std::int32_t> words;
    std::size_t elements;
};

std::int16_t Call(LongArray data, std::int32_t dt) {
    return orx::AllprmtSetCall("", data, dt, nullptr);
}

std::int32_t Pack(std::int32_t high, std::int32_t low) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) & 0xFFFF) << 16 |
                                     (static_cast<std::uint32_t>(low) & 0xFFFF));
}

// The records an export of `group` should write, read back through the
// panel's read operations.
std::vector<std::int32_t> ExpectedRecords(std::int16_t group) {
    std::vector<std::int32_t> out;
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
        if (e->group != group) continue;
        for (int i = 0; i < orx::PanelPrmtCount(e->page); ++i) {
            const std::int32_t type = orx::PanelReadPrmt(e->page, i, {}, 0);
            if (type < 2 || type > 12) continue;
            out.push_back(Pack(e->page, i));
            if (type == 2) {
                out.push_back(Pack(2, 16));
                std::array<char, 32> text{};
                (void)orx::PanelReadPrmt(e->page, i, text, 1);
                const auto bytes = orx::RecordText(text.data());
                std::array<std::int32_t, 4> words{};
                std::memcpy(words.data(), bytes.data(), bytes.size());
                out.insert(out.end(), words.begin(), words.end());
            } else {
                out.push_back(Pack(type, 4));
                out.push_back(orx::PanelPrmtWordValue(e->page, i));
            }
        }
    }
    return out;
}

class ParameterBlock : public ::testing::Test {
  protected:
    // The model alone, as at load: no routines of the data manager (an
    // earlier test of this program may have plugged them in). The check
    // routines of the device kind pages load a stored kind over the page when
    // its selector is imported, and the change marker follows every device
    // parameter.
    void SetUp() override {
        for (const std::int16_t page : {130, 131, 132})
            ASSERT_EQ(orx::PanelPlugRoutine(page, orx::RoutineKind::Check, 0, nullptr), 0);
        orx::PanelPlugChangeMarker(nullptr);
        orx::PanelReset();
    }
    void TearDown() override { orx::PanelReset(); }
};

TEST_F(ParameterBlock, SizeQueryCountsEveryParameterOfTypeTwoToTwelve) {
    std::uint32_t total = 0;
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e)
        for (int i = 0; i < orx::PanelPrmtCount(e->page); ++i) {
            const std::int32_t type = orx::PanelReadPrmt(e->page, i, {}, 0);
            if (type >= 2 && type <= 12) total += type == 2 ? 24 : 12;
        }
    Block one(1);
    EXPECT_EQ(Call(one.Array(), 0), static_cast<std::int16_t>(total & 0xFFFF));
    EXPECT_EQ(static_cast<std::uint32_t>(one.words[0]), total);
    EXPECT_TRUE(one.GuardsIntact());
    // No storage: only the result.
    Block none(0);
    EXPECT_EQ(Call(none.Array(), 0), static_cast<std::int16_t>(total & 0xFFFF));
    EXPECT_TRUE(none.GuardsIntact());
    // A long by reference holds the one word it needs.
    std::int32_t word = 0;
    EXPECT_EQ(Call(LongArray{&word, 1, false}, 0), static_cast<std::int16_t>(total & 0xFFFF));
    EXPECT_EQ(static_cast<std::uint32_t>(word), total);
}

TEST_F(ParameterBlock, ExportWritesEveryRecordOfItsGroup) {
    ASSERT_EQ(orx::TextSlotSet(static_cast<int>(orx::TextSlot::FileName), "ABCDEFGHIJKLMNO"), 15);
    std::int32_t bytes = 0;
    (void)Call(LongArray{&bytes, 1, false}, 0);
    for (const std::int16_t group : {11, 12, 13}) {
        SCOPED_TRACE(group);
        const std::vector<std::int32_t> want = ExpectedRecords(group);
        Block block(1 + static_cast<std::size_t>(bytes) / 4);
        const std::int16_t n = Call(block.Array(), group);
        EXPECT_GT(n, 0);
        EXPECT_EQ(block.words[0], n);
        ASSERT_GE(block.words.size(), 1 + want.size());
        for (std::size_t k = 0; k < want.size(); ++k)
            ASSERT_EQ(block.words[1 + k], want[k]) << "word " << 1 + k;
        EXPECT_EQ(block.words[1 + want.size()], kGuard) << "nothing after the last record";
        EXPECT_TRUE(block.GuardsIntact());
    }
    // Page 116's file name (slot 0) of 15 characters keeps all of them.
    Block block(1 + static_cast<std::size_t>(bytes) / 4);
    (void)Call(block.Array(), 11);
    bool found = false;
    for (std::size_t at = 1; at + 1 < block.words.size() && !found;) {
        const std::int32_t type = block.words[at + 1] >> 16;
        if (block.words[at] == Pack(116, 0)) {
            std::array<char, 16> text{};
            std::memcpy(text.data(), &block.words[at + 2], 16);
            EXPECT_EQ(std::string(text.data(), 16), std::string("ABCDEFGHIJKLMNO") + '\0');
            found = true;
        }
        at += type == 2 ? 6 : 3;
    }
    EXPECT_TRUE(found);
}

TEST_F(ParameterBlock, RecordTextOfEveryLength) {
    struct Case {
        std::string text;
        std::string bytes;  // all 16
    };
    const Case kCases[] = {
        {"", std::string(16, '\0')},
        {"ABC", "ABC" + std::string(13, '\0')},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO" + std::string(1, '\0')},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL" + std::string(4, '\0')},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL" + std::string(4, '\0')},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto bytes = orx::RecordText(c.text);
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), c.bytes);
    }
}

// Values changed directly (parameters without check or after-change
// routines, set to their maximum; texts to a new text), exported, the model
// put back to its load state, imported: a second export is the first again.
TEST_F(ParameterBlock, ExportThenImportRestoresEachGroup) {
    std::int32_t bytes = 0;
    (void)Call(LongArray{&bytes, 1, false}, 0);
    for (const std::int16_t group : {11, 12, 13}) {
        SCOPED_TRACE(group);
        orx::PanelReset();
        int changed = 0;
        for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
            if (e->group != group) continue;
            for (int i = 0; i < e->record->prmtCount; ++i) {
                const orx::PrmtRec& r = e->record->prmts[i];
                const bool plain = (r.check == nullptr || r.check->fn.load() == nullptr) &&
                                   (r.after == nullptr || r.after->fn.load() == nullptr);
                if (!plain) continue;
                if (r.type == orx::PrmtType::Text && r.text.buf != nullptr) {
                    ASSERT_GE(orx::PanelTextSet(r.text, "RNDTRP"), 0);
                    ++changed;
                } else if (r.type >= orx::PrmtType::Byte && r.type <= orx::PrmtType::Local &&
                           r.value != nullptr && r.maximum != nullptr &&
                           r.type != orx::PrmtType::Byte && r.maximum->load() != r.value->load()) {
                    r.value->store(r.maximum->load());
                    ++changed;
                }
            }
        }
        EXPECT_GT(changed, 0);
        Block first(1 + static_cast<std::size_t>(bytes) / 4);
        const std::int16_t n = Call(first.Array(), group);
        orx::PanelReset();
        Block copy = first;
        EXPECT_EQ(Call(copy.Array(), 1), n);
        Block second(1 + static_cast<std::size_t>(bytes) / 4);
        EXPECT_EQ(Call(second.Array(), group), n);
        for (std::size_t k = 0; k < first.words.size(); ++k)
            ASSERT_EQ(second.words[k], first.words[k]) << "word " << k;
    }
}

// Hand-made records: A and B only for types outside 2..12; a text record is
// A, B and four words; the others A, B and one value word.
struct Record {
    std::int16_t page, index, type;
    std::vector<std::int32_t> value;  // the words after A and B
};

std::vector<std::int32_t> Records(std::int32_t count, const std::vector<Record>& records) {
    std::vector<std::int32_t> words{count};
    for (const Record& r : records) {
        words.push_back(Pack(r.page, r.index));
        words.push_back(Pack(r.type, r.type == 2 ? 16 : 4));
        words.insert(words.end(), r.value.begin(), r.value.end());
    }
    return words;
}

std::vector<std::int32_t> Text16(const char* text) {
    std::array<char, 16> bytes{};
    std::strncpy(bytes.data(), text, bytes.size());
    std::vector<std::int32_t> words(4);
    std::memcpy(words.data(), bytes.data(), 16);
    return words;
}

TEST_F(ParameterBlock, ImportSkipsAndCountsRecordsItCannotStore) {
    const std::vector<Record> records{
        {101, 3, 1, {}},              // a command: no value word
        {112, 3, 4, {7}},             // stored
        {112, 14, 13, {}},            // end type: no value word
        {112, 14, 0, {}},             // empty slot type
        {112, 14, -1, {}},            // below every type
        {116, 3, 2, Text16("")},      // no text: skipped
        {116, 3, 2, Text16("ABCD")},  // stored
        {810, 3, 9, {-305}},          // fixed point, stored as -30.5
        {107, 3, 10, {5000}},         // 107.3 expects type 7: the record's 10 is not it
        {107, 3, 7, {5000}},          // stored as 50.00
        {103, 1, 10, {1000}},         // 103.1 is type 7: refused
        {112, 14, 4, {1000}},         // above its maximum 180: refused
    };
    std::vector<std::int32_t> words = Records(static_cast<std::int32_t>(records.size()), records);
    const std::int32_t marker = orx::PanelPrmtWordValue(70, 0);
    EXPECT_EQ(Call(LongArray{words.data(), words.size(), true}, 1),
              static_cast<std::int16_t>(records.size()));
    EXPECT_EQ(words[0], static_cast<std::int32_t>(records.size())) << "data[0] is not changed";
    EXPECT_EQ(orx::PanelPrmtWordValue(112, 3), 7);
    EXPECT_EQ(orx::PanelPrmtText(116, 3), "ABCD");
    EXPECT_EQ(orx::PanelPrmtWordValue(810, 3), -305);
    EXPECT_EQ(orx::PanelPrmtWordValue(107, 3), 5000);
    EXPECT_EQ(orx::PanelPrmtWordValue(103, 1), orx::PanelPrmtLoadValue(103, 1));
    EXPECT_EQ(orx::PanelPrmtWordValue(112, 14), orx::PanelPrmtLoadValue(112, 14));
    EXPECT_EQ(orx::PanelPrmtWordValue(70, 0), marker) << "form 1 leaves the change marker";
}

TEST_F(ParameterBlock, ImportReadsOnlyRecordsInsideTheArray) {
    const std::vector<Record> records{
        {112, 3, 4, {7}}, {116, 3, 2, Text16("WXYZ")}, {112, 14, 4, {9}}};
    struct Case {
        const char* name;
        std::int32_t count;
        std::size_t cut;  // words of the array handed in (exactly sized: ASan sees any read past)
        std::int16_t result;
        std::int32_t v1123, v11214;  // 0: the load value
        const char* t1163;
    };
    const std::vector<std::int32_t> full = Records(3, records);
    const Case kCases[] = {
        {"all three", 3, full.size(), 3, 7, 9, "WXYZ"},
        {"count beyond the array", 100, full.size(), 3, 7, 9, "WXYZ"},
        {"count below the records", 1, full.size(), 1, 7, 0, ""},
        {"a text record cut short", 3, 1 + 3 + 5, 1, 7, 0, ""},
        {"a record cut after A", 3, 1 + 3 + 1, 1, 7, 0, ""},
        {"negative count", -4, full.size(), 0, 0, 0, ""},
        {"no array", 3, 0, 0, 0, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        ASSERT_EQ(orx::PanelStorePrmt(116, 3, 2, "", false), 13);
        std::vector<std::int32_t> words(full.begin(),
                                        full.begin() + static_cast<std::ptrdiff_t>(c.cut));
        if (!words.empty()) words[0] = c.count;
        words.shrink_to_fit();
        EXPECT_EQ(Call(LongArray{words.empty() ? nullptr : words.data(), words.size(), true}, 3),
                  c.result);
        EXPECT_EQ(orx::PanelPrmtWordValue(112, 3),
                  c.v1123 == 0 ? orx::PanelPrmtLoadValue(112, 3) : c.v1123);
        EXPECT_EQ(orx::PanelPrmtWordValue(112, 14),
                  c.v11214 == 0 ? orx::PanelPrmtLoadValue(112, 14) : c.v11214);
        if (*c.t1163 != '\0') {
            EXPECT_EQ(orx::PanelPrmtText(116, 3), c.t1163);
        }
    }
}

TEST_F(ParameterBlock, ImportFormTwoSetsTheChangeMarker) {
    for (const std::int32_t dt : {1, 2, 3}) {
        SCOPED_TRACE(dt);
        orx::PanelReset();
        std::vector<std::int32_t> words = Records(1, {{112, 3, 4, {7}}});
        EXPECT_EQ(Call(LongArray{words.data(), words.size(), true}, dt), 1);
        EXPECT_EQ(orx::PanelPrmtWordValue(70, 0), dt == 2 ? 1 : 0);
    }
}

// An array with room for two records and a bit gets two whole records.
TEST_F(ParameterBlock, ExportKeepsToTheArray) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
        SCOPED_TRACE(n);
        Block block(n);
        const std::int16_t expected = n == 0 ? 0 : static_cast<std::int16_t>((n - 1) / 3);
        EXPECT_EQ(Call(block.Array(), 13), expected);
        if (n > 0) {
            EXPECT_EQ(block.words[0], expected);
        }
        EXPECT_TRUE(block.GuardsIntact());
    }
}

}  // namespace
