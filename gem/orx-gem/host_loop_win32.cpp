// host_loop_win32.cpp: orx-gem's host thread on Windows (see host_loop.h):
// MsgWaitForMultipleObjectsEx on the thread's queue, the wake event, the
// input reader's event and the stop event, with the work timer's timeout;
// the control placed in a message-only window.
#include "gem/orx-gem/host_loop.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace orxgem {
namespace {

constexpr wchar_t kWindowClass[] = L"OrxGemHost";
constexpr std::size_t kMaxLine = 4096;  // bytes of one operator's line, its end included

// The console's stop requests. Runs on a thread the system starts for the
// event: the loop sees the event within its wait; should the program be
// held up (a member waiting for the handler), the process ends a second
// later (the program's normal end ends this thread with it).
std::atomic<DWORD> g_stopEvent{~DWORD{0}};  // the first console stop event

HANDLE StopEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleStop(DWORD event) {
    SetEvent(StopEvent());
    DWORD none = ~DWORD{0};
    if (!g_stopEvent.compare_exchange_strong(none, event)) return TRUE;
    Sleep(1000);
    ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143);
}

// Standard input as the reading thread leaves it for the host thread: whole
// lines, their ends taken off.
struct Input {
    std::mutex lock;
    std::deque<std::string> lines;  // read, not yet taken
    std::string partial;            // the start of the next line
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // lines there (auto-reset)
};

DWORD WINAPI ReadInput(void* self) {
    auto& in = *static_cast<Input*>(self);
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        char buf[4096];
        DWORD n = 0;
        // The end of a pipe or file, Ctrl+Z on a console, no input at all:
        // no more lines (a last one without its end is given as a line).
        const bool got = ReadFile(handle, buf, sizeof buf, &n, nullptr) != 0 && n > 0;
        std::lock_guard guard(in.lock);
        if (got) {
            in.partial.append(buf, n);
        } else if (!in.partial.empty()) {
            in.partial.push_back('\n');
        }
        bool any = false;
        for (std::size_t end; (end = in.partial.find('\n')) != std::string::npos;) {
            std::string line = in.partial.substr(0, end);
            in.partial.erase(0, end + 1);
            while (!line.empty() && line.back() == '\r') line.pop_back();
            in.lines.push_back(std::move(line));
            any = true;
        }
        if (any) SetEvent(in.ready);
        // A line longer than the Linux loop's line buffer ends the input
        // there too.
        if (!got || in.partial.size() >= kMaxLine) return 0;
    }
}

}  // namespace

struct HostLoop::Impl {
    explicit Impl(LoopCalls c) : calls(std::move(c)) {}

    // Waits for the first of the sources (or the timer) and calls it.
    // Returns false once stopped.
    bool Round() {
        const HANDLE handles[] = {StopEvent(), wake, input->ready};
        constexpr DWORD count = sizeof handles / sizeof handles[0];
        DWORD timeout = INFINITE;
        if (due != 0) {
            const ULONGLONG now = GetTickCount64();
            timeout = due <= now ? 0 : static_cast<DWORD>(due - now);
        }
        const DWORD got = MsgWaitForMultipleObjectsEx(count, handles, timeout, QS_ALLINPUT,
                                                      MWMO_INPUTAVAILABLE);
        if (got == WAIT_OBJECT_0) {
            quit = true;
        } else if (got == WAIT_OBJECT_0 + 1) {
            calls.work();
        } else if (got == WAIT_OBJECT_0 + 2) {
            Lines();
        } else if (got == WAIT_OBJECT_0 + count) {
            calls.queue();
        } else if (got != WAIT_TIMEOUT) {
            quit = true;  // a handle gone: nothing left to wait on
        }
        Due();
        return !quit;
    }

    // The work timer, whichever source woke the round.
    void Due() {
        if (due != 0 && !quit && GetTickCount64() >= due) {
            due = 0;
            calls.work();
        }
    }

    void Lines() {
        for (;;) {
            std::string line;
            {
                std::lock_guard guard(input->lock);
                if (input->lines.empty()) return;
                line = std::move(input->lines.front());
                input->lines.pop_front();
            }
            calls.line(std::move(line));
            if (quit) return;
        }
    }

    LoopCalls calls;
    HWND window = nullptr;  // the message-only window the control sits in
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset
    // Never freed: its thread may still wait in ReadFile when the process ends.
    Input* input = new Input;
    bool reading = false;
    ULONGLONG due = 0;  // the work timer's tick count, 0 for none
    bool quit = false;
    DWORD error = 0;
};

HostLoop::HostLoop(LoopCalls calls) : impl_(std::make_unique<Impl>(std::move(calls))) {
    Impl& m = *impl_;
    // From here a stop request ends Run at once (or, made before it, as soon
    // as it starts).
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        m.error = GetLastError();
        return;
    }
    m.window = CreateWindowExW(0, kWindowClass, L"orx-gem", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
    if (m.window == nullptr || m.wake == nullptr || m.input->ready == nullptr ||
        StopEvent() == nullptr)
        m.error = GetLastError() != 0 ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
}

HostLoop::~HostLoop() {
    Impl& m = *impl_;
    if (m.window != nullptr) DestroyWindow(m.window);
    if (m.wake != nullptr) CloseHandle(m.wake);
}

orxhost::Placement HostLoop::Placement() const {
    orxhost::Placement at;
    at.parent = impl_->window;
    at.hostName = OLESTR("orx-gem");
    return at;
}

unsigned long HostLoop::Error() const {
    return impl_->error;
}

void HostLoop::Wake() {
    SetEvent(impl_->wake);
}

void HostLoop::WorkAfter(std::int64_t ms) {
    impl_->due = ms < 0 ? 0 : GetTickCount64() + static_cast<ULONGLONG>(ms);
}

void HostLoop::Run() {
    Impl& m = *impl_;
    if (!m.reading) {
        m.reading = true;
        const HANDLE thread = CreateThread(nullptr, 0, ReadInput, m.input, 0, nullptr);
        if (thread != nullptr) CloseHandle(thread);  // else no operator's words
    }
    while (m.Round()) {
    }
}

void HostLoop::Quit() {
    impl_->quit = true;
}

void HostLoop::Poll() {
    // What is ready now, each source once; the control's own messages are
    // the member's wait's to dispatch.
    Impl& m = *impl_;
    const HANDLE handles[] = {StopEvent(), m.wake, m.input->ready};
    for (DWORD i = 0; i < 3 && !m.quit; ++i) {
        if (WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0) continue;
        if (i == 0) m.quit = true;
        if (i == 1) m.calls.work();
        if (i == 2) m.Lines();
    }
    m.Due();
}

}  // namespace orxgem
