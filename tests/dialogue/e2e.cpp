// e2e.cpp: the end-to-end fixture of the dialogue tests.
#include "tests/dialogue/e2e.h"

#include "datamgr/datamgr.h"
#include "datamgr/statistics.h"
#include "notify/notify.h"
#include "panel/panel.h"
#include "panel/text_slots.h"
#include "sim/handler/handler_sim.h"

#include <chrono>
#include <cstring>
#include <ostream>

namespace dialogue_test {

// Runs the link against a simulated board and handler and records what the host window is told.
// Notifications arrive as window messages, are decoded into events and go into one shared log,
// which tests read or wait on. The window procedure is a free function, so the log, the deferred
// counter and the hook are static, and SetUp must clear them for each test. Time is a test clock
// that moves when told to, by a ClockDriver thread for instance. TearDown stops the link and the
// handler before it empties the message queue and destroys the window.
EventLog DialogueE2E::events;
std::atomic<int> DialogueE2E::deferredRuns{0};
std::function<void(const Event&)> DialogueE2E::onEvent;

// GoogleTest finds this by argument-dependent lookup and prints events with it in failed
// comparisons.
void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.code << ":";
    for (const std::int32_t a : e.args) *os << " " << a;
    *os << "}";
}

void EventLog::Add(const Event& e) {
    {
        // The inner scope drops the lock before notifying, so a woken waiter does not run straight
        // into it.
        std::lock_guard guard(lock_);
        events_.push_back(e);
    }
    added_.notify_all();
}

// Swaps in an empty list under the lock, so an event added at the same moment is either in this
// result or kept for the next call.
std::vector<Event> EventLog::Take() {
    std::lock_guard guard(lock_);
    return std::exchange(events_, {});
}

std::vector<Event> EventLog::Snapshot() {
    std::lock_guard guard(lock_);
    return events_;
}

// Searches the whole log, so an event recorded before the call counts, and leaves it there. The
// limit is real time, not test clock time. No window messages are dispatched meanwhile, so events
// for a window of the waiting thread cannot arrive during the wait.
bool EventLog::WaitFor(std::uint32_t code, unsigned realMs) {
    std::unique_lock guard(lock_);
    return added_.wait_for(guard, std::chrono::milliseconds(realMs), [&] {
        for (const Event& e : events_)
            if (e.code == code) return true;
        return false;
    });
}

// Waits for `from`, then advances the test clock by stepMs about once per real millisecond until
// `until` holds or the driver is destroyed. Either predicate may be empty. With a step of 20, 1000
// ms of test time take 50 rounds. The thread reads stop_ at once, so stop_ must be initialised
// before thread_.
ClockDriver::ClockDriver(DWORD stepMs, std::function<bool()> until, std::function<bool()> from)
    : thread_([this, stepMs, until = std::move(until), from = std::move(from)] {
          // Bounds only the wait for `from`: after a real minute the clock starts moving anyway.
          const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (from && !stop_.load() && !from() && std::chrono::steady_clock::now() < guard) {
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          while (!stop_.load() && !(until && until())) {
              OrxClockAdvance(stepMs);
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
      }) {}

// Counts the messages with this code now, and the returned predicate looks for one beyond them.
// Call it before the action that causes the message, or that message is counted as old.
std::function<bool()> Arrives(std::uint16_t code) {
    std::size_t before = 0;
    for (const sim::HandlerMessage& m : sim::HandlerReceived()) before += m.code == code ? 1 : 0;
    return [code, before] { return sim::HandlerWaitFor(code, before, 0).has_value(); };
}

ClockDriver::~ClockDriver() {
    // Must precede the join: without an `until` the loop has no other end.
    stop_.store(true);
    thread_.join();
}

namespace {

constexpr const char* kWindowClass = "DialogueTestWindow";

// The arguments of the event a notification fires, as the control's window
// procedure forms them; false when it fires none.
bool Decode(WPARAM code, LPARAM value, Event& e) {
    // Clears all arguments first, so cells a notification does not fill compare as zero.
    e = Event{static_cast<std::uint32_t>(code), {}};
    const auto* cells = reinterpret_cast<const std::int32_t*>(value);
    auto copy = [&](std::size_t n) {
        // A null record fires no event.
        if (cells == nullptr) return false;
        std::memcpy(e.args.data(), cells, n * sizeof(std::int32_t));
        return true;
    };
    switch (code) {
        case kNotifyStart:
        case kNotifyStop:
        case kNotifyTmpalm:
            e.args[0] = static_cast<std::int32_t>(value);
            return true;
        case kNotifyPgset:
            // Only the low 16 bits count, with their sign: 0xFFFF becomes -1.
            e.args[0] = static_cast<std::int16_t>(value);
            return true;
        case kNotifyFstop:
            return true;
        case kNotifyLotend:
            return copy(kLotendCells);
        case kNotifyDisplay:
            return copy(kDisplayCells);
        case kNotifyAlarm:
            return copy(kAlarmCells);
        case kNotifySttdt:
            return copy(kSttdtCells);
        case kNotifyLinkStatus1:
        case kNotifyLinkStatus2:
        case kNotifyLinkStatus4:
        case kNotifyLinkStatus5:
            for (int i = 0; i < 4; ++i)
                e.args[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(code);
            return true;
        default:
            // Any other code is taken to carry a pointer to four cells. A code that carries a
            // plain number needs its own case above, or the number would be read as an address.
            return copy(4);
    }
}

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kDeferMessage) {  // as the control's window procedure does
        ++DialogueE2E::deferredRuns;
        orx::DialogueRunDeferred(wParam);
        return 0;
    }
    if (msg != kNotifyMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
    Event e{};
    const bool fires = Decode(wParam, lParam, e);
    if (fires) DialogueE2E::events.Add(e);
    // Comes after Decode has copied the cells out of the record, and runs even when no event
    // fires. The hook below works on the copy.
    NotifyDiscard(wParam, lParam);
    if (fires && DialogueE2E::onEvent) DialogueE2E::onEvent(e);
    return 0;
}

void RegisterTestWindow() {
    // Registers once per process, since a second registration of the same class name fails.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
}

}  // namespace

// Leaves the link stopped, so a test can still change the handler's defaults before StartLink.
void DialogueE2E::SetUp() {
    RegisterTestWindow();
    OrxClockUseTest(TRUE, kClockStart, 0);
    sim::BoardPowerOn();
    sim::HandlerDefaults();
    orx::DialogueReset();
    orx::TextSlotsReset();
    orx::PanelReset();
    orx::SttdtStoreReset();
    const std::int16_t none[] = {0};
    (void)AbnormalDutStore(none);
    ASSERT_EQ(orx::DialogueInstallHandlers(), 0);
    ASSERT_EQ(orx::DatamgrInstall(), 0);
    window_ =
        CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    (void)events.Take();
    onEvent = nullptr;
    deferredRuns.store(0);
    sim::HandlerStart();
}

bool DialogueE2E::HasEvent(std::uint32_t code) {
    for (const Event& e : events.Snapshot())
        if (e.code == code) return true;
    return false;
}

void DialogueE2E::StartLink(bool expectAnnounce) {
    LinkStart(window_);
    if (!expectAnnounce) return;
    // The S1F66 answer is sent after the new link thread has marked the link
    // down and handled the S1F65; the 322 notification follows it.
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F66).has_value()) << "no S1F66 answer";
    // The event is logged only when the window procedure runs, so messages must be pumped here.
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
    ASSERT_EQ(linkDown.load(), 0);
    (void)events.Take();
    sim::HandlerClearReceived();
}

void DialogueE2E::TearDown() {
    // Drain below still dispatches notifications, and a hook left set could use locals of the
    // finished test body.
    onEvent = nullptr;
    LinkShutdown();
    sim::HandlerStop();
    Drain();  // frees the records of notifications still queued
    if (window_ != nullptr) DestroyWindow(window_);
    OrxClockUseTest(FALSE, 0, 0);
}

void DialogueE2E::Drain() {
    MSG msg;
    // PeekMessageA returns at once on an empty queue, and messages posted during a dispatch are
    // handled too.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void AnswerInstead(std::uint16_t request, std::uint16_t reply,
                   const std::vector<std::uint8_t>& data, unsigned realMs) {
    const auto m = sim::HandlerWaitFor(request, 0, realMs);
    if (!m) {
        // No request came, so the clock jumps just past the reply timeout and nobody is left
        // waiting for it.
        OrxClockAdvance(kReplyTimeoutMs + 1);
        return;
    }
    (void)sim::HandlerSendMessage(sim::HandlerSend{reply, false, false, m->transaction}, data);
}

// Builds a block as raw bytes: the length, ten header bytes, the data from byte 11, then a
// two-byte checksum. Two-byte fields go high byte first.
std::array<std::uint8_t, 256> MachineBlock(std::uint16_t code, bool wait, std::uint16_t blockWord,
                                           std::uint16_t transaction,
                                           const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 256> b{};
    // Counts header and data, not itself or the checksum. The data may be at most 243 bytes, so
    // that the checksum still fits in the 256.
    const int length = static_cast<int>(10 + data.size());
    b[0] = static_cast<std::uint8_t>(length);
    // The top bit marks that a reply is wanted: 0x0141 becomes 0x8141.
    const std::uint16_t c = static_cast<std::uint16_t>(code | (wait ? 0x8000 : 0));
    b[3] = static_cast<std::uint8_t>(c >> 8);
    b[4] = static_cast<std::uint8_t>(c);
    b[5] = static_cast<std::uint8_t>(blockWord >> 8);
    b[6] = static_cast<std::uint8_t>(blockWord);
    b[9] = static_cast<std::uint8_t>(transaction >> 8);
    b[10] = static_cast<std::uint8_t>(transaction);
    std::copy(data.begin(), data.end(), b.begin() + 11);
    std::uint16_t sum = 0;
    for (int i = 1; i <= length; ++i)
        sum = static_cast<std::uint16_t>(sum + b[static_cast<std::size_t>(i)]);
    // The negated sum makes sum and checksum add up to zero in 16 bits: a sum of 200 gives 0xFF38.
    // The length byte is not included.
    const std::uint16_t check = static_cast<std::uint16_t>(-sum);
    b[static_cast<std::size_t>(length) + 1] = static_cast<std::uint8_t>(check >> 8);
    b[static_cast<std::size_t>(length) + 2] = static_cast<std::uint8_t>(check);
    return b;
}

}  // namespace dialogue_test
