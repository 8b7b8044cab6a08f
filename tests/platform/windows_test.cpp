// Window messages, queues, the test clock and threads of the platform layer.
#include <windows.h>

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Drives the Win32-style platform layer mainly from the test's own thread. Windows made by
// MakeWindow share one class whose procedure appends what it receives to g_seen, so a test can
// tell messages sent directly from those that arrive by peek and dispatch. The fixture empties
// g_seen and the thread's queue before each test and puts the real clock back afterwards.
std::vector<MSG> g_seen;

// The 0 also matters for WM_CREATE, where -1 would make the window creation fail.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    return 0;
}

// The static initializer registers the class once per process, because registering the same name
// again fails; later calls reuse it.
HWND MakeWindow() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "PlatformTestWindow";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "PlatformTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

bool FdReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

class Platform : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override { OrxClockUseTest(FALSE, 0, 0); }
};

TEST_F(Platform, HandlesFitALongAndCreateSendsWmCreate) {
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    const auto value = reinterpret_cast<uintptr_t>(hwnd);
    // Below 2^31 the handle stays positive in a signed 32-bit LONG.
    EXPECT_LT(value, 0x80000000u);
    // No message loop has run yet: WM_CREATE reached the procedure inside CreateWindowExA.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_CREATE));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Platform, PostFromAnotherThreadArrivesInOrderAndDispatches) {
    HWND hwnd = MakeWindow();
    // Drops the WM_CREATE entry so that the count at the end covers the 100 posts alone.
    g_seen.clear();
    const int fd = OrxQueueFd();
    EXPECT_FALSE(FdReadable(fd));
    std::thread poster([hwnd] {
        for (WPARAM i = 0; i < 100; ++i) PostMessageA(hwnd, WM_USER + 100, i, 0);
    });
    poster.join();
    EXPECT_TRUE(FdReadable(fd));
    MSG m;
    WPARAM expected = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(m.wParam, expected++);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(expected, 100u);
    EXPECT_EQ(g_seen.size(), 100u);
    EXPECT_FALSE(FdReadable(fd)) << "descriptor stays readable on an empty queue";
    DestroyWindow(hwnd);
}

TEST_F(Platform, PeekFiltersByWindowAndRangeAndNoRemoveKeeps) {
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(b, WM_USER + 2, 2, 0);
    MSG m;
    // PM_NOREMOVE leaves b's message queued, so the next call can take it by its message range
    // although a's message was posted first. After that b has nothing left and only a's message
    // remains.
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(Platform, DestroyDropsQueuedMessagesAndLaterPostsFail) {
    HWND hwnd = MakeWindow();
    PostMessageA(hwnd, WM_USER, 1, 0);
    PostMessageA(hwnd, WM_USER, 2, 0);
    EXPECT_TRUE(DestroyWindow(hwnd));
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(FdReadable(OrxQueueFd()));
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 3, 0));
}

TEST_F(Platform, DestroyFromAnotherThreadIsRefused) {
    HWND hwnd = MakeWindow();
    BOOL result = TRUE;
    std::thread other([&] { result = DestroyWindow(hwnd); });
    other.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(Platform, EnableWindowReportsPreviousState) {
    HWND hwnd = MakeWindow();
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    // The return value tells whether the window was disabled before the call: FALSE here, TRUE
    // when it is enabled again below.
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    DestroyWindow(hwnd);
}

TEST_F(Platform, TestClockMovesOnlyWhenAdvancedOrStepped) {
    OrxClockUseTest(TRUE, 0xFFFFFFF0u, 0);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which leaves 0x10 in 32 bits.
    OrxClockAdvance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u) << "the counter wraps at 2^32";
    // A reading adds the step before it returns, so a start of 100 with step 5 reads 105 and then
    // 110.
    OrxClockUseTest(TRUE, 100, 5);
    EXPECT_EQ(GetTickCount(), 105u);
    EXPECT_EQ(GetTickCount(), 110u);
}

TEST_F(Platform, WaitWakesOnPostAndOnClockAdvance) {
    OrxClockUseTest(TRUE, 0, 0);
    // With the test clock on, a wait returns within a millisecond of real time.
    EXPECT_FALSE(OrxWaitMessage(50000));
    OrxClockUseTest(FALSE, 0, 0);
    // Taken here because inside the lambda it would give the poster's own id.
    const DWORD self = GetCurrentThreadId();
    std::thread poster([self] {
        Sleep(20);
        PostThreadMessageA(self, WM_USER + 7, 0, 0);
    });
    EXPECT_TRUE(OrxWaitMessage(INFINITE));
    poster.join();
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 7));
    EXPECT_EQ(m.hwnd, nullptr);
}

TEST_F(Platform, ThreadsRunSuspendAndReportExitCodes) {
    // Static, so the lambda needs no capture and still converts to a thread function pointer.
    static std::atomic<int> ran{0};
    auto body = [](LPVOID arg) -> DWORD {
        ran.fetch_add(1);
        return static_cast<DWORD>(reinterpret_cast<uintptr_t>(arg));
    };
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, body, reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_HIGHEST));
    // The thread was created suspended, so this wait times out and the body has not run before
    // ResumeThread.
    EXPECT_EQ(WaitForSingleObject(h, 10), WAIT_TIMEOUT);
    EXPECT_EQ(ran.load(), 0);
    ResumeThread(h);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Platform, IdleHookRunsOnItsThreadOnly) {
    int calls = 0;
    OrxSetIdleHook([](void* c) { ++*static_cast<int*>(c); }, &calls);
    OrxRunIdleHook();
    std::thread other([] { OrxRunIdleHook(); });
    other.join();
    // Of the three runs only the first counts: the second is on a thread that set no hook and the
    // third follows this removal. The hook holds a pointer to the local calls, so it must be gone
    // before the test returns.
    OrxSetIdleHook(nullptr, nullptr);
    OrxRunIdleHook();
    EXPECT_EQ(calls, 1);
}

}  // namespace
