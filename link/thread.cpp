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

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// ---------------------------------------------------------------------------
// 1. link state and the board choice
// ---------------------------------------------------------------------------
std::atomic<std::uint16_t> linkDown{1};
std::atomic<std::uint16_t> linkStop{0};

// The boards registered by name (LinkRegisterBoard). Written by a
// composition root before links start; each slot's name is set last, so a
// reader that sees a name sees its entry whole.
struct LinkBoardEntry {
    std::atomic<const char*> name{nullptr};
    std::atomic<const PortBackend*> backend{nullptr};
    std::atomic<LinkPeerFn> start{nullptr};
    std::atomic<LinkPeerFn> stop{nullptr};
};

namespace {
constexpr std::size_t kMaxBoards = 8;
std::array<LinkBoardEntry, kMaxBoards> boards;
std::mutex boardsLock;  // registrations only; readers take the atomics

const LinkBoardEntry* RegisteredBoard(const char* name) {
    for (const LinkBoardEntry& b : boards) {
        const char* n = b.name.load();
        if (n == nullptr) break;
        if (std::strcmp(n, name) == 0) return &b;
    }
    return nullptr;
}

std::string RegisteredNames() {
    std::string names;
    for (const LinkBoardEntry& b : boards) {
        const char* n = b.name.load();
        if (n == nullptr) break;
        names += n;
        names += std::strcmp(n, "sim") == 0 ? " (default), " : ", ";
    }
    return names;
}
}  // namespace

int LinkRegisterBoard(const char* name, const PortBackend* backend, LinkPeerFn start,
                      LinkPeerFn stop) {
    std::lock_guard lock(boardsLock);
    for (LinkBoardEntry& b : boards) {
        const char* n = b.name.load();
        if (n != nullptr && std::strcmp(n, name) != 0) continue;
        b.backend.store(backend);
        b.start.store(start);
        b.stop.store(stop);
        b.name.store(name);
        return 0;
    }
    return 1;
}

int LinkOpenBoard(const PortBackend** opened, void** openedSelf, const LinkBoardEntry** peer) {
    *opened = nullptr;
    *openedSelf = nullptr;
    if (peer != nullptr) *peer = nullptr;
    const char* choice = std::getenv("ORX_BOARD");
    const char* name = choice == nullptr ? "sim" : choice;
    const PortBackend* backend = nullptr;
    const char* arg = "";
    if (const LinkBoardEntry* entry = RegisteredBoard(name)) {
        backend = entry->backend.load();
        if (peer != nullptr) *peer = entry;
    } else if ((backend = PortBackendNamed(name, &arg)) == nullptr) {
        std::fprintf(stderr,
                     "ORX: ORX_BOARD=\"%.200s\" names no board; accepted: %s%s. The link is "
                     "not started.\n",
                     name, RegisteredNames().c_str(), PORT_BOARD_CHOICES);
        return 1;
    }
    // Deferred: a socket board is reached by the link thread, never here.
    void* self = nullptr;
    char why[256] = {};
    if (PortOpenDeferred(backend, arg, &self, why, sizeof why) != 0) {
        why[sizeof why - 1] = '\0';
        std::fprintf(
            stderr, "ORX: the board \"%.200s\" could not be opened: %s. The link is not started.\n",
            name, why[0] != '\0' ? why : "no reason given");
        return 1;
    }
    *opened = backend;
    *openedSelf = self;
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
            LinkTraceLinkStatus(f.code);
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
        LinkTraceNote("connection dropped: the board is gone");
        ReportFlag(kFlagLinkDown, window);
        return PollAction::BoardDown;
    }
    if (BoardRevive() != 0) return PollAction::BoardDown;
    LinkTraceNote("reconnected: the board answers again");
    (void)BoardReset();
    LinkTraceNote("board reset: the handler announces itself anew");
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
    std::uint16_t taken = 0;
    Block received;
    switch (BoardPoll(kFlagOrder, taken, received)) {
        case BoardPolled::Flag:
            ReportFlag(taken, window);
            return PollAction::Flag;
        case BoardPolled::NoBlock:
            return PollAction::Idle;
        case BoardPolled::BlockRead:
            (void)LinkReceiveBlock(received, window);
            return PollAction::BlockRouted;
        case BoardPolled::ReadFailed:
            break;
    }
    return BoardGone() ? PollGoneBoard(window) : PollAction::ReadFailed;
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
    HANDLE thread = nullptr;   // the newest link thread (running, or ended and not yet joined)
    bool boardOpened = false;  // the active port backend was opened by LinkStart
};
LinkControl control;

// Each start is one generation: a thread polls while its generation is the
// newest and linkStop is clear, so a start tells the running thread to end
// without waiting for it.
std::atomic<std::uint32_t> linkGeneration{0};

bool StopAsked(std::uint32_t generation) {
    return linkStop.load() != 0 || linkGeneration.load() != generation;
}

// Link threads started and not yet ended (LinkRunning).
std::atomic<int> linkThreads{0};
// Set at the module's DLL_PROCESS_DETACH (LinkModuleDetaching).
std::atomic<bool> moduleDetaching{false};

void StopThreadLocked() {
    if (control.thread == nullptr) return;
    linkStop.store(1);
    WaitForSingleObject(control.thread, INFINITE);
    CloseHandle(control.thread);
    control.thread = nullptr;
}

DWORD PollUntilStopped(HWND window, std::uint32_t generation) {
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
        if (StopAsked(generation)) break;
        (void)LinkPollOnce(window);
    }
    OrxPacerClose(pacer);
    std::thread::id self = std::this_thread::get_id();
    (void)linkThreadId.compare_exchange_strong(self, std::thread::id{});
    return 0;
}

// What a started link thread is handed.
struct LinkRun {
    HWND window;
    std::uint32_t generation;
    HANDLE previous;  // the thread it replaces (null: none), ended before the board is touched
    const PortBackend* backend;  // the board it attaches, opened deferred
    void* self;
    const LinkBoardEntry* peer;  // the registered board's entry (its peer), or null
    bool chosen;                 // already the active board (LinkStart made it so)
#ifdef _WIN32
    // A reference on the module (or program) holding the link's code, owned by
    // the thread: an unload cannot unmap the code it runs. The thread gives it
    // back as it ends (FreeLibraryAndExitThread).
    HMODULE pin;
#endif
};

// The link thread of one start: waits for the thread it replaces (whose
// current cycle may wait on a board that does not answer), makes its board
// the active one, reaches and resets it, then polls. A board that does not
// answer is reported as link status 4 by the first cycle and tried again as
// a lost one is.
DWORD WINAPI StartedLinkThread(LPVOID argument) {
    const LinkRun run = *static_cast<const LinkRun*>(argument);
    delete static_cast<const LinkRun*>(argument);
    if (run.previous != nullptr) {
        WaitForSingleObject(run.previous, INFINITE);
        CloseHandle(run.previous);
    }
    if (StopAsked(run.generation)) {  // stopped before it began: its board was never used
        if (run.chosen)
            BoardChoose(nullptr, nullptr);  // no longer the active board; closes it
        else if (run.backend->close != nullptr)
            run.backend->close(run.self);
    } else {
        linkDown.store(1);
        const LinkPeerFn start = run.peer != nullptr ? run.peer->start.load() : nullptr;
        const LinkPeerFn stop = run.peer != nullptr ? run.peer->stop.load() : nullptr;
        if (start != nullptr) start();  // before the reset, which the handler answers
        if (BoardAttach(run.backend, run.self) == 0) {
            (void)BoardReset();
            LinkTraceNote("board reset: link started, the handler announces itself");
        }
        (void)PollUntilStopped(run.window, run.generation);
        if (start != nullptr && stop != nullptr) stop();
    }
    linkThreads.fetch_sub(1);
#ifdef _WIN32
    if (run.pin != nullptr) FreeLibraryAndExitThread(run.pin, 0);
#endif
    return 0;
}

}  // namespace

// Returns at once: the board is opened here only as far as that needs no
// answer from it (a socket board is connected by the link thread), and the
// running thread is told to end, not waited for.
void LinkStart(HWND window) {
    if (window == nullptr || OnLinkThread()) {
        linkStop.store(1);  // the running thread ends at its next cycle
        return;
    }
    (void)LinkTraceFromEnvironment();  // not under the lock; a refused file is named on stderr
    std::lock_guard lock(control.lock);
    // Only one poller: the running thread ends (at its next cycle) before
    // the new one touches the board.
    const std::uint32_t generation = linkGeneration.fetch_add(1) + 1;
    linkStop.store(0);
    linkDown.store(1);
    const PortBackend* backend = nullptr;
    void* self = nullptr;
    const LinkBoardEntry* peer = nullptr;
    if (LinkOpenBoard(&backend, &self, &peer) != 0) return;
    // With no thread before it the new board is the active one from here on,
    // so a host sees at once that the link started; the new thread reaches it.
    const bool chosen = control.thread == nullptr;
    if (chosen) BoardChoose(backend, self);
    auto* run = new LinkRun{window, generation, control.thread, backend, self, peer, chosen};
#ifdef _WIN32
    run->pin = nullptr;
    (void)GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCSTR>(&StartedLinkThread), &run->pin);
    const HMODULE pin = run->pin;
#endif
    linkThreads.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, StartedLinkThread, run, 0, nullptr);
    if (thread == nullptr) {  // not reported: the link simply never polls
        delete run;
        linkThreads.fetch_sub(1);
#ifdef _WIN32
        if (pin != nullptr) FreeLibrary(pin);
#endif
        if (chosen)
            PortSetActive(nullptr, nullptr);  // closes it
        else if (backend->close != nullptr)
            backend->close(self);
        return;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    control.thread = thread;  // it owns (and joins) the one it replaces
    control.boardOpened = true;
}

bool LinkRunning() {
    return linkThreads.load() > 0;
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
    StopThreadLocked();  // the newest thread ends after the one it replaced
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
// during the wait. Blocks on the queue between messages (at most
// kIdleHookPeriodMs at a time) and runs the idle hook each round so a GUI host
// keeps processing its own events.
// The idle hook runs at least this often while nothing arrives, so a host's
// timers (the console's trace window among them) keep running during a wait.
constexpr DWORD kIdleHookPeriodMs = 20;

std::uint16_t LinkWaitReply(HWND window, std::uint16_t replyCode, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    LinkTraceWaitStarted();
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
            LinkTraceWaitTimedOut(replyCode);
            BoardClearFlag(kFlagHostRequest);
            EnableWindow(window, TRUE);
            return 1;
        }
        OrxRunIdleHook();
        if (!got) {
            const DWORD remaining = timeoutMs - elapsed;
            OrxWaitMessage(std::min<DWORD>(remaining == INFINITE ? INFINITE : remaining + 1,
                                           kIdleHookPeriodMs));
        }
    }
}
