// The poll cycle, the reply wait, link start and stop, and end-to-end runs of
// the real link thread against the simulated board (in process, and served
// over a Unix socket or TCP; the Windows build over TCP).
#include "link_fixture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>  // getpid
#endif

namespace {
using linktest::kUnopenableBoard;
using linktest::SetEnv;

using linktest::EnvGuard;
using linktest::LinkTest;
using linktest::Logged;
using linktest::MachineBlock;
using linktest::PumpUntil;
using linktest::Seen;
using linktest::WindowLog;
using linktest::Word;

// ---------------------------------------------------------------------------
// one poll cycle (run on the test thread, which owns the window)
// ---------------------------------------------------------------------------
std::atomic<int> reportCalls{0};
std::uint16_t CountingHandler(Block&, MessageDesc&, std::uint16_t, HWND) {
    ++reportCalls;
    return 0;
}

class PollTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        reportCalls = 0;
        ASSERT_EQ(LinkInstallHandler(MessageCode(2, 151), CountingHandler), 0);
    }
};

TEST_F(PollTest, OneStatusFlagPerCycleInItsOrder) {
    struct Step {
        std::uint16_t code;
        bool down;
    };
    linkDown.store(0);
    sim::MachineRaiseFlags(0x0002 | 0x0004 | 0x0010 | 0x0020);
    for (const Step step : {Step{1, false}, Step{2, false}, Step{4, true}, Step{5, true}}) {
        SCOPED_TRACE(step.code);
        EXPECT_EQ(LinkPollOnce(Window()), PollAction::Flag);
        const auto posted = linktest::DrainQueue();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].hwnd, Window());
        EXPECT_EQ(posted[0].message, kMsgNotify);
        EXPECT_EQ(posted[0].wParam, step.code);
        EXPECT_EQ(posted[0].lParam, step.code);
        EXPECT_EQ(posted[1].message, kMsgLinkStatus);
        EXPECT_EQ(posted[1].wParam, step.code);
        EXPECT_EQ(posted[1].lParam, 0);
        EXPECT_EQ(linkDown.load(), step.down ? 1 : 0);
    }
    EXPECT_EQ(sim::BoardFlags() & 0x00FF, 0);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::Idle);
}

TEST_F(PollTest, FlagOneIsTakenAndNoBlockIsReadThatCycle) {
    sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 1));
    sim::MachineRaiseFlags(0x0001);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::Flag);
    EXPECT_TRUE(linktest::DrainQueue().empty()) << "flag 0x0001 reports nothing";
    EXPECT_EQ(sim::BoardFlags() & 0x0001, 0);
    EXPECT_EQ(sim::MachinePendingToHost(), 1u);
    EXPECT_EQ(reportCalls.load(), 0);

    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BlockRouted);
    EXPECT_EQ(reportCalls.load(), 1);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::Idle);
}

TEST_F(PollTest, AQueuedMessageTakesTheWholeCycle) {
    sim::MachineRaiseFlags(0x0002);
    PostMessageA(Window(), kMsgNotify, 99, 0);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::Message);
    ASSERT_EQ(WindowLog().size(), 1u);
    EXPECT_EQ(WindowLog()[0].wParam, 99u);
    EXPECT_NE(sim::BoardFlags() & 0x0002, 0) << "no board work in that cycle";
}

TEST_F(PollTest, BadOrFailedBlocksAreDropped) {
    sim::FaultCorruptChecksum(1);
    sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 1));
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BlockRouted);
    sim::FaultFailReads(1);
    sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 1));
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::ReadFailed);
    EXPECT_EQ(reportCalls.load(), 0);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BlockRouted) << "read again next cycle";
    EXPECT_EQ(reportCalls.load(), 1);
}

// The simulated board counted as a far board sees it: each program is one
// exchange, and so is each single port access.
struct Exchanges {
    int programs = 0;
    int accesses = 0;
};
Exchanges exchanges;

unsigned short CountedIn(void*, unsigned short port) {
    ++exchanges.accesses;
    return sim::BoardIn(port);
}
void CountedOut(void*, unsigned short port, unsigned short value) {
    ++exchanges.accesses;
    sim::BoardOut(port, value);
}
int CountedRun(void*, const PortOp* ops, size_t count, unsigned short* values, size_t capacity,
               size_t* got) {
    ++exchanges.programs;
    return PortRunEach(sim::SimBoardBackend(), nullptr, ops, count, values, capacity, got);
}
constexpr PortBackend kCountedBoard{PORT_BACKEND_VERSION, "counted", nullptr,    CountedIn,
                                    CountedOut,           nullptr,   CountedRun, nullptr};

// A poll cycle is one exchange, the flag look and the block read after it
// together; taking a flag adds its clear. A claim is one exchange.
TEST_F(PollTest, EachPollIsOneExchange) {
    PortSetActive(&kCountedBoard, nullptr);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        PollAction action;
        int programs;
        int accesses;
    };
    const Case cases[] = {
        {"nothing waiting", [] {}, PollAction::Idle, 1, 0},
        {"a block waiting", [] { sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 1)); },
         PollAction::BlockRouted, 1, 0},
        {"a byte-wide block (its words read by a second program)",
         [] {
             sim::FaultByteWide(1);
             sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 2));
         },
         PollAction::BlockRouted, 2, 0},
        {"a link-status flag (and its clear)", [] { sim::MachineRaiseFlags(0x0002); },
         PollAction::Flag, 1, 1},
        {"a block that fails to read",
         [] {
             sim::FaultFailReads(1);
             sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 3));
         },
         PollAction::ReadFailed, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        exchanges = {};
        EXPECT_EQ(LinkPollOnce(Window()), c.action);
        EXPECT_EQ(exchanges.programs, c.programs);
        EXPECT_EQ(exchanges.accesses, c.accesses);
        (void)linktest::DrainQueue();
    }
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BlockRouted) << "the failed block, read again";
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::Idle);
    EXPECT_EQ(reportCalls.load(), 3);

    exchanges = {};
    EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 0);
    EXPECT_EQ(exchanges.programs, 1);
    EXPECT_EQ(exchanges.accesses, 0);
    EXPECT_EQ(sim::BoardFlags() & kFlagHostRequest, kFlagHostRequest);
}

#ifndef _WIN32  // the hw backend's OS calls are replaceable on the Linux build
// A hw board that reads all ones (no board at the ports): the fake port
// instructions reach the simulated board until it is pulled.
std::atomic<bool> boardPulled{false};
const PortHwSyscalls kPullableHw{
    [](unsigned long, unsigned long, int) { return 0; },
    [](unsigned short port) {
        return boardPulled ? static_cast<unsigned short>(0xFFFF) : sim::BoardIn(port);
    },
    [](unsigned short value, unsigned short port) {
        if (!boardPulled) sim::BoardOut(port, value);
    },
};

class GoneBoardTest : public PollTest {
  protected:
    void SetUp() override {
        PollTest::SetUp();
        boardPulled = false;
        PortHwSetSyscalls(&kPullableHw);
        void* self = nullptr;
        char why[128] = {};
        ASSERT_EQ(PortHwBackend()->open("", &self, why, sizeof why), 0) << why;
        PortSetActive(PortHwBackend(), self);
        ASSERT_EQ(BoardReset(), 0);
    }
    void TearDown() override {
        PollTest::TearDown();
        PortHwSetSyscalls(nullptr);
    }
};

TEST_F(GoneBoardTest, AllOnesIsALinkDownReportedOnceAndTheBoardComesBackReset) {
    linkDown.store(0);
    boardPulled = true;
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BoardDown);
    const auto posted = linktest::DrainQueue();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, kMsgNotify);
    EXPECT_EQ(posted[0].wParam, 4u);
    EXPECT_EQ(posted[0].lParam, 4);
    EXPECT_EQ(posted[1].message, kMsgLinkStatus);
    EXPECT_EQ(posted[1].wParam, 4u);
    EXPECT_EQ(linkDown.load(), 1);
    EXPECT_TRUE(BoardGone());

    // While gone: reported no more, and every operation fails at once (the
    // clock stands still, so any wait would never end).
    OrxClockUseTest(TRUE, 0, 0);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BoardDown);
    EXPECT_TRUE(linktest::DrainQueue().empty());
    EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 1);
    EXPECT_EQ(BoardWriteBlock(Block{}), 1);
    Block got{};
    EXPECT_EQ(BoardReadBlock(got), 1);
    EXPECT_EQ(BoardWriteLong(std::vector<std::uint8_t>(2), 1), kLongBusy);

    // Back: reset as at the link's start, then polled as before.
    boardPulled = false;
    const unsigned resets = sim::BoardResetCount();
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BoardBack);
    EXPECT_EQ(sim::BoardResetCount(), resets + 1);
    EXPECT_FALSE(BoardGone());
    EXPECT_EQ(linkDown.load(), 1) << "down until the handler announces itself";
    sim::MachineRaiseFlags(0x0002);
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::Flag);
    EXPECT_EQ(linktest::DrainQueue().size(), 2u);
    sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 1));
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BlockRouted);
    EXPECT_EQ(reportCalls.load(), 1);

    // A second loss is reported again.
    boardPulled = true;
    EXPECT_EQ(LinkPollOnce(Window()), PollAction::BoardDown);
    EXPECT_EQ(linktest::DrainQueue().size(), 2u);
}
#endif

// ---------------------------------------------------------------------------
// the reply wait (messages posted by the test stand in for the link thread)
// ---------------------------------------------------------------------------
constexpr std::uint16_t kReply = MessageCode(2, 102);

class WaitTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 0);
    }
    static bool RequestFlag() { return (sim::BoardFlags() & kFlagHostRequest) != 0; }
};

TEST_F(WaitTest, TheReplyEndsTheWaitAndNotificationsFireMeanwhile) {
    PostMessageA(Window(), kMsgNotify, 663, 0);
    PostMessageA(Window(), kMsgLinkStatus, 3, 0);  // neither reply nor status: swallowed
    PostMessageA(Window(), kMsgLinkStatus, kReply, 0);
    EXPECT_EQ(LinkWaitReply(Window(), kReply, kReplyTimeoutMs), 0);
    ASSERT_EQ(WindowLog().size(), 1u) << "only the 1124 reached the window procedure";
    EXPECT_EQ(WindowLog()[0].message, kMsgNotify);
    EXPECT_EQ(WindowLog()[0].wParam, 663u);
    EXPECT_FALSE(WindowLog()[0].enabled) << "the window is disabled during the wait";
    EXPECT_TRUE(IsWindowEnabled(Window()));
    EXPECT_TRUE(RequestFlag()) << "the reply handler clears it, not the wait";
}

TEST_F(WaitTest, ALinkStatusEndsTheWaitAndLeavesTheRequestFlag) {
    for (const WPARAM status : {1, 2, 4, 5}) {
        SCOPED_TRACE(status);
        PostMessageA(Window(), kMsgLinkStatus, status, 0);
        EXPECT_EQ(LinkWaitReply(Window(), kReply, kReplyTimeoutMs), 1);
        EXPECT_TRUE(IsWindowEnabled(Window()));
        EXPECT_TRUE(RequestFlag());
    }
}

TEST_F(WaitTest, TimeoutIsStrictlyAfterTheDeadlineAndClearsTheRequestFlag) {
    OrxClockUseTest(TRUE, 0xFFFFF000u, 0);  // the tick count wraps during the wait
    std::atomic<bool> returned{false};
    const HWND window = Window();
    std::thread clock([&] {
        while (IsWindowEnabled(window)) std::this_thread::yield();  // the wait has begun
        OrxClockAdvance(kReplyTimeoutMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(returned.load()) << "not timed out at the deadline itself";
        OrxClockAdvance(1);
    });
    const DWORD before = GetTickCount();
    EXPECT_EQ(LinkWaitReply(window, kReply, kReplyTimeoutMs), 1);
    returned = true;
    const DWORD waited = GetTickCount() - before;
    clock.join();
    EXPECT_EQ(waited, kReplyTimeoutMs + 1);
    EXPECT_FALSE(RequestFlag());
    EXPECT_TRUE(IsWindowEnabled(Window()));
}

// While nothing arrives, the wait still runs the host's idle hook every few
// ms (real time): a host's timers, its trace window among them, go on. The
// hook here stands in for such a timer and ends the wait itself; a wait that
// ran the hook only when a message came would sit out the whole timeout.
TEST_F(WaitTest, TheIdleHookRunsWhileNothingArrives) {
    struct Hook {
        HWND window;
        int runs = 0;
    } hook{Window()};
    OrxSetIdleHook(
        [](void* context) {
            auto& h = *static_cast<Hook*>(context);
            if (++h.runs == 5) PostMessageA(h.window, kMsgLinkStatus, kReply, 0);
        },
        &hook);
    const std::uint16_t result = LinkWaitReply(Window(), kReply, 60000);
    OrxSetIdleHook(nullptr, nullptr);
    EXPECT_EQ(result, 0) << "the hook ran " << hook.runs << " times in the whole wait";
    EXPECT_GE(hook.runs, 5);
}

// ---------------------------------------------------------------------------
// start and stop
// ---------------------------------------------------------------------------
class StartTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        PortSetActive(nullptr, nullptr);  // LinkStart opens the board itself
        SetEnv("ORX_BOARD", nullptr);
    }
    EnvGuard env_;
};

TEST_F(StartTest, StopBeforeStartThenStartPolls) {
    LinkStart(nullptr);
    EXPECT_EQ(linkStop.load(), 1);
    EXPECT_EQ(sim::BoardResetCount(), 0u) << "a stop starts nothing";

    linkDown.store(0);
    LinkStart(Window());
    EXPECT_EQ(linkStop.load(), 0);
    EXPECT_EQ(linkDown.load(), 1) << "down from the start";
    // The new thread resets the board, not the start itself.
    EXPECT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 1; }));
    sim::MachineRaiseFlags(0x0002);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1) && Logged(kMsgLinkStatus, 1); }));

    // A second start replaces the running thread; the link still works.
    LinkStart(Window());
    EXPECT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 2; }));
    sim::MachineRaiseFlags(0x0004);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 2); }));

    LinkStart(nullptr);
    EXPECT_EQ(linkStop.load(), 1);
    LinkShutdown();
    sim::MachineRaiseFlags(0x0020);
    EXPECT_EQ(sim::BoardFlags() & 0x0020, 0x0020) << "nothing polls any more";
}

TEST_F(StartTest, AnUnknownOrUnopenableBoardDoesNotStart) {
    struct Case {
        const char* value;
        const char* says;
    };
    const Case cases[] = {
        {"bogus", "accepted: sim (default), " PORT_BOARD_CHOICES},
        {"unix:", "accepted"},
        {"SIM", "accepted"},
        {"tcp:", "tcp:HOST:PORT"},
        {"tcp:board.example:5000", "numeric IPv4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetEnv("ORX_BOARD", c.value);
        testing::internal::CaptureStderr();
        LinkStart(Window());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(sim::BoardResetCount(), 0u) << "not started";
    }
}

// The board server says when a host's link has connected and when it has
// gone, whether the link ends or the server stops: the handler simulator
// sends its timed reports only in between.
TEST_F(StartTest, TheBoardServerSaysWhileAHostIsConnected) {
    for (const bool serverStops : {false, true}) {
        SCOPED_TRACE(serverStops ? "the server stops" : "the link ends");
        std::mutex lock;
        std::vector<bool> told;  // each onClient call, in order
        const auto toldNow = [&] {
            std::lock_guard guard(lock);
            return told;
        };
        sim::BoardServerOptions options;
        options.onClient = [&](bool connected) {
            std::lock_guard guard(lock);
            told.push_back(connected);
        };
        std::string why;
        sim::BoardServer* server = sim::BoardServerStart("tcp:127.0.0.1:0", &why, options);
        ASSERT_NE(server, nullptr) << why;
        EXPECT_TRUE(toldNow().empty()) << "no host yet";
        SetEnv("ORX_BOARD", sim::BoardServerEndpoint(server).c_str());
        const unsigned resets = sim::BoardResetCount();
        LinkStart(Window());
        EXPECT_TRUE(PumpUntil([&] { return sim::BoardResetCount() == resets + 1; }));
        EXPECT_EQ(toldNow(), std::vector<bool>{true}) << "connected while the link runs";
        if (serverStops) {
            sim::BoardServerStop(server);
            EXPECT_EQ(toldNow(), (std::vector<bool>{true, false})) << "gone with the server";
            LinkShutdown();
        } else {
            LinkShutdown();
            EXPECT_TRUE(PumpUntil([&] { return toldNow().size() == 2; }));
            EXPECT_EQ(toldNow(), (std::vector<bool>{true, false})) << "gone with the link";
            sim::BoardServerStop(server);
            EXPECT_EQ(toldNow().size(), 2u) << "nothing more at the stop";
        }
    }
}

#ifndef _WIN32  // the hw backend's OS calls are replaceable on the Linux build
// A hw board without port permission can never be opened: refused with the
// reason, nothing started.
TEST_F(StartTest, AHwBoardWithoutPortPermissionDoesNotStart) {
    static const PortHwSyscalls kRefused{
        [](unsigned long, unsigned long, int) {
            errno = EPERM;
            return -1;
        },
        [](unsigned short) { return static_cast<unsigned short>(0xFFFF); },
        [](unsigned short, unsigned short) {},
    };
    PortHwSetSyscalls(&kRefused);
    SetEnv("ORX_BOARD", "hw");
    testing::internal::CaptureStderr();
    LinkStart(Window());
    const std::string err = testing::internal::GetCapturedStderr();
    PortHwSetSyscalls(nullptr);
    EXPECT_NE(err.find("could not be opened"), std::string::npos) << err;
    EXPECT_NE(err.find("ioperm"), std::string::npos) << err;
    EXPECT_EQ(PortActive(), nullptr);
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(WindowLog().empty()) << "no link status: no link";
}
#endif

// A socket board that does not answer yet: the link starts all the same,
// reports link status 4 once and keeps trying, so the board is picked up
// when it comes. (No server here: the Windows build's is the other program.)
TEST_F(StartTest, ABoardNotThereYetIsALinkDownUntilItComes) {
    SetEnv("ORX_BOARD", kUnopenableBoard);
    testing::internal::CaptureStderr();
    LinkStart(Window());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "no refusal";
    ASSERT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 4) && Logged(kMsgLinkStatus, 4); }));
    EXPECT_EQ(linkDown.load(), 1);
    EXPECT_TRUE(BoardGone());
    EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 1) << "refused at once";
    EXPECT_EQ(sim::BoardResetCount(), 0u);
    PumpUntil([] { return false; }, 450);  // a few more attempts
    EXPECT_EQ(linktest::Count(kMsgNotify, 4), 1u) << "reported once";
    LinkShutdown();
}

#ifndef _WIN32  // the board server of the Linux build
// The board served only after the start: picked up, reset as at the start.
TEST_F(StartTest, ABoardServedAfterTheStartIsPickedUp) {
    const std::string endpoint = "unix:/tmp/orx-link-later-" + std::to_string(getpid()) + ".sock";
    SetEnv("ORX_BOARD", endpoint.c_str());
    LinkStart(Window());
    ASSERT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 4); }));
    EXPECT_EQ(sim::BoardResetCount(), 0u);
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(endpoint.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    EXPECT_TRUE(PumpUntil([] { return sim::BoardResetCount() == 1; }));
    EXPECT_FALSE(BoardGone());
    EXPECT_EQ(linkDown.load(), 1) << "down until the handler announces itself";
    sim::MachineRaiseFlags(0x0002);
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1); }));
    EXPECT_EQ(linktest::Count(kMsgNotify, 4), 1u);
    LinkShutdown();
    sim::BoardServerStop(server);
}

// A client of the board server that connects and sends nothing (on either
// socket) does not lock the link out.
TEST_F(StartTest, AnIdleClientOfTheBoardServerLocksTheLinkNotOut) {
    for (const std::string& at : {"unix:/tmp/orx-link-idle-" + std::to_string(getpid()) + ".sock",
                                  std::string("tcp:127.0.0.1:0")}) {
        SCOPED_TRACE(at);
        std::string why;
        sim::BoardServer* server = sim::BoardServerStart(at.c_str(), &why);
        ASSERT_NE(server, nullptr) << why;
        const std::string endpoint = sim::BoardServerEndpoint(server);
        PortEndpoint where{};
        ASSERT_EQ(PortParseEndpoint(endpoint.c_str(), &where, nullptr, 0), 0);
        int idle = -1;
        if (where.kind == PORT_ENDPOINT_UNIX) {
            idle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, where.path, sizeof address.sun_path);
            ASSERT_EQ(connect(idle, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                      0);
        } else {
            idle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(where.port);
            std::memcpy(&address.sin_addr, where.address, sizeof where.address);
            ASSERT_EQ(connect(idle, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                      0);
        }
        // Connected first, so taken from the backlog first.
        SetEnv("ORX_BOARD", endpoint.c_str());
        WindowLog().clear();
        const unsigned resets = sim::BoardResetCount();
        LinkStart(Window());
        EXPECT_TRUE(PumpUntil([&] { return sim::BoardResetCount() == resets + 1; }));
        sim::MachineRaiseFlags(0x0002);
        EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, 1); }));
        EXPECT_FALSE(Logged(kMsgNotify, 4)) << "the board was there all along";
        LinkShutdown();
        close(idle);
        sim::BoardServerStop(server);
    }
}
#endif

// ---------------------------------------------------------------------------
// end to end: the real link thread, the test playing the machine
// ---------------------------------------------------------------------------
std::atomic<HWND> handlerWindow{nullptr};
std::atomic<bool> handlerOnOtherThread{false};
std::thread::id testThread;

// A display report: notifies the window.
std::uint16_t DisplayReport(Block&, MessageDesc& desc, std::uint16_t, HWND window) {
    handlerWindow = window;
    handlerOnOtherThread = std::this_thread::get_id() != testThread;
    PostMessageA(window, kMsgNotify, desc.code & ~kWaitBit, 0);
    return 0;
}

// The reply to the test's request: frees the request flag and hands the code
// to the waiting request (in that order, so the flag is free once the wait
// returns).
std::uint16_t RequestReply(Block&, MessageDesc& desc, std::uint16_t, HWND window) {
    BoardClearFlag(kFlagHostRequest);
    PostMessageA(window, kMsgLinkStatus, desc.code & ~kWaitBit, 0);
    return 0;
}

struct BoardChoice {
    const char* name;
    const char* endpoint;  // served by this process's board server; nullptr: in process
};

class EndToEnd : public LinkTest, public testing::WithParamInterface<BoardChoice> {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        testThread = std::this_thread::get_id();
        PortSetActive(nullptr, nullptr);
        ASSERT_EQ(LinkInstallHandler(MessageCode(2, 151), DisplayReport), 0);
        ASSERT_EQ(LinkInstallHandler(kReply, RequestReply), 0);
        if (GetParam().endpoint != nullptr) {
            std::string endpoint = GetParam().endpoint;
#ifndef _WIN32
            if (endpoint == "unix:")
                endpoint += "/tmp/orx-link-test-" + std::to_string(getpid()) + ".sock";
#endif
            std::string why;
            server_ = sim::BoardServerStart(endpoint.c_str(), &why);
            ASSERT_NE(server_, nullptr) << why;
            SetEnv("ORX_BOARD", sim::BoardServerEndpoint(server_).c_str());
        } else {
            SetEnv("ORX_BOARD", "sim");
        }
        LinkStart(Window());
        // A port write over the socket gets no answer, so the server may take
        // the reset a moment after LinkStart returns; the link thread's next
        // flag read orders it.
        for (int i = 0; i < 2000 && sim::BoardResetCount() == 0; ++i) Sleep(1);
        ASSERT_EQ(sim::BoardResetCount(), 1u);
        ASSERT_NE(PortActive(), nullptr);
        EXPECT_STREQ(PortActive()->name, GetParam().name);
    }
    void TearDown() override {
        LinkShutdown();
        sim::BoardServerStop(server_);
        server_ = nullptr;
        LinkTest::TearDown();
    }

  private:
    EnvGuard env_;
    sim::BoardServer* server_ = nullptr;
};

TEST_P(EndToEnd, AMachineReportReachesItsHandlerOnTheLinkThread) {
    sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), 9, {0x01, 0x00}));
    EXPECT_TRUE(PumpUntil([] { return Logged(kMsgNotify, MessageCode(2, 151)); }));
    EXPECT_EQ(handlerWindow.load(), Window());
    EXPECT_TRUE(handlerOnOtherThread.load());
    EXPECT_EQ(sim::MachinePendingToHost(), 0u);
}

TEST_P(EndToEnd, ARequestGetsItsReply) {
    std::atomic<std::uint16_t> seenTransaction{0};
    std::atomic<std::uint8_t> seenStream{0};
    std::thread machine([&] {
        const auto request = sim::MachineTakeBlock(5000);
        if (!request) return;
        seenStream = (*request)[3];
        const std::uint16_t transaction = Word(*request, 9);
        seenTransaction = transaction;
        // A report first (its notification fires during the wait), then the reply.
        sim::MachineQueueBlock(MachineBlock(MessageCode(2, 151), transaction, {0x01, 0x00}));
        sim::MachineQueueBlock(MachineBlock(kReply, transaction, {0x21, 0x01, 0x00}));
    });
    ASSERT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 0);
    std::array<std::uint8_t, 16> items{};
    int size = 0;
    const std::uint16_t page = 101;
    ItemPut(&page, ItemFormatCount(kItemU2, 1), items.data(), size);
    (void)LinkTransaction(0x0200);
    ASSERT_EQ(LinkSendMessage(items.data(), MessageDesc{0, MessageCode(2, 101), 0}, size), 0);
    EXPECT_EQ(LinkWaitReply(Window(), kReply, kReplyTimeoutMs), 0);
    machine.join();
    EXPECT_EQ(seenStream.load(), 0x82) << "S2F101 goes out with the wait bit";
    EXPECT_EQ(seenTransaction.load(), 0x0200);
    EXPECT_EQ(BoardTestFlag(kFlagHostRequest), 0) << "the reply handler freed the request flag";
    EXPECT_TRUE(Logged(kMsgNotify, MessageCode(2, 151)));
}

// Over a socket board the flag look is answered from the watch's mirror; the
// take's clear makes it stale until the server has served the clear. Flags
// 0x0002 and 0x0004 raised together: the one cycle takes 0x0002, the next
// 0x0004, so once 0x0004 is reported a second take of 0x0002 would have been
// seen; each round also finds a raise made while the link rests.
TEST_P(EndToEnd, AFlagTheMachineRaisesIsTakenExactlyOnce) {
    for (std::size_t round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        sim::MachineRaiseFlags(0x0002 | 0x0004);
        ASSERT_TRUE(PumpUntil([round] { return linktest::Count(kMsgNotify, 2) == round; }));
        EXPECT_EQ(linktest::Count(kMsgNotify, 1), round);
        // The clear goes unanswered over a socket: the server takes it a moment later.
        EXPECT_TRUE(PumpUntil([] { return (sim::BoardFlags() & 0x0006) == 0; }));
    }
    EXPECT_EQ(linktest::Count(kMsgNotify, 1), 20u);
    EXPECT_EQ(linktest::Count(kMsgNotify, 2), 20u);
}

#ifdef _WIN32  // tcp: only: the Windows build serves no Unix sockets
#define ORX_LINK_TEST_BOARDS \
    testing::Values(BoardChoice{"sim", nullptr}, BoardChoice{"tcp", "tcp:127.0.0.1:0"})
#else
#define ORX_LINK_TEST_BOARDS                                                   \
    testing::Values(BoardChoice{"sim", nullptr}, BoardChoice{"unix", "unix:"}, \
                    BoardChoice{"tcp", "tcp:127.0.0.1:0"})
#endif
INSTANTIATE_TEST_SUITE_P(Boards, EndToEnd, ORX_LINK_TEST_BOARDS,
                         [](const testing::TestParamInfo<BoardChoice>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
