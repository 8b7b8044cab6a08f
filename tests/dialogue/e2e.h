// e2e.h: the end-to-end fixture of the dialogue tests - the real link
// thread, the simulated board and the handler simulator, with a window on
// the test thread that turns notifications into recorded events.
//
// Protocol time runs on the test clock: nothing here waits through a 1000 ms
// or 50 s timeout. A ClockDriver moves the clock in steps while a request
// waits; real-time bounds below only guard against a hang.
#pragma once

#include "dialogue/dialogue.h"
#include "host/control_host.h"
#include "link/link.h"

#include <sim_board.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dialogue_test {

// One fired event: the notification code and the event's arguments as the
// control's window procedure would pass them.
struct Event {
    std::uint32_t code;
    std::array<std::int32_t, 6> args;
    bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os);

// The events recorded by the test window, in firing order (thread-safe).
class EventLog {
  public:
    void Add(const Event& e);
    std::vector<Event> Take();
    std::vector<Event> Snapshot();
    // Waits (real time) until an event with this code has been recorded; for
    // threads other than the test thread (which records them).
    bool WaitFor(std::uint32_t code, unsigned realMs = 5000);

  private:
    std::mutex lock_;
    std::condition_variable added_;
    std::vector<Event> events_;
};

// Moves the test clock by `stepMs` about every real millisecond until
// destroyed, or until `until` (when given) holds. It never stops on its own
// before that: a clock that froze while a call still waited would leave the
// call waiting for good. Scope it around the call it drives, or give it the
// condition the test waits for.
//
// With `from`, it begins only once that holds (the request whose reply
// timeout it runs out has reached the handler, see Arrives): a clock that
// ran from the start could pass the board's 1000 ms before a busy board let
// the request out. Should `from` not hold within a real minute, it begins
// all the same, so that the call ends and the test fails rather than hangs.
class ClockDriver {
  public:
    explicit ClockDriver(DWORD stepMs, std::function<bool()> until = {},
                         std::function<bool()> from = {});
    ~ClockDriver();
    ClockDriver(const ClockDriver&) = delete;
    ClockDriver& operator=(const ClockDriver&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// True once the handler has received one more message with this code than
// it had when this was made; a `from` of ClockDriver.
std::function<bool()> Arrives(std::uint16_t code);

// Runs `work` on a thread of its own; joined at the end of the scope.
class Beside {
  public:
    explicit Beside(std::function<void()> work) : thread_(std::move(work)) {}
    ~Beside() { thread_.join(); }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

  private:
    std::thread thread_;
};

// The caller's work area of a request (big enough unless a test says so).
struct WorkArea {
    std::array<std::uint8_t, 512> bytes{};
    orx::CallerBuf Buf() { return {bytes.data(), bytes.size()}; }
};

// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);

// Dispatches the test thread's messages until pred() holds (real-time bound).
using orxhost::PumpUntil;

class DialogueE2E : public ::testing::Test {
  protected:
    static constexpr DWORD kClockStart = 1000000;

    void SetUp() override;
    void TearDown() override;

    // Starts the link with the window; with `expectAnnounce`, waits until the
    // handler's S1F65 has been handled and its S1F66 answer taken, then
    // clears the events and the record.
    void StartLink(bool expectAnnounce = true);
    static bool HasEvent(std::uint32_t code);
    // Dispatches everything queued now.
    void Drain();

    HWND window_ = nullptr;
    WorkArea work_;

  public:
    // What the test window records (and the window procedure reaches).
    static EventLog events;
    // Called by the window for each event after it is recorded (test thread).
    static std::function<void(const Event&)> onEvent;
    // Deferred-work messages the window has taken.
    static std::atomic<int> deferredRuns;
};

// Real-time bound for waiting on a message of many blocks (a sanitizer build
// under load may take seconds over it); a bound against a hang only.
inline constexpr unsigned kLongWaitMs = 60000;

// For a thread beside the test: answers the host's next `request` (whose own
// answer the test has the simulator withhold) with `reply` carrying `data`,
// in the request's transaction. Should the request not arrive within
// `realMs`, the test clock jumps past the reply timeout, so the waiting call
// ends (and the test fails on its result) rather than hang.
void AnswerInstead(std::uint16_t request, std::uint16_t reply,
                   const std::vector<std::uint8_t>& data, unsigned realMs = kLongWaitMs);

// Builds one block as the machine controller sends it (checksum right).
std::array<std::uint8_t, 256> MachineBlock(std::uint16_t code, bool wait, std::uint16_t blockWord,
                                           std::uint16_t transaction,
                                           const std::vector<std::uint8_t>& data);

}  // namespace dialogue_test
