// transfer_test.cpp: the full parameter transfer end to end - the download
// of every parameter (S7F23, checked entry by entry on the handler's side),
// its acknowledges and failures, the handler's own request (S7F25 answered by
// S7F26), an S7F25 arriving while a download is being sent, and replies that
// arrive when no download waits.
#include "tests/dialogue/e2e.h"

#include "dialogue/dialogue_private.h"
#include "panel/panel.h"
#include "panel/text_slots.h"
#include "sim/handler/handler_transfer.h"

#include <string>

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The shipped catalogue's parameters of types 3 to 11.
constexpr std::size_t kTransferred = 4114;

// The set the handler should hold, read back from the model through the
// panel's own read operations after the transfer.
sim::HandlerParameterSet ExpectedSet(const std::string& first) {
    sim::HandlerParameterSet set;
    set.first = first;
    const orx::TextSlot slots[] = {orx::TextSlot::Ident1,  orx::TextSlot::Ident2,
                                   orx::TextSlot::Ident3,  orx::TextSlot::Ident4,
                                   orx::TextSlot::DutName, orx::TextSlot::HandlerName,
                                   orx::TextSlot::KindName};
    for (std::size_t i = 0; i < 7; ++i)
        set.texts[i] = orx::TextSlotText(static_cast<int>(slots[i]));
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
        for (int i = 0; i < orx::PanelPrmtCount(e->page); ++i) {
            const std::int32_t type = orx::PanelReadPrmt(e->page, i, {}, 0);
            if (type < 3 || type > 11) continue;
            set.types.push_back(static_cast<std::uint16_t>(type));
            set.pages.push_back(static_cast<std::uint16_t>(e->page));
            set.indexes.push_back(static_cast<std::uint16_t>(i));
            set.values.push_back(orx::PanelPrmtWordValue(e->page, i));
        }
    }
    return set;
}

// Compares entry by entry, so a failure names the first entry that differs.
void ExpectSameSet(const sim::HandlerParameterSet& got, const sim::HandlerParameterSet& want) {
    EXPECT_EQ(got.first, want.first);
    EXPECT_EQ(got.texts, want.texts);
    ASSERT_EQ(got.types.size(), want.types.size());
    ASSERT_EQ(got.pages.size(), want.types.size());
    ASSERT_EQ(got.indexes.size(), want.types.size());
    ASSERT_EQ(got.values.size(), want.types.size());
    for (std::size_t k = 0; k < want.types.size(); ++k) {
        SCOPED_TRACE("entry " + std::to_string(k) + ": " + std::to_string(want.pages[k]) + "." +
                     std::to_string(want.indexes[k]));
        ASSERT_EQ(got.types[k], want.types[k]);
        ASSERT_EQ(got.pages[k], want.pages[k]);
        ASSERT_EQ(got.indexes[k], want.indexes[k]);
        ASSERT_EQ(got.values[k], want.values[k]);
    }
}

// The blocks of one message as the host wrote them: numbered 1, 2, ... with
// the end bit on the last, full but the last, checksums right. A request's
// blocks each take the next transaction word; a reply's all carry the
// transaction word of the message it answers.
void ExpectBlocks(const sim::HandlerMessage& m, std::uint16_t code, bool wait) {
    EXPECT_EQ(m.code, code);
    EXPECT_EQ(m.wait, wait);
    EXPECT_TRUE(m.checksumOk);
    EXPECT_EQ(m.blocks.size(), (m.data.size() + 242) / 243);
    for (std::size_t k = 0; k < m.blocks.size(); ++k) {
        const sim::BoardBlock& b = m.blocks[k];
        const bool last = k + 1 == m.blocks.size();
        const std::uint16_t blockWord = static_cast<std::uint16_t>(b[5] << 8 | b[6]);
        ASSERT_EQ(blockWord, (last ? 0x8000 : 0) | (k + 1)) << "block " << k + 1;
        ASSERT_EQ(b[0], last ? 10 + m.data.size() - 243 * k : 253) << "block " << k + 1;
        ASSERT_EQ(static_cast<std::uint16_t>(b[3] << 8 | b[4]), code | (wait ? 0x8000 : 0));
        const auto step = static_cast<std::uint16_t>(wait ? k : 0);
        ASSERT_EQ(static_cast<std::uint16_t>(b[9] << 8 | b[10]),
                  static_cast<std::uint16_t>(m.transaction + step));
    }
}

std::int32_t ChangeMarker() {
    return orx::PanelPrmtWordValue(70, 0);
}

std::string FileName() {
    return orx::TextSlotText(static_cast<int>(orx::TextSlot::FileName));
}

class Transfer : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    std::int16_t Download(std::string_view name) {
        return orx::AllprmtSetCall(name, orx::LongArray{nullptr, 0, true}, 0, window_);
    }
};

TEST_F(Transfer, DownloadCarriesEveryParameterEntryByEntry) {
    // A few values away from their load state, and the change marker set.
    ASSERT_EQ(orx::PanelStorePrmt(810, 3, 9, "-30.5", false), 0);
    ASSERT_EQ(orx::PanelStorePrmt(105, 127, 3, "1", false), 0);
    orx::PanelPrmtWord(70, 0)->store(1);
    ASSERT_EQ(orx::TextSlotSet(static_cast<int>(orx::TextSlot::DutName), "DEVICE-9"), 8);
    // A contradiction the transfer preparation repairs before the lists are
    // built: the 128-site layout on a machine that does not allow it.
    orx::PanelPrmtWord(102, 2)->store(6);

    EXPECT_EQ(Download("SETNAME01"), 0);

    const auto m = sim::HandlerWaitFor(sim::kS7F23, 0, kLongWaitMs);
    ASSERT_TRUE(m.has_value());
    ExpectBlocks(*m, sim::kS7F23, true);
    EXPECT_GE(m->blocks.size(), 160u);
    EXPECT_LE(m->blocks.size(), 186u);
    const auto got = sim::HandlerDownloadedSet();
    ASSERT_TRUE(got.has_value()) << "the handler could not read the set";
    EXPECT_EQ(got->types.size(), kTransferred);
    ExpectSameSet(*got, ExpectedSet("SETNAME01"));
    EXPECT_EQ(orx::PanelPrmtWordValue(102, 2), 0) << "the set carries the repaired layout";
    EXPECT_EQ(FileName(), "SETNAME01");
    EXPECT_EQ(ChangeMarker(), 0) << "building the list clears the change marker";
}

TEST_F(Transfer, DownloadResultIsTheHandlersAcknowledge) {
    struct Case {
        std::uint8_t ack;
        std::int16_t result;
        const char* fileName;  // slot 0 afterwards
    };
    const Case kCases[] = {{0, 0, "ACCEPTED"}, {5, 5, "ACCEPTED"}, {0xFF, 0xFF, "ACCEPTED"}};
    const char* names[] = {"ACCEPTED", "REFUSED5", "REFUSEDFF"};
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F23, kCases[i].ack));
        EXPECT_EQ(Download(names[i]), kCases[i].result);
        EXPECT_EQ(FileName(), kCases[i].fileName);
    }
}

// A reply without an acknowledge byte completes the download at once,
// refused, even after a download the handler accepted: never with the
// earlier acknowledge.
TEST_F(Transfer, ReplyWithoutAnAcknowledgeIsRefused) {
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F23, 0));
    EXPECT_EQ(Download("FIRST"), 0);
    EXPECT_EQ(FileName(), "FIRST");
    const struct {
        const char* name;
        std::vector<std::uint8_t> reply;
    } kCases[] = {
        {"I4[1] 0", {0x71, 0x01, 0, 0, 0, 0}},
        {"B[0]", {0x21, 0x00}},
        {"empty list", {0x01, 0x00}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The previous message must be in the record before it is cleared,
        // or it would be taken for the next.
        ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F23, 0, kLongWaitMs).has_value());
        ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F23, sim::ReplyFault::Withhold));
        sim::HandlerClearReceived();
        const std::vector<std::uint8_t> reply = c.reply;
        Beside answer([reply] { AnswerInstead(sim::kS7F23, sim::kS7F24, reply); });
        EXPECT_EQ(Download("SECOND"), orx::kNoAcknowledge);
        EXPECT_EQ(FileName(), "FIRST");
    }
}

TEST_F(Transfer, DownloadFailures) {
    // No reply within 50 s of the end of the send.
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F23, sim::ReplyFault::Withhold));
    const DWORD before = GetTickCount();
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS7F23));
        EXPECT_EQ(Download("LATE"), 1);
    }
    EXPECT_GT(GetTickCount() - before, kReplyTimeoutMs);
    EXPECT_EQ(sim::BoardFlags() & kFlagHostRequest, 0);
    // The late acknowledge, once it comes, writes nowhere: the cell keeps its
    // value and slot 0 its name.
    orx::AllprmtAck.bytes[0].store(0x33);
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F23, 0));
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F23, 0, kLongWaitMs).has_value());  // answer held
    ASSERT_EQ(sim::HandlerReleaseHeld(sim::kS7F23), 1u);
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F23, sim::ReplyFault::None));
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS6F101, 0));
    EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 1, window_), 0);  // after the late reply
    EXPECT_EQ(orx::AllprmtAck.bytes[0].load(), 0x33);
    EXPECT_EQ(FileName(), "FILENAME");

    // The request flag not obtained.
    sim::HandlerClearReceived();
    sim::HandlerRaiseFlags(kFlagHandlerExchange);
    {
        ClockDriver clock(100);
        EXPECT_EQ(Download("BUSY"), 1);
    }
    EXPECT_FALSE(sim::HandlerWaitFor(sim::kS7F23, 0, 50).has_value());
}

TEST_F(Transfer, HandlersRequestIsAnsweredWithTheWholeSet) {
    ASSERT_EQ(orx::TextSlotSet(static_cast<int>(orx::TextSlot::FileName), "LASTSET"), 7);
    ASSERT_EQ(orx::PanelStorePrmt(810, 4, 9, "140.5", false), 0);
    orx::PanelPrmtWord(70, 0)->store(1);
    const std::uint16_t transaction = sim::HandlerRequestParameterSet("WHATEVER");
    const auto m = sim::HandlerWaitFor(sim::kS7F26, 0, kLongWaitMs);
    ASSERT_TRUE(m.has_value());
    ExpectBlocks(*m, sim::kS7F26, false);
    EXPECT_EQ(m->transaction, transaction);
    const auto got = sim::HandlerUploadedSet();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->types.size(), kTransferred);
    ExpectSameSet(*got, ExpectedSet("LASTSET"));
    EXPECT_EQ(ChangeMarker(), 0);
    EXPECT_EQ(sim::BoardFlags() & kFlagHostRequest, 0) << "no flag is raised or cleared";
}

// The handler asks for the set while the host is sending its own: the two
// messages go out one after the other, each complete.
TEST_F(Transfer, RequestDuringADownloadWaitsForIt) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sim::HandlerClearReceived();
        const std::string before = FileName();  // what the S7F26 names, sent before the S7F24
        const std::string name = "OWNSET" + std::to_string(round);
        sim::HandlerRequestParameterSetDuringDownload("DURING");
        EXPECT_EQ(Download(name), 0);
        ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F26, 0, kLongWaitMs).has_value());
        const auto down = sim::HandlerDownloadedSet();
        const auto up = sim::HandlerUploadedSet();
        ASSERT_TRUE(down.has_value());
        ASSERT_TRUE(up.has_value());
        ExpectSameSet(*down, ExpectedSet(name));
        ExpectSameSet(*up, ExpectedSet(before));
        const std::vector<sim::HandlerMessage> got = sim::HandlerReceived();
        ASSERT_EQ(got.size(), 2u) << "S7F23 and S7F26, neither cut into by the other";
    }
}

class TransferLinkDown : public DialogueE2E {};

TEST_F(TransferLinkDown, DownloadIsRefusedWithoutSending) {
    sim::HandlerSetAnnounce(false);
    StartLink(false);
    ASSERT_TRUE(PumpUntil([] { return linkDown.load() == 1; }));
    EXPECT_EQ(orx::AllprmtSetCall("X", orx::LongArray{nullptr, 0, true}, 0, window_), 1);
    EXPECT_TRUE(sim::HandlerReceived().empty());
    EXPECT_EQ(FileName(), "FILENAME");
}

}  // namespace
}  // namespace dialogue_test
