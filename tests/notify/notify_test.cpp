// Posting operations, payload records and the abnormal-device table.
#include "notify/notify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Answering 0 to the creation messages would make CreateWindowExA return null, so every message
// goes to the default procedure.
LRESULT CALLBACK QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);  // creation messages need their default
}

// A window of the calling thread whose queue the tests read back.
class NotifyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = QuietProc;
        wc.lpszClassName = "NotifyTestWindow";
        (void)RegisterClassA(&wc);  // already registered by an earlier test: fine
        // The window is never shown. It belongs to the test's thread because PeekMessageA only
        // returns messages of windows its own thread created.
        window_ = CreateWindowExA(0, "NotifyTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        MSG m;
        // A failed test can leave notifications queued, and their records have no other owner.
        // They are fetched before DestroyWindow, since afterwards the handle no longer gives
        // access to them.
        while (PeekMessageA(&m, window_, kNotifyMessage, kNotifyMessage, PM_REMOVE))
            NotifyDiscard(m.wParam, m.lParam);
        DestroyWindow(window_);
    }
    // Takes the one notification the operation posted.
    MSG Take() {
        // Zeroed so that an empty queue fails the message check with 0 instead of comparing an
        // indeterminate value.
        MSG m{};
        EXPECT_TRUE(PeekMessageA(&m, window_, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, kNotifyMessage);
        MSG extra;
        // PM_NOREMOVE leaves a surplus notification in the queue, so TearDown can still free its
        // record.
        EXPECT_FALSE(PeekMessageA(&extra, window_, 0, 0, PM_NOREMOVE)) << "more than one posted";
        return m;
    }
    // Reads the record of m, frees it, returns its cells.
    static std::vector<NotifyCell> Cells(const MSG& m, std::size_t n) {
        EXPECT_NE(m.lParam, 0);
        // The ASSERT macros need a void function, so the null case is reported above and then left
        // by hand.
        if (m.lParam == 0) return {};
        const auto* record = reinterpret_cast<const NotifyCell*>(m.lParam);
        // The cells are copied before the record is freed. n must not exceed the number of cells
        // the posting function wrote, because nothing here can check it.
        std::vector<NotifyCell> cells(record, record + n);
        NotifyDiscard(m.wParam, m.lParam);
        return cells;
    }
    HWND window_ = nullptr;
};

TEST_F(NotifyTest, PlainValuesAreWidenedAsDeclared) {
    NotifyLinkStatus(4, window_);
    MSG m = Take();
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_EQ(m.lParam, 4);

    NotifyByte(0xFF, window_, kNotifyStart);  // zero-extended
    m = Take();
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(kNotifyStart));
    EXPECT_EQ(m.lParam, 255);

    NotifyShort(static_cast<std::int16_t>(0xFFFF), window_, kNotifyPgset);  // sign-extended
    m = Take();
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(kNotifyPgset));
    EXPECT_EQ(m.lParam, -1);
}

TEST_F(NotifyTest, RecordsHoldTheirCellsWidenedAsDeclared) {
    // Cells are signed: the last argument, 0xFFFFFFFF, comes back as -1.
    NotifyRecord4(0, 0, 322, 0xFFFFFFFFu, window_, kNotifyIdentification);
    EXPECT_EQ(Cells(Take(), 4), (std::vector<NotifyCell>{0, 0, 322, -1}));

    // These arguments are unsigned, so 0x8000 stays 32768. NotifyDisplay below takes the same bits
    // as a signed 16-bit value and yields -32768.
    NotifyLotend(0xFF, 0xFFFF, 0x8000, window_, kNotifyLotend);
    EXPECT_EQ(Cells(Take(), 3), (std::vector<NotifyCell>{255, 65535, 32768}));

    NotifyDisplay(3, -2, static_cast<std::int16_t>(0x8000), 1, -70000, 0x7FFFFFFF, window_,
                  kNotifyDisplay);
    EXPECT_EQ(Cells(Take(), 6), (std::vector<NotifyCell>{3, -2, -32768, 1, -70000, 0x7FFFFFFF}));

    NotifyAlarm(static_cast<std::int8_t>(0xFF), 7, -5, 100000, -1, window_, kNotifyAlarm);
    EXPECT_EQ(Cells(Take(), 5), (std::vector<NotifyCell>{-1, 7, -5, 100000, -1}));

    NotifySttdt(-1, 2, 123456, -654321, window_, kNotifySttdt);
    EXPECT_EQ(Cells(Take(), 4), (std::vector<NotifyCell>{-1, 2, 123456, -654321}));
}

// A posting to a window that is gone must not leak its record (the leak
// checker of the sanitizer build sees any that does).
TEST_F(NotifyTest, PostingToAGoneWindowFreesTheRecord) {
    const HWND gone = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFFFFF0));
    // The handle value is only assumed to be unused, so the test stops here if a window happens to
    // have it.
    ASSERT_FALSE(IsWindow(gone));
    NotifyRecord4(1, 2, 3, 4, gone, 999);
    NotifyLotend(1, 2, 3, gone, kNotifyLotend);
    NotifyDisplay(1, 2, 3, 4, 5, 6, gone, kNotifyDisplay);
    NotifyAlarm(1, 2, 3, 4, 5, gone, kNotifyAlarm);
    NotifySttdt(1, 2, 3, 4, gone, kNotifySttdt);
    MSG m;
    // A null window makes PeekMessageA look at all messages of this thread, including thread
    // messages that belong to no window, so a posting that went astray would show up.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(NotifyPayload, RecordCodesAndPlainCodes) {
    // The class decides whether lParam is a number or a pointer. A plain code classed as a record
    // would have its number treated as an address.
    for (std::uint32_t code : {1u, 2u, 4u, 5u, 617u, 619u, 647u, 667u, 1383u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NotifyPayloadOf(code), NotifyPayload::Plain);
    }
    for (std::uint32_t code : {0u, 3u, 322u, 629u, 663u, 1381u, 1641u, 1125u, 65535u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NotifyPayloadOf(code), NotifyPayload::Record);
    }
}

TEST(NotifyDiscard, FreesRecordsAndLeavesPlainValues) {
    NotifyDiscard(kNotifyStart, 5);    // plain: must not be passed to free
    NotifyDiscard(kNotifyDisplay, 0);  // no record
    // Records are released with free, so a stand-alone one has to come from malloc.
    void* record = std::malloc(24);
    NotifyDiscard(kNotifyDisplay, reinterpret_cast<LPARAM>(record));  // freed (else a leak)
}

// ---- abnormal-device table ---------------------------------------------------

std::vector<std::int32_t> ReadTable() {
    AbnormalDutCells out{};
    const std::size_t n = AbnormalDutCopy(out);
    // Only the n cells that were copied are returned, so the size of the result can be checked
    // against 1 + 3 * count.
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST_F(NotifyTest, AbnormalStoresTheTableBeforePosting) {
    // The count 2 is followed by the triples 1, 5, 7 and 2, 6, -8. That makes 1 + 3 * 2 = 7 cells,
    // so the trailing 99 must not reach the table.
    const std::int16_t report[] = {2, 1, 5, 7, 2, 6, -8, 99};
    NotifyAbnormal(report, window_, kNotifyFstop);
    const MSG m = Take();
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(kNotifyFstop));
    // The message carries no pointer; the receiver fetches the report with AbnormalDutCopy.
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(ReadTable(), (std::vector<std::int32_t>{2, 1, 5, 7, 2, 6, -8}));
}

TEST(AbnormalDut, CountIsClampedToTheTableAndToTheValuesGiven) {
    // Room for 70 triples, six more than the table keeps. Value i is -i, so a shifted or swapped
    // cell shows.
    std::vector<std::int16_t> big(1 + 3 * 70);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::int16_t>(-static_cast<int>(i));
    big[0] = 70;

    struct Case {
        const char* name;
        std::vector<std::int16_t> values;
        // The expected return value and also the expected cell 0. With a claimed count of 3 but
        // only four values after it, one triple is complete, so the count becomes 1 and the 4 is
        // dropped.
        int count;
    };
    const Case cases[] = {
        {"zero", {0, 9, 9, 9}, 0},
        {"negative count stores 0", {-3, 1, 2, 3}, 0},
        {"more than 64 keeps the first 64", big, 64},
        {"fewer values than the count", {3, 1, 2, 3, 4}, 1},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AbnormalDutStore(c.values), c.count);
        const auto table = ReadTable();
        // Asserted because the checks below index the table and the given values up to this size.
        ASSERT_EQ(table.size(), static_cast<std::size_t>(1 + 3 * c.count));
        EXPECT_EQ(table[0], c.count);
        for (std::size_t i = 1; i < table.size(); ++i) EXPECT_EQ(table[i], c.values[i]);
    }
}

TEST(AbnormalDut, CopyNeverWritesPastTheDestination) {
    const std::int16_t report[] = {2, 1, 5, 7, 2, 6, 8};
    (void)AbnormalDutStore(report);
    std::array<std::int32_t, 5> out;
    // The marker -99 shows a write beyond the span. Three cells also end in the middle of the
    // first triple, so the copy is cut by cells and not by triples.
    out.fill(-99);
    EXPECT_EQ(AbnormalDutCopy(std::span(out).first(3)), 3u);
    EXPECT_EQ(out, (std::array<std::int32_t, 5>{2, 1, 5, -99, -99}));
}

// The link thread rewrites the table while the host thread copies it: every
// copy must be one whole report (run under the thread sanitizer too).
TEST(AbnormalDut, CopiesAreConsistentWhileTheLinkThreadWrites) {
    // An earlier test may have left a report with differing cells, which would fail the uniformity
    // check before the writer's first store.
    const std::int16_t empty[] = {0};
    (void)AbnormalDutStore(empty);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<std::int16_t> report(1 + 3 * 64);
        for (int round = 0; !stop.load(); ++round) {
            // Counts run from 0 to 64, so the length of the report changes with each store.
            const int n = round % 65;
            report[0] = static_cast<std::int16_t>(n);
            // Every cell equals the count, so a copy that mixes two reports has a cell that
            // differs from cell 0 or a size that does not fit it.
            std::fill(report.begin() + 1, report.end(), static_cast<std::int16_t>(n));
            (void)AbnormalDutStore(report);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const auto table = ReadTable();
        ASSERT_EQ(table.size(), static_cast<std::size_t>(1 + 3 * table[0]));
        for (std::size_t k = 1; k < table.size(); ++k) ASSERT_EQ(table[k], table[0]);
    }
    // The writer loops until it sees this flag, so it must be set before the join.
    stop = true;
    writer.join();
}

}  // namespace
