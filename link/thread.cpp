// thread.cpp: the link thread, link start and stop, and the reply wait.
//
// The link thread polls the board every 3 ms; each cycle it dispatches one
// message of its own queue, or takes one link-status flag, or reads and routes
// one received block. Requests wait for their reply on the host thread in a
// nested message loop that watches for WM_USER+101.
//
// Sections
//   1. link state and the board choice
//   2. one poll cycle
//   3. the thread, start and stop
//   4. the reply wait
#include "link/link.h"
#include "link/trace.h"

#include <orxclock.h>
#include <portio.h>
#include <sim_board.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------
// 1. link state and the board choice
// ---------------------------------------------------------------------------
std::atomic<std::uint16_t> linkDown{1};
std::atomic<std::uint16_t> linkStop{0};

int LinkOpenBoard() {
    const char* choice = std::getenv("ORX_BOARD");
    const PortBackend* backend = nullptr;
    const char* arg = "";
    if (choice == nullptr || std::strcmp(choice, "sim") == 0) {
        backend = sim::SimBoardBackend();
    } else if ((backend = PortBackendNamed(choice, &arg)) == nullptr) {
        std::fprintf(stderr,
                     "ORX: ORX_BOARD=\"%.200s\" names no board; accepted: sim (default), "
                     "%s. The link is not started.\n",
                     choice, PORT_BOARD_CHOICES);
        return 1;
    }
    void* self = nullptr;
    char why[256] = {};
    if (backend == nullptr || backend->open == nullptr ||
        backend->open(arg, &self, why, sizeof why) != 0) {
        why[sizeof why - 1] = '\0';
        std::fprintf(
            stderr, "ORX: the board \"%.200s\" could not be opened: %s. The link is not started.\n",
            choice == nullptr ? "sim" : choice, why[0] != '\0' ? why : "no reason given");
        return 1;
    }
    PortSetActive(backend, self);
    return 0;
}

// ---------------------------------------------------------------------------
// 2. one poll cycle
// ---------------------------------------------------------------------------
namespace {

// Link-status flags in the order the poller takes them; code 0: taken, no
// report. Each reported code goes out as notification 1124 (wParam = lParam =
// code) and as 1125 (wParam = code, lParam 0), which ends a waiting request.
struct FlagStatus {
    std::uint16_t bit;   // flag register bit raised by the handler
    std::uint16_t code;  // link-status code, 0 none
    bool down;           // the link is marked down
};
constexpr auto kFlagStatus = std::to_array<FlagStatus>({
    {0x0001, 0, false},
    {0x0002, 1, false},
    {0x0004, 2, false},
    {0x0010, 4, true},
    {0x0020, 5, false},
});
constexpr auto kFlagOrder = [] {
    std::array<std::uint16_t, kFlagStatus.size()> order{};
    for (std::size_t i = 0; i < kFlagStatus.size(); ++i) order[i] = kFlagStatus[i].bit;
    return order;
}();

bool IsLinkStatusCode(WPARAM code) {
    for (const FlagStatus& f : kFlagStatus) {
        if (f.code != 0 && f.code == code) return true;
    }
    return false;
}

void ReportFlag(std::uint16_t bit, HWND window) {
    for (const FlagStatus& f : kFlagStatus) {
        if (f.bit != bit) continue;
        if (f.down) linkDown.store(1);
        if (f.code != 0) {
            PostMessageA(window, kMsgNotify, f.code, f.code);
            PostMessageA(window, kMsgLinkStatus, f.code, 0);
        }
        return;
    }
}

// A gone board is a link down: reported once as the link-down flag would be;
// afterwards each cycle tries to bring it back.
constexpr std::uint16_t kFlagLinkDown = 0x0010;

PollAction PollGoneBoard(HWND window) {
    if (BoardTakeGoneNotice()) {
        ReportFlag(kFlagLinkDown, window);
        return PollAction::BoardDown;
    }
    if (BoardRevive() != 0) return PollAction::BoardDown;
    (void)BoardReset();
    return PollAction::BoardBack;
}

}  // namespace

PollAction LinkPollOnce(HWND window) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        return PollAction::Message;
    }
    if (BoardGone()) return PollGoneBoard(window);
    std::uint16_t flags = 0;
    const std::uint16_t taken = BoardTakeFirstFlag(kFlagOrder, &flags);
    if (taken != 0) {
        ReportFlag(taken, window);
        return PollAction::Flag;
    }
    if (BoardGone()) return PollGoneBoard(window);
    if ((flags & kFlagNoBlock) != 0) return PollAction::Idle;
    Block received;
    if (BoardReadBlock(received) != 0) {
        return BoardGone() ? PollGoneBoard(window) : PollAction::ReadFailed;
    }
    (void)LinkReceiveBlock(received, window);
    return PollAction::BlockRouted;
}

// ---------------------------------------------------------------------------
// 3. the thread, start and stop
// ---------------------------------------------------------------------------
namespace {

// The running link thread's id (no id while none runs). Kept as a plain
// shared word rather than thread-local storage: LinkShutdown runs while the
// module unloads, and a first touch of a loaded module's thread-local storage
// there leaves a block behind that the leak checker of the sanitizer build
// trips over at exit.
std::atomic<std::thread::id> linkThreadId{};

bool OnLinkThread() {
    return linkThreadId.load() == std::this_thread::get_id();
}

// Guards the thread handle and the board the link opened.
struct LinkControl {
    std::mutex lock;
    HANDLE thread = nullptr;   // the running (or ended, not yet joined) link thread
    bool boardOpened = false;  // the active port backend was opened by LinkStart
};
LinkControl control;

// Set while a link thread runs (LinkRunning).
std::atomic<bool> linkRunning{false};
// The simulated handler (LinkSetSimulatedPeer), and whether the running link
// thread started it (written before the thread starts, read as it ends).
std::atomic<LinkPeerFn> peerStart{nullptr};
std::atomic<LinkPeerFn> peerStop{nullptr};
bool peerStarted = false;
// Set at the module's DLL_PROCESS_DETACH (LinkModuleDetaching).
std::atomic<bool> moduleDetaching{false};

#ifdef _WIN32
// The reference on the module (or program) holding the link's code that the
// running link thread owns: an unload cannot unmap the code it runs. The
// thread gives it back as it ends (FreeLibraryAndExitThread).
HMODULE linkPin = nullptr;
#endif

void StopThreadLocked() {
    if (control.thread == nullptr) return;
    linkStop.store(1);
    WaitForSingleObject(control.thread, INFINITE);
    CloseHandle(control.thread);
    control.thread = nullptr;
}

}  // namespace

DWORD WINAPI LinkThread(LPVOID window) {
    const auto hwnd = static_cast<HWND>(window);
    linkThreadId.store(std::this_thread::get_id());
    linkDown.store(1);
    // The poll period holds without drift whatever the cycle costs (and
    // whatever the test clock does).
    OrxPacer* pacer = OrxPacerOpen(kPollIntervalMs);
    for (;;) {
        if (pacer != nullptr)
            OrxPacerWait(pacer);
        else
            Sleep(kPollIntervalMs);
        if (linkStop.load() != 0) break;
        (void)LinkPollOnce(hwnd);
    }
    OrxPacerClose(pacer);
    if (peerStarted) {
        if (const LinkPeerFn stop = peerStop.load()) stop();
    }
    std::thread::id self = std::this_thread::get_id();
    (void)linkThreadId.compare_exchange_strong(self, std::thread::id{});
    linkRunning.store(false);
#ifdef _WIN32
    if (linkPin != nullptr) FreeLibraryAndExitThread(linkPin, 0);
#endif
    return 0;
}

void LinkStart(HWND window) {
    if (window == nullptr || OnLinkThread()) {
        linkStop.store(1);  // the running thread ends at its next cycle
        return;
    }
    std::lock_guard lock(control.lock);
    StopThreadLocked();  // only one poller: the old thread has ended before the new one starts
    linkStop.store(0);
    if (LinkOpenBoard() != 0) return;
    control.boardOpened = true;
    (void)LinkTraceFromEnvironment();  // a file that cannot be opened is named on stderr
    const LinkPeerFn start = peerStart.load();
    peerStarted = start != nullptr && PortActive() == sim::SimBoardBackend();
    if (peerStarted) start();  // before the reset, which the handler answers
    (void)BoardReset();
#ifdef _WIN32
    linkPin = nullptr;
    (void)GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCSTR>(&LinkThread), &linkPin);
#endif
    linkRunning.store(true);
    HANDLE thread = CreateThread(nullptr, 0, LinkThread, window, 0, nullptr);
    if (thread == nullptr) {  // not reported: the link simply never polls
        linkRunning.store(false);
        if (peerStarted) {
            if (const LinkPeerFn stop = peerStop.load()) stop();
        }
#ifdef _WIN32
        if (linkPin != nullptr) FreeLibrary(linkPin);
        linkPin = nullptr;
#endif
        return;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    control.thread = thread;
}

bool LinkRunning() {
    return linkRunning.load();
}

void LinkSetSimulatedPeer(LinkPeerFn start, LinkPeerFn stop) {
    peerStart.store(start);
    peerStop.store(stop);
}

void LinkModuleDetaching() {
    moduleDetaching.store(true);
}

void LinkShutdown() {
    if (OnLinkThread() || moduleDetaching.load()) {  // a handler cannot wait for its own thread
        linkStop.store(1);
        return;
    }
    std::lock_guard lock(control.lock);
    StopThreadLocked();
    LinkTraceClose();
    if (control.boardOpened) {
        PortSetActive(nullptr, nullptr);
        control.boardOpened = false;
    }
}

namespace {
// A module unload never leaves the link thread running.
struct UnloadGuard {
    UnloadGuard() = default;
    UnloadGuard(const UnloadGuard&) = delete;
    UnloadGuard& operator=(const UnloadGuard&) = delete;
    ~UnloadGuard() { LinkShutdown(); }
};
UnloadGuard unloadGuard;
}  // namespace

// ---------------------------------------------------------------------------
// 4. the reply wait
// ---------------------------------------------------------------------------
// 0: the 1125 carrying replyCode arrived. 1: a link status (1, 2, 4, 5) ended
// the wait (0x0100 left as it is), or more than timeoutMs passed (0x0100 is
// cleared so that the next request can claim it). Other 1125 messages are
// dropped; every other message is dispatched, so notifications fire events
// during the wait. Blocks on the queue between messages and runs the idle hook
// each round so a GUI host keeps processing its own events.
std::uint16_t LinkWaitReply(HWND window, std::uint16_t replyCode, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    EnableWindow(window, FALSE);
    for (;;) {
        MSG msg;
        const bool got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
        if (got) {
            if (msg.message == kMsgLinkStatus) {
                if (msg.wParam == replyCode) {
                    EnableWindow(window, TRUE);
                    return 0;
                }
                if (IsLinkStatusCode(msg.wParam)) {
                    EnableWindow(window, TRUE);
                    return 1;
                }
            } else {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed > timeoutMs) {
            BoardClearFlag(kFlagHostRequest);
            EnableWindow(window, TRUE);
            return 1;
        }
        OrxRunIdleHook();
        if (!got) {
            const DWORD remaining = timeoutMs - elapsed;
            OrxWaitMessage(remaining == INFINITE ? INFINITE : remaining + 1);
        }
    }
}
