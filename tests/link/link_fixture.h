// link_fixture.h: shared set-up of the link suites: the simulated board as
// the active port backend, a link window on the test thread that records what
// reaches its window procedure, block builders for the machine side, and a
// tear-down that puts every piece of global state back.
#pragma once

#include "host/control_host.h"

#include "link/link.h"

#include <portio.h>
#include <sim_board.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace linktest {
// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);

// Sets (value non-null) or removes an environment variable of this process.
inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// A board choice that names a board which cannot be opened.
#ifdef _WIN32
inline constexpr const char* kUnopenableBoard = "tcp:127.0.0.1:1";
#else
inline constexpr const char* kUnopenableBoard = "unix:/nonexistent-dir/orx-board.sock";
#endif

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool enabled;  // the window was enabled when the message reached it
};

// Messages dispatched to the test window (touched on the test thread only).
inline std::vector<Seen>& WindowLog() {
    static std::vector<Seen> log;
    return log;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgNotify || msg == kMsgLinkStatus)
        WindowLog().push_back({msg, wParam, lParam, IsWindowEnabled(hwnd) != FALSE});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline HWND MakeWindow() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "OrxLinkTestWindow";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "OrxLinkTestWindow", "link test", 0, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
}

// Removes every message still queued for the calling thread.
inline std::vector<MSG> DrainQueue() {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) out.push_back(msg);
    return out;
}

inline void AttachSimBoard() {
    void* self = nullptr;
    char why[128] = {};
    const PortBackend* backend = sim::SimBoardBackend();
    ASSERT_EQ(backend->open("", &self, why, sizeof why), 0) << why;
    PortSetActive(backend, self);
}

// A well-formed block as the machine sends it: header fields, data, checksum
// over bytes 1..L.
inline Block MachineBlock(std::uint16_t codeWithWait, std::uint16_t transaction,
                          const std::vector<std::uint8_t>& data = {},
                          std::uint16_t blockWord = kEndBit | 1, std::uint16_t systemHigh = 0) {
    Block b{};
    const int length = kBlockHeaderLength + static_cast<int>(data.size());
    b[0] = static_cast<std::uint8_t>(length);
    auto put16 = [&b](int at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    put16(3, codeWithWait);
    put16(5, blockWord);
    put16(7, systemHigh);
    put16(9, transaction);
    if (!data.empty()) std::memcpy(b.data() + 11, data.data(), data.size());
    std::uint16_t sum = 0;
    for (int i = 1; i <= length; ++i) sum = static_cast<std::uint16_t>(sum + b[i]);
    put16(length + 1, static_cast<std::uint16_t>(0u - sum));
    return b;
}

inline std::uint16_t Word(const Block& b, int at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Dispatches this thread's messages until pred holds or a real-time bound
// passes (a bound on waiting for an event, never a timeout being slept
// through).
using orxhost::PumpUntil;

inline std::size_t Count(UINT message, WPARAM wParam) {
    std::size_t n = 0;
    for (const Seen& s : WindowLog())
        if (s.message == message && s.wParam == wParam) ++n;
    return n;
}

inline bool Logged(UINT message, WPARAM wParam) {
    return Count(message, wParam) > 0;
}

// Restores ORX_BOARD as it was.
class EnvGuard {
  public:
    EnvGuard() {
        if (const char* v = std::getenv("ORX_BOARD")) saved_ = v;
    }
    ~EnvGuard() { SetEnv("ORX_BOARD", saved_ ? saved_->c_str() : nullptr); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    std::optional<std::string> saved_;
};

// Board on the simulated backend (answering, at power-on), default handlers,
// counter at 1, real clock; the same again afterwards, with the link thread
// stopped and joined.
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LinkShutdown();
        AttachSimBoard();
        (void)BoardReset();  // a board an earlier test left gone answers again
        sim::BoardPowerOn();
        LinkResetHandlers();
        (void)LinkTransaction(1);
        linkDown.store(1);
        linkStop.store(0);
        DrainQueue();
        WindowLog().clear();
    }
    void TearDown() override {
        LinkShutdown();
        OrxClockUseTest(FALSE, 0, 0);
        PortSetActive(nullptr, nullptr);
        sim::BoardPowerOn();
        LinkResetHandlers();
        (void)LinkTransaction(1);
        linkStop.store(0);
        DrainQueue();
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        WindowLog().clear();
    }
    HWND Window() {
        if (window_ == nullptr) window_ = MakeWindow();
        return window_;
    }

  private:
    HWND window_ = nullptr;
};

}  // namespace linktest
