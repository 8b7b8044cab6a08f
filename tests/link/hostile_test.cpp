// The link against a hostile board peer: the real link thread on a socket
// board whose peer closes, falls silent, answers short, long, late or with
// garbage, or is always busy. Each scenario states the bound it must meet;
// the bounds run on the real clock (a few seconds at most): the board's
// deadline is a socket timeout.
#include "hostile_peer.h"
#include "link_fixture.h"

#include <chrono>
#include <string>

namespace {

using linktest::Count;
using linktest::EnvGuard;
using linktest::HostilePeer;
using linktest::LinkTest;
using linktest::Logged;
using linktest::MachineBlock;
using linktest::PeerFault;
using linktest::PeerScript;
using linktest::PumpUntil;
using linktest::Seen;
using linktest::WindowLog;
using Ms = std::chrono::milliseconds;

constexpr std::uint16_t kReport = MessageCode(2, 151);
constexpr std::uint16_t kStatusLinkDown = 4;
// Scheduling allowance on top of a stated bound (a loaded machine, the
// thread sanitizer); well below the board deadline, so that a scenario stated
// to end at once cannot pass by ending at the deadline.
constexpr long kSlackMs = 400;
// Three whole blocks, then the fault in the middle of the fourth.
constexpr unsigned kWholeBlocks = 3;
constexpr unsigned kFaultAt = kWholeBlocks * 128 + 50;

std::uint16_t Report(Block&, MessageDesc& desc, std::uint16_t, HWND window) {
    PostMessageA(window, kMsgNotify, desc.code & ~kWaitBit, 0);
    return 0;
}

long MsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count());
}

// Starts the link on the peer's endpoint and waits until its reset arrived.
class OnHostilePeer : public LinkTest {
  protected:
    void StartOn(const HostilePeer& peer) {
        PortSetActive(nullptr, nullptr);
        ASSERT_EQ(LinkInstallHandler(kReport, Report), 0);
        linktest::SetEnv("ORX_BOARD", peer.Endpoint().c_str());
        LinkStart(Window());
        ASSERT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 1; }));
        ASSERT_NE(PortActive(), nullptr) << "the link did not open " << peer.Endpoint();
    }
    // LinkShutdown, which waits for the link thread, returns within the
    // board deadline whatever the peer does.
    static void ShutdownWithinTheDeadline() {
        const auto start = std::chrono::steady_clock::now();
        LinkShutdown();
        EXPECT_LE(MsSince(start), static_cast<long>(kBoardTimeoutMs) + kSlackMs);
    }

  private:
    EnvGuard env_;
};

// ---------------------------------------------------------------------------
// faults that end the connection: link status 4 once, the link down, the
// whole blocks' events kept, and the board back with the next connection
// ---------------------------------------------------------------------------
struct DeadPeerCase {
    const char* name;
    PeerScript script;
    bool tcp;
    long downWithinMs;     // from the fault to link status 4
    bool cutBlockArrives;  // the block cut by the fault stays on the board and arrives later
};

constexpr long kAtOnce = 2 * kPollIntervalMs;            // the next poll cycle
constexpr long kAtDeadline = kBoardTimeoutMs + kAtOnce;  // the exchange's deadline

const DeadPeerCase kDeadPeerCases[] = {
    {"ClosedMidBlock", {PeerFault::Close, true, kFaultAt}, false, kAtOnce, true},
    {"ClosedMidBlockPortForm", {PeerFault::Close, false, kFaultAt}, false, kAtOnce, true},
    {"ClosedMidBlockTcp", {PeerFault::Close, true, kFaultAt}, true, kAtOnce, true},
    {"SilentMidBlock", {PeerFault::Silence, true, kFaultAt}, false, kAtDeadline, true},
    {"SilentMidBlockPortForm", {PeerFault::Silence, false, kFaultAt}, false, kAtDeadline, true},
    {"ShortAnswer", {PeerFault::ShortAnswer, true, kFaultAt}, false, kAtDeadline, true},
    {"ShortAnswerPortForm", {PeerFault::ShortAnswer, false, kFaultAt}, true, kAtDeadline, true},
    // The answer itself was right: the block arrives; the stray byte kills
    // the connection at the next exchange.
    {"OneByteTooMany", {PeerFault::ExtraByte, true, kFaultAt}, false, kAtOnce, true},
    // Misaligned: the fourth block comes in shifted and is dropped by its checksum.
    {"OneByteTooManyPortForm", {PeerFault::ExtraByte, false, kFaultAt}, false, kAtOnce, false},
    {"ValueCountOffByOne", {PeerFault::WrongCount, true, kFaultAt}, false, kAtOnce, false},
    // The peer answers the whole block read 1.5 s late: past the deadline.
    {"WholeAnswerLate", {PeerFault::Slow, true, kFaultAt, 1500}, false, kAtDeadline, false},
    // Every word 30 ms late: 128 words take 3.8 s, the transfer is cut at 1 s.
    {"EveryWordLatePortForm", {PeerFault::Slow, false, kFaultAt, 30}, false, kAtDeadline, true},
};

class DeadPeer : public OnHostilePeer, public testing::WithParamInterface<DeadPeerCase> {};

TEST_P(DeadPeer, ReportsLinkDownOnceKeepsWholeBlocksAndComesBack) {
    const DeadPeerCase& c = GetParam();
    HostilePeer peer(c.script, c.tcp);
    StartOn(peer);
    linkDown.store(0);  // as if the handler had announced itself
    for (std::uint16_t t = 1; t <= kWholeBlocks + 1; ++t) {
        sim::MachineQueueBlock(MachineBlock(kReport, t, {0x01, 0x00}));
    }
    const auto queued = std::chrono::steady_clock::now();

    // Both postings: the event's and the one that ends a waiting request.
    ASSERT_TRUE(PumpUntil([] {
        return Logged(kMsgNotify, kStatusLinkDown) && Logged(kMsgLinkStatus, kStatusLinkDown);
    }));
    EXPECT_TRUE(peer.Faulted());
    EXPECT_LE(MsSince(queued), c.downWithinMs + kSlackMs);
    EXPECT_EQ(linkDown.load(), 1);
    std::size_t reportsBefore = 0;
    for (const Seen& s : WindowLog()) {
        if (s.message == kMsgNotify && s.wParam == kStatusLinkDown) break;
        if (s.message == kMsgNotify && s.wParam == kReport) ++reportsBefore;
    }
    EXPECT_GE(reportsBefore, kWholeBlocks) << "no event lost for the blocks that were whole";

    // The peer takes the next connection cleanly: the link finds the board
    // again, resets it as at its start and polls as before.
    ASSERT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 2; }, 5000));
    if (c.cutBlockArrives) {
        EXPECT_TRUE(PumpUntil([] { return Count(kMsgNotify, kReport) == kWholeBlocks + 1; }));
    }
    sim::MachineRaiseFlags(0x0002);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1); }));
    EXPECT_EQ(Count(kMsgNotify, kStatusLinkDown), 1u) << "reported once";
    EXPECT_EQ(linkDown.load(), 1) << "down until the handler announces itself again";
    ShutdownWithinTheDeadline();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DeadPeer, testing::ValuesIn(kDeadPeerCases),
                         [](const testing::TestParamInfo<DeadPeerCase>& param) {
                             return std::string(param.param.name);
                         });

// ---------------------------------------------------------------------------
// peers that stay connected
// ---------------------------------------------------------------------------
class LivePeer : public OnHostilePeer, public testing::WithParamInterface<bool> {};

// Garbage words from the first read on: nothing crashes, nothing waits past
// the deadline, the link goes on polling and stops when told.
TEST_P(LivePeer, GarbageWordsHangNothing) {
    HostilePeer peer({PeerFault::Garbage, GetParam(), 0, 0, false}, false);
    StartOn(peer);
    sim::MachineQueueBlock(MachineBlock(kReport, 1, {0x01, 0x00}));
    const auto start = std::chrono::steady_clock::now();
    PumpUntil([] { return false; }, 300);
    const auto claim = std::chrono::steady_clock::now();
    (void)BoardClaimFlag(kFlagHostRequest, 0x0108);
    EXPECT_LE(MsSince(claim), static_cast<long>(kBoardTimeoutMs) + kSlackMs);
    (void)BoardWriteBlock(MachineBlock(MessageCode(2, 101), 1));
    EXPECT_LE(MsSince(claim), 2 * static_cast<long>(kBoardTimeoutMs) + kSlackMs);
    EXPECT_GE(MsSince(start), 300);
    ShutdownWithinTheDeadline();
}

// A board that always shows busy is not gone: a write gives up at its
// deadline (on the test clock here) with nothing written, and the link goes
// on reporting flags.
TEST_P(LivePeer, AlwaysBusyFailsWritesAtTheirDeadline) {
    HostilePeer peer({PeerFault::AlwaysBusy, GetParam(), 0, 0, false}, false);
    StartOn(peer);
    OrxClockUseTest(TRUE, 1000, 25);
    const DWORD before = GetTickCount();
    EXPECT_EQ(BoardWriteBlock(MachineBlock(MessageCode(2, 101), 1)), 1);
    EXPECT_GT(GetTickCount() - before, kBoardTimeoutMs);
    EXPECT_LE(GetTickCount() - before, kBoardTimeoutMs + 100);
    EXPECT_EQ(BoardWriteLong(std::vector<std::uint8_t>(4), 2), kLongBusy);
    OrxClockUseTest(FALSE, 0, 0);
    EXPECT_FALSE(BoardGone());
    EXPECT_EQ(sim::MachinePendingFromHost(), 0u);
    sim::MachineRaiseFlags(0x0002);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1); }));
    EXPECT_FALSE(Logged(kMsgNotify, kStatusLinkDown));
    ShutdownWithinTheDeadline();
}

// A claim that times out while the link thread is in a slow exchange clears
// the waited-on bits before it returns, not on some later board access: a
// handler exchange flag raised just after the claim returned stays set.
TEST_P(LivePeer, ATimedOutClaimClearsBeforeItReturns) {
    HostilePeer peer({PeerFault::Slow, GetParam(), 0, 150, false}, false);
    StartOn(peer);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sim::MachineRaiseFlags(kFlagHandlerExchange);
        // Every tick read moves the clock 25 ms: the claim's deadline passes
        // within a few of its rounds, well inside one of the peer's answers.
        OrxClockUseTest(TRUE, 1000, 25);
        EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 1);
        EXPECT_EQ(sim::BoardFlags() & 0x0108, 0) << "the claim's bits are cleared when it returns";
        OrxClockUseTest(FALSE, 0, 0);
        sim::MachineRaiseFlags(kFlagHandlerExchange);
        EXPECT_EQ(BoardTestFlag(kFlagHandlerExchange), 1) << "nothing clears it later";
        EXPECT_NE(sim::BoardFlags() & kFlagHandlerExchange, 0);
        sim::MachineClearFlags(kFlagHandlerExchange);
    }
    EXPECT_FALSE(BoardGone());
    ShutdownWithinTheDeadline();
}

// ---------------------------------------------------------------------------
// a peer that does not answer while the link starts
// ---------------------------------------------------------------------------
// Well below the board deadline: a start that waited on an exchange with a
// silent peer would take the whole deadline.
constexpr long kStartReturnsWithinMs = static_cast<long>(kBoardTimeoutMs) / 2;

class StalledPeer : public OnHostilePeer, public testing::WithParamInterface<bool> {};

// The first connection never answers the hello: DtmgrInitCall returns while
// that exchange is still open; the link reports the board away once and takes
// the next (clean) connection.
TEST_P(StalledPeer, TheStartReturnsWhileTheFirstExchangeWaits) {
    HostilePeer peer({PeerFault::SilentHello, true}, GetParam());
    PortSetActive(nullptr, nullptr);
    linktest::SetEnv("ORX_BOARD", peer.Endpoint().c_str());
    const auto start = std::chrono::steady_clock::now();
    LinkStart(Window());
    const unsigned goneAtReturn = peer.ClientsGone();
    EXPECT_LE(MsSince(start), kStartReturnsWithinMs);
    EXPECT_EQ(goneAtReturn, 0u) << "the start waited until the hello was given up";
    EXPECT_EQ(linkDown.load(), 1);

    ASSERT_TRUE(PumpUntil([] {
        return Logged(kMsgNotify, kStatusLinkDown) && Logged(kMsgLinkStatus, kStatusLinkDown);
    }));
    EXPECT_TRUE(peer.Faulted());
    ASSERT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 1; }));
    sim::MachineRaiseFlags(0x0002);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1); }));
    EXPECT_EQ(Count(kMsgNotify, kStatusLinkDown), 1u) << "reported once";
    EXPECT_EQ(peer.Connections(), 2u);
    ShutdownWithinTheDeadline();
}

// A restart while the running link thread waits on a peer that fell silent
// mid-transfer: DtmgrInitCall returns at once; the new thread takes over once
// the old one has given up, with a new connection and a reset.
TEST_P(StalledPeer, ARestartDoesNotWaitForTheRunningThreadsExchange) {
    HostilePeer peer({PeerFault::Silence, true, kFaultAt}, GetParam());
    StartOn(peer);
    for (std::uint16_t t = 1; t <= kWholeBlocks + 1; ++t) {
        sim::MachineQueueBlock(MachineBlock(kReport, t, {0x01, 0x00}));
    }
    ASSERT_TRUE(PumpUntil([&] { return peer.Faulted(); }));  // the link thread waits on it now
    const auto start = std::chrono::steady_clock::now();
    LinkStart(Window());
    const unsigned goneAtReturn = peer.ClientsGone();
    EXPECT_LE(MsSince(start), kStartReturnsWithinMs);
    EXPECT_EQ(goneAtReturn, 0u) << "the restart waited for the exchange";

    ASSERT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 2; }));
    EXPECT_EQ(peer.Connections(), 2u);
    sim::MachineRaiseFlags(0x0002);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1); }));
    ShutdownWithinTheDeadline();
}

INSTANTIATE_TEST_SUITE_P(Sockets, StalledPeer, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Tcp" : "Unix");
                         });

INSTANTIATE_TEST_SUITE_P(Forms, LivePeer, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "ProgramForm" : "PortForm");
                         });

}  // namespace
