// Window messages, timing and threads for platforms without Win32.
//
// Sections
//   1. message queues (one per thread, with an eventfd readable while non-empty)
//   2. window classes and windows
//   3. posting, peeking, dispatching
//   4. the tick counter and the test clock
//   5. threads
#include <windows.h>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Emulates Win32 windows, messages and threads with tables inside the process. A post looks up its
// window by handle, appends to the queue of the thread that created it and wakes that thread,
// whose GetMessageA or PeekMessageA takes the message out for DispatchMessageA to hand to the
// window procedure. Thread records live apart, shared between handles and the running thread. No
// mutex is taken while another is held, and callbacks run with none held, so they may call back
// into these functions. Messages are stamped from the real or the test clock, and changing the
// test clock wakes waiting threads.
DWORD CurrentTid() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

// ---------------------------------------------------------------------------
// 1. message queues
// ---------------------------------------------------------------------------
struct Queue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<MSG> msgs;  // guarded by mu
    int fd = -1;           // readable exactly while msgs is non-empty
    DWORD threadId = 0;

    Queue() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Queue() {
        if (fd >= 0) ::close(fd);
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Both with mu held.
    void Signal() {
        // Called only when the queue goes from empty to non-empty, so the eventfd counter stays at
        // 1 however many messages follow.
        const uint64_t one = 1;
        if (fd >= 0) (void)!::write(fd, &one, sizeof one);
    }
    void Unsignal() {
        // One read returns the whole counter and resets it to 0. The descriptor is non-blocking,
        // so a read at 0 fails at once instead of hanging with mu held.
        uint64_t value = 0;
        if (fd >= 0) (void)!::read(fd, &value, sizeof value);
    }
};

// Raised by each change of the test clock; OrxWaitMessage compares it with the value it saw on
// entry to notice a change that brought no message.
std::atomic<uint64_t> g_clockGeneration{0};

struct Registry {
    std::mutex mu;
    // Weak, so the registry does not keep a queue alive after its thread and its windows have let
    // go of it.
    std::unordered_map<DWORD, std::weak_ptr<Queue>> queues;  // by thread id
};
Registry& Queues() {
    static Registry* registry = new Registry;  // lives to process exit
    return *registry;
}

// Creates the calling thread's queue on first use and registers it. Until a thread has come
// through here, PostThreadMessageA to it fails.
std::shared_ptr<Queue> CurrentQueue() {
    thread_local std::shared_ptr<Queue> queue;
    if (!queue) {
        queue = std::make_shared<Queue>();
        queue->threadId = CurrentTid();
        Registry& r = Queues();
        std::lock_guard lock(r.mu);
        // Assigns rather than inserts: the system can reuse the id of an ended thread, and the
        // expired entry must then be replaced.
        r.queues[queue->threadId] = queue;
    }
    return queue;
}

// Returns a strong reference, so the queue survives a thread that ends during the post. An expired
// entry is dropped on the way.
std::shared_ptr<Queue> QueueOfThread(DWORD threadId) {
    Registry& r = Queues();
    std::lock_guard lock(r.mu);
    auto it = r.queues.find(threadId);
    if (it == r.queues.end()) return nullptr;
    auto queue = it->second.lock();
    if (!queue) r.queues.erase(it);
    return queue;
}

// Collects strong references under the registry lock and notifies after releasing it, so the
// registry and queue locks are never nested.
void WakeAllQueues() {
    std::vector<std::shared_ptr<Queue>> all;
    {
        Registry& r = Queues();
        std::lock_guard lock(r.mu);
        for (auto& [tid, weak] : r.queues)
            if (auto q = weak.lock()) all.push_back(std::move(q));
    }
    for (auto& q : all) {
        std::lock_guard lock(q->mu);  // no lost wake-up between check and wait
        q->cv.notify_all();
    }
}

// ---------------------------------------------------------------------------
// 2. window classes and windows
// ---------------------------------------------------------------------------
struct Window {
    // Copied from the class at creation, so unregistering the class later leaves existing windows
    // working.
    WNDPROC proc = nullptr;
    DWORD threadId = 0;
    // A strong reference: the queue lasts as long as the window, even past the end of the thread
    // that created it.
    std::shared_ptr<Queue> queue;
    bool enabled = true;
    bool destroying = false;  // WM_DESTROY sent: posts are refused from here on
    LONG_PTR userData = 0;
    bool visible = false;
    HWND parent = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};

struct Windows {
    std::mutex mu;
    std::unordered_map<std::string, WNDPROC> classes;
    std::unordered_map<uint32_t, Window> windows;
    // Starts above 0 because handle 0 is the null HWND.
    uint32_t next = 0x100;  // handles stay below 2^31 so they fit a long
};
Windows& Wins() {
    static Windows* w = new Windows;
    return *w;
}

uint32_t Id(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}
HWND Handle(uint32_t id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

// A null hwnd accepts every message, while a given one skips thread messages, whose hwnd is null.
// The range is inclusive and 0,0 means no range: 5 to 7 takes 5, 6 and 7, but 5 to 0 takes
// nothing.
bool Matches(const MSG& m, HWND hwnd, UINT msgMin, UINT msgMax) {
    if (hwnd != nullptr && m.hwnd != hwnd) return false;
    if (msgMin == 0 && msgMax == 0) return true;
    return m.message >= msgMin && m.message <= msgMax;
}

// ---------------------------------------------------------------------------
// 4. tick counter
// ---------------------------------------------------------------------------
std::atomic<bool> g_testClock{false};
std::atomic<DWORD> g_testNow{0};
std::atomic<DWORD> g_testStep{0};

// Cutting to 32 bits makes the count wrap about every 49.7 days, so intervals must be taken as
// unsigned differences.
DWORD RealTicks() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

thread_local OrxIdleHook t_idleHook = nullptr;
thread_local void* t_idleContext = nullptr;

bool Push(const std::shared_ptr<Queue>& q, const MSG& m) {
    std::lock_guard lock(q->mu);
    // Must be tested before push_back, since only the first message may raise the descriptor.
    if (q->msgs.empty()) q->Signal();
    q->msgs.push_back(m);
    q->cv.notify_all();
    return true;
}

// ---------------------------------------------------------------------------
// 5. threads
// ---------------------------------------------------------------------------
struct ThreadRec {
    std::mutex mu;
    std::condition_variable cv;
    bool started = false;  // false while CREATE_SUSPENDED holds it
    bool done = false;
    DWORD exitCode = 0;
    std::atomic<pid_t> tid{0};
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
    std::thread thread;
};

// A HANDLE owns one reference to the record; the running thread holds another.
struct ThreadHandle {
    std::shared_ptr<ThreadRec> rec;
};

void ApplyPriority(const ThreadRec& rec) {
    const pid_t tid = rec.tid.load();
    // A thread that has not yet stored its id cannot be adjusted; it calls this itself once it is
    // released to run.
    if (tid == 0) return;
    // Linux has no per-thread Win32 priority classes; a lower nice value is the
    // closest thing. Refusal (no privilege) leaves the thread at normal priority.
    const int nice = -5 * rec.priority.load();
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

}  // namespace

extern "C" {

// ---- windows ----------------------------------------------------------------
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto [it, inserted] = w.classes.emplace(wc->lpszClassName, wc->lpfnWndProc);
    // A name that is already registered keeps its first procedure, and the second registration
    // fails.
    if (!inserted) return 0;
    return static_cast<ATOM>(w.classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (className == nullptr) return FALSE;
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    return w.classes.erase(className) ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    if (className == nullptr) return nullptr;
    Window win;
    win.threadId = CurrentTid();
    // Fetched before the window table is locked, because CurrentQueue may take the registry lock.
    win.queue = CurrentQueue();
    win.visible = (style & WS_VISIBLE) != 0;
    win.parent = parent;
    win.x = x;
    win.y = y;
    win.width = width;
    win.height = height;
    uint32_t id = 0;
    {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        auto it = w.classes.find(className);
        if (it == w.classes.end()) return nullptr;
        win.proc = it->second;
        id = w.next++;
        // The highest handle given out is 0x7FFFFFFE; after it, numbering starts again at 0x100.
        if (w.next >= 0x7FFFFFFFu) w.next = 0x100;
        // Stored before WM_CREATE is sent, so the procedure can already use its handle, for
        // instance to set GWLP_USERDATA.
        w.windows.emplace(id, win);
    }
    HWND hwnd = Handle(id);
    // Filled by position in the order of the Win32 structure, which puts height before width and y
    // before x.
    CREATESTRUCTA cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // As in Win32, -1 from WM_CREATE refuses the window; it is removed and the caller gets a null
    // handle.
    if (win.proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        w.windows.erase(id);
        return nullptr;
    }
    return hwnd;
}

// Works only on the creating thread and only once: the destroying flag makes a nested call from
// the WM_DESTROY handler return FALSE. The entry stays in the table while that handler runs, so
// user data can still be read.
BOOL WINAPI DestroyWindow(HWND hwnd) {
    WNDPROC proc = nullptr;
    std::shared_ptr<Queue> queue;
    {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        auto it = w.windows.find(Id(hwnd));
        if (it == w.windows.end() || it->second.threadId != CurrentTid() || it->second.destroying)
            return FALSE;
        it->second.destroying = true;
        proc = it->second.proc;
        // Keeps the queue reachable for the final purge, after the window entry that referred to
        // it is gone.
        queue = it->second.queue;
    }
    // From here a post to the window fails, so the window procedure can clean
    // up everything still queued for it without a later arrival slipping by.
    proc(hwnd, WM_DESTROY, 0, 0);
    {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        w.windows.erase(Id(hwnd));
    }
    std::lock_guard lock(queue->mu);
    // Without this check an already empty queue would be drained a second time for nothing; the
    // descriptor falls only on the change from non-empty to empty.
    const bool had = !queue->msgs.empty();
    std::erase_if(queue->msgs, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    if (had && queue->msgs.empty()) queue->Unsignal();
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    return w.windows.count(Id(hwnd)) ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    if (index != GWLP_USERDATA) return 0;
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    if (it == w.windows.end()) return 0;
    // Returns the previous value; 0 can therefore mean either that nothing was stored before or
    // that the window was not found.
    return std::exchange(it->second.userData, value);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    if (index != GWLP_USERDATA) return 0;
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    return it == w.windows.end() ? 0 : it->second.userData;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (processId != nullptr) *processId = static_cast<DWORD>(::getpid());
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    return it == w.windows.end() ? 0 : it->second.threadId;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    if (it == w.windows.end()) return FALSE;
    const bool was = it->second.visible;
    it->second.visible = cmdShow != SW_HIDE;
    // Reports the earlier visibility, not success: showing a hidden window returns FALSE.
    return was ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    return (it != w.windows.end() && it->second.visible) ? TRUE : FALSE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    if (it == w.windows.end()) return FALSE;
    it->second.x = x;
    it->second.y = y;
    it->second.width = width;
    it->second.height = height;
    return TRUE;
}

HWND WINAPI GetParent(HWND hwnd) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    return it == w.windows.end() ? nullptr : it->second.parent;
}

// ---- messages ---------------------------------------------------------------
BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> queue;
    if (hwnd == nullptr) {
        // A null window posts to the caller's own queue, as a thread message.
        queue = CurrentQueue();
    } else {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        auto it = w.windows.find(Id(hwnd));
        if (it == w.windows.end() || it->second.destroying) return FALSE;
        queue = it->second.queue;
    }
    // The time stamp goes through GetTickCount, so with the test clock on each post also moves the
    // clock by one step.
    return Push(queue, MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto queue = QueueOfThread(threadId);
    if (!queue) return FALSE;
    return Push(queue, MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        auto it = w.windows.find(Id(hwnd));
        // Calls the procedure directly and so serves only windows of the calling thread; for
        // another thread's window nothing is sent and the result is 0.
        if (it == w.windows.end() || it->second.threadId != CurrentTid()) return 0;
        proc = it->second.proc;
    }
    return proc(hwnd, msg, wParam, lParam);
}

// Takes the oldest matching message, leaving earlier ones that do not match in place. Without
// PM_REMOVE the message stays queued and the descriptor stays readable.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT remove) {
    if (msg == nullptr) return FALSE;
    auto queue = CurrentQueue();
    std::lock_guard lock(queue->mu);
    auto it = std::find_if(queue->msgs.begin(), queue->msgs.end(),
                           [&](const MSG& m) { return Matches(m, hwnd, msgMin, msgMax); });
    if (it == queue->msgs.end()) return FALSE;
    *msg = *it;
    if (remove & PM_REMOVE) {
        queue->msgs.erase(it);
        if (queue->msgs.empty()) queue->Unsignal();
    }
    return TRUE;
}

// Removes the message it returns, WM_QUIT included. FALSE means WM_QUIT or a null msg, so a loop
// on the result ends in both cases.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax) {
    if (msg == nullptr) return FALSE;
    for (;;) {
        if (PeekMessageA(msg, hwnd, msgMin, msgMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        OrxWaitMessage(INFINITE);
    }
}

BOOL WINAPI TranslateMessage(const MSG*) {
    return FALSE;
}  // no keyboard messages here

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    WNDPROC proc = nullptr;
    {
        Windows& w = Wins();
        std::lock_guard lock(w.mu);
        auto it = w.windows.find(Id(msg->hwnd));
        // The window may have been destroyed between taking the message and dispatching it; the
        // message is then dropped.
        if (it == w.windows.end()) return 0;
        proc = it->second.proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    if (it == w.windows.end()) return FALSE;
    // The result is the earlier state, TRUE when the window was disabled, and not whether the call
    // succeeded.
    const bool wasDisabled = !it->second.enabled;
    it->second.enabled = enable != FALSE;
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    Windows& w = Wins();
    std::lock_guard lock(w.mu);
    auto it = w.windows.find(Id(hwnd));
    return (it != w.windows.end() && it->second.enabled) ? TRUE : FALSE;
}

// ---- timing -----------------------------------------------------------------
DWORD WINAPI GetTickCount(void) {
    if (!g_testClock.load(std::memory_order_acquire)) return RealTicks();
    const DWORD step = g_testStep.load(std::memory_order_relaxed);
    // fetch_add gives the old value, so step is added again to return the new one: start 1000 with
    // step 5 reads 1005, then 1010. Simultaneous callers get different readings when step is
    // nonzero.
    return g_testNow.fetch_add(step, std::memory_order_acq_rel) + step;
}

void WINAPI Sleep(DWORD milliseconds) {
    // Sleeps in real time even while the test clock is on.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void OrxClockUseTest(BOOL on, DWORD start, DWORD step) {
    g_testNow.store(start);
    g_testStep.store(step);
    // Stored after start and step with release order, so a thread that sees the test clock
    // switched on also sees its values.
    g_testClock.store(on != FALSE, std::memory_order_release);
    g_clockGeneration.fetch_add(1);
    WakeAllQueues();
}

void OrxClockAdvance(DWORD milliseconds) {
    g_testNow.fetch_add(milliseconds);
    // Raised before the wake-up, so a woken waiter finds its condition true and does not go back
    // to sleep.
    g_clockGeneration.fetch_add(1);
    WakeAllQueues();
}

BOOL OrxClockIsTest(void) {
    return g_testClock.load() ? TRUE : FALSE;
}

// ---- extensions ---------------------------------------------------------------
int OrxQueueFd(void) {
    // Belongs to the calling thread's queue, which also closes it. Callers should only poll it:
    // reading it would clear the signal while messages remain, and the next post would not raise
    // it again.
    return CurrentQueue()->fd;
}

// Waits until the calling thread's queue holds a message, the time runs out or the test clock is
// changed. It removes nothing, and FALSE does not prove that the full timeout has passed.
BOOL OrxWaitMessage(DWORD timeoutMs) {
    auto queue = CurrentQueue();
    std::unique_lock lock(queue->mu);
    if (!queue->msgs.empty()) return TRUE;
    if (timeoutMs == 0) return FALSE;
    const uint64_t generation = g_clockGeneration.load();
    auto ready = [&] { return !queue->msgs.empty() || g_clockGeneration.load() != generation; };
    DWORD wait = timeoutMs;
    // Under the test clock even INFINITE is cut to 1 ms of real time, so callers have to loop and
    // check again, as GetMessageA does.
    if (g_testClock.load() && wait > 1) wait = 1;
    if (wait == INFINITE)
        queue->cv.wait(lock, ready);
    else
        queue->cv.wait_for(lock, std::chrono::milliseconds(wait), ready);
    return queue->msgs.empty() ? FALSE : TRUE;
}

void OrxSetIdleHook(OrxIdleHook hook, void* context) {
    // Kept per thread: a hook set on one thread is not seen by OrxRunIdleHook on another.
    t_idleHook = hook;
    t_idleContext = context;
}

void OrxRunIdleHook(void) {
    if (t_idleHook != nullptr) t_idleHook(t_idleContext);
}

// ---- threads ------------------------------------------------------------------
HANDLE WINAPI CreateThread(void* security, size_t /*stackSize*/, LPTHREAD_START_ROUTINE start,
                           LPVOID param, DWORD flags, LPDWORD threadId) {
    if (security != nullptr || start == nullptr) return nullptr;
    auto rec = std::make_shared<ThreadRec>();
    rec->started = (flags & CREATE_SUSPENDED) == 0;
    try {
        // The lambda holds its own reference, so the record outlives a CloseHandle made while the
        // thread still runs.
        rec->thread = std::thread([rec, start, param] {
            rec->tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            {
                std::unique_lock lock(rec->mu);
                rec->cv.notify_all();  // the tid is known
                rec->cv.wait(lock, [&] { return rec->started; });
            }
            ApplyPriority(*rec);
            const DWORD code = start(param);
            // The exit code and done change under one lock, so a waiter that sees done also sees
            // the final code.
            std::lock_guard lock(rec->mu);
            rec->exitCode = code;
            rec->done = true;
            rec->cv.notify_all();
        });
    } catch (...) {
        return nullptr;
    }
    // Completion is followed through done, not by joining. A std::thread still joinable when the
    // record is destroyed would end the process.
    rec->thread.detach();
    {
        std::unique_lock lock(rec->mu);
        rec->cv.wait(lock, [&] { return rec->tid.load() != 0; });
    }
    if (threadId != nullptr) *threadId = static_cast<DWORD>(rec->tid.load());
    return new ThreadHandle{rec};
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
    if (thread == nullptr) return FALSE;
    auto& rec = *static_cast<ThreadHandle*>(thread)->rec;
    rec.priority.store(priority);
    // Takes effect at once; a thread still held at the start also applies the stored value when it
    // is released.
    ApplyPriority(rec);
    return TRUE;
}

DWORD WINAPI ResumeThread(HANDLE thread) {
    if (thread == nullptr) return static_cast<DWORD>(-1);
    auto& rec = *static_cast<ThreadHandle*>(thread)->rec;
    std::lock_guard lock(rec.mu);
    // Suspension is a flag, not a count: the first call on a suspended thread returns 1, later
    // ones 0.
    const DWORD previous = rec.started ? 0 : 1;
    rec.started = true;
    rec.cv.notify_all();
    return previous;
}

// Treats the handle as one from CreateThread, and the timeout runs in real time. A timeout of 0
// only tests whether the thread has finished.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (handle == nullptr) return WAIT_FAILED;
    auto& rec = *static_cast<ThreadHandle*>(handle)->rec;
    std::unique_lock lock(rec.mu);
    auto done = [&] { return rec.done; };
    if (milliseconds == INFINITE) {
        rec.cv.wait(lock, done);
        return WAIT_OBJECT_0;
    }
    return rec.cv.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0
                                                                                : WAIT_TIMEOUT;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    if (thread == nullptr || exitCode == nullptr) return FALSE;
    auto& rec = *static_cast<ThreadHandle*>(thread)->rec;
    std::lock_guard lock(rec.mu);
    *exitCode = rec.done ? rec.exitCode : 259; /* STILL_ACTIVE */
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (handle == nullptr) return FALSE;
    // Drops this handle's reference only; the thread runs on, and its record goes with the last
    // reference.
    delete static_cast<ThreadHandle*>(handle);
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) {
    return CurrentTid();
}

}  // extern "C"
