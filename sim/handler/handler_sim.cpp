// handler_sim.cpp: the simulator's engine: the machine thread, blocks on the
// machine side, the gathering and record of the host's messages, and the
// answers with the test's faults applied. What each answer holds comes from
// the message families (handler_family.h).
//
// Sections
//   1. state
//   2. blocks on the machine side (build, send, check)
//   3. answering the host's requests
//   4. the machine thread
//   5. public API
#include "sim/handler/download_sim.h"
#include "sim/handler/handler_family.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace sim {
namespace {

// ---------------------------------------------------------------------------
// 1. state
// ---------------------------------------------------------------------------
struct FixedAnswer {
    std::uint16_t code;  // the answer's code
    std::vector<std::uint8_t> data;
};

struct AnswerSetting {
    std::uint8_t ack = 0;                 // rows that acknowledge
    ReplyFault fault = ReplyFault::None;  // applies to every later request
    unsigned delayMs = 0;                 // ReplyFault::Delay
    std::optional<FixedAnswer> fixed;     // HandlerSetAnswer
};

struct PendingAnswer {
    std::uint16_t request;      // the request's code
    std::uint16_t code;         // the answer's code
    std::uint16_t transaction;  // the request's transaction word
    std::vector<std::uint8_t> data;
    bool held;                // withheld until released
    std::uint32_t sinceTick;  // GetTickCount when the request was complete
    unsigned delayMs;         // sent once the tick count moved this far
};

struct State {
    std::mutex lock;  // guards everything below, and keeps a message's blocks together
    std::map<std::uint16_t, AnswerSetting> settings;  // by request code
    bool announce = true;
    bool answering = true;  // HandlerSetAnswering
    std::vector<PendingAnswer> pending;
    unsigned corruptBlocks = 0;
    std::uint16_t transaction = 1;          // next transaction word of the simulator's own messages
    std::optional<HandlerMessage> partial;  // a host message still missing blocks
    struct OnFirstBlock {
        std::uint16_t hostCode;
        HandlerSend send;
        std::vector<std::uint8_t> data;
    };
    std::optional<OnFirstBlock> onFirstBlock;  // HandlerSendOnFirstBlock

    std::mutex recordLock;  // guards `record`
    std::condition_variable recorded;
    std::vector<HandlerMessage> record;

    std::mutex threadLock;  // guards `thread` (start and stop)
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    unsigned seenResets = 0;  // machine thread only

    std::atomic<HandlerTraceFn> trace{nullptr};
    std::atomic<HandlerLinkNoteFn> linkNote{nullptr};

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // A machine thread still there as the process ends: on Linux it ends
    // within its poll period and is waited for (no loader lock is held at
    // exit); on Windows the system has ended it before the module's objects
    // go, and nothing may wait inside DllMain. Either way a joinable
    // std::thread is never destroyed. On Windows its object is moved out and
    // left undestroyed rather than detached: detach calls into the thread
    // library, whose own lock the ended thread may have held as it was ended
    // (a hang at exit).
    ~State() {
        stop.store(true);
        if (!thread.joinable()) return;
#ifdef _WIN32
        (void)new std::thread(std::move(thread));
#else
        thread.join();
#endif
    }
};

State& S() {
    static State state;
    return state;
}

// The answer row for a request code, or nullptr.
const AnswerRow* FindAnswer(std::uint16_t request) {
    for (const HandlerFamily* const* f = kHandlerFamilies; *f != nullptr; ++f)
        for (const AnswerRow& row : (*f)->answers) {
            if (row.request == 0) break;
            if (row.request == request) return &row;
        }
    return nullptr;
}

// ---------------------------------------------------------------------------
// 2. blocks on the machine side
// ---------------------------------------------------------------------------
constexpr std::size_t kDataPerBlock = 243;

std::uint16_t BlockSum(const BoardBlock& b, int length) {
    std::uint16_t sum = 0;
    for (int i = 1; i <= length; ++i) sum = static_cast<std::uint16_t>(sum + b[i]);
    return sum;
}

void PutWord(BoardBlock& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

std::uint16_t GetWord(const BoardBlock& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// Sends a whole message, block after block. Caller holds S().lock.
void SendLocked(const HandlerSend& send, std::uint16_t transaction,
                std::span<const std::uint8_t> data) {
    State& s = S();
    if (send.exchange) MachineRaiseFlags(kHandlerExchangeFlag);
    const HandlerTraceFn trace = s.trace.load();
    HandlerMessage traced{send.code, send.wait, transaction, 0, {}, {}, true, 0};
    std::size_t offset = 0;
    std::uint16_t number = send.firstBlock;
    do {
        const std::size_t chunk = std::min(kDataPerBlock, data.size() - offset);
        const bool last = offset + chunk >= data.size();
        BoardBlock b{};
        const int length = static_cast<int>(10 + chunk);
        b[0] = static_cast<std::uint8_t>(length);
        PutWord(b, 3, static_cast<std::uint16_t>(send.code | (send.wait ? 0x8000 : 0)));
        PutWord(b, 5, static_cast<std::uint16_t>((number & 0x7FFF) | (last ? 0x8000 : 0)));
        PutWord(b, 9, transaction);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), chunk, b.begin() + 11);
        std::uint16_t check = static_cast<std::uint16_t>(-BlockSum(b, length));
        if (s.corruptBlocks > 0) {
            --s.corruptBlocks;
            check = static_cast<std::uint16_t>(check + 1);
            traced.checksumOk = false;
        }
        PutWord(b, static_cast<std::size_t>(length) + 1, check);
        MachineQueueBlock(b);
        if (trace != nullptr) traced.blocks.push_back(b);
        offset += chunk;
        ++number;
    } while (offset < data.size());
    if (trace == nullptr) return;
    traced.data.assign(data.begin(), data.end());
    traced.tick = GetTickCount();
    trace(false, traced);
}

std::uint16_t NextTransactionLocked(std::uint16_t wanted) {
    State& s = S();
    if (wanted != 0) return wanted;
    const std::uint16_t t = s.transaction;
    s.transaction = static_cast<std::uint16_t>(t == 0xFFFF ? 1 : t + 1);
    return t;
}

// ---------------------------------------------------------------------------
// 3. answering the host's requests
// ---------------------------------------------------------------------------
// Builds the answer to a complete request (machine thread, no lock held):
// the family's routine builds it, then the test's fault for the code decides
// whether it goes at once, later, or malformed. Nothing: no answer.
std::optional<PendingAnswer> BuildAnswer(const HandlerMessage& m) {
    State& s = S();
    AnswerSetting setting;
    {
        std::lock_guard guard(s.lock);
        if (!s.answering) return std::nullopt;
        if (auto it = s.settings.find(m.code); it != s.settings.end()) setting = it->second;
    }
    const AnswerRow* row = FindAnswer(m.code);
    std::uint16_t code = 0;
    std::optional<std::vector<std::uint8_t>> data;
    if (setting.fixed) {
        code = setting.fixed->code;
        data = setting.fixed->data;
    } else if (row != nullptr) {
        code = row->answer;
        data = row->routine(AnswerContext{m, setting.ack});
    }
    if (!data) return std::nullopt;
    if (setting.fault == ReplyFault::Malformed) *data = secs::Encode(secs::A("?"));
    return PendingAnswer{m.code,
                         code,
                         m.transaction,
                         std::move(*data),
                         setting.fault == ReplyFault::Withhold,
                         m.tick,
                         setting.fault == ReplyFault::Delay ? setting.delayMs : 0};
}

// Records a complete request and sends or keeps its answer, both under the
// lock that releasing a held answer takes: whoever has seen the answer finds
// the message in the record, and whoever has seen the record finds its
// answer sent or pending.
void RecordAndAnswer(HandlerMessage m, std::optional<PendingAnswer> answer) {
    State& s = S();
    {
        std::lock_guard guard(s.lock);
        {
            std::lock_guard recordGuard(s.recordLock);
            s.record.push_back(std::move(m));
        }
        if (answer) {
            if (!answer->held && answer->delayMs == 0)
                SendLocked(HandlerSend{answer->code}, answer->transaction, answer->data);
            else
                s.pending.push_back(std::move(*answer));
        }
    }
    s.recorded.notify_all();
}

void SendDueAnswers() {
    State& s = S();
    std::lock_guard guard(s.lock);
    const std::uint32_t now = GetTickCount();
    auto due = [now](const PendingAnswer& p) {
        return !p.held && static_cast<std::uint32_t>(now - p.sinceTick) >= p.delayMs;
    };
    for (const PendingAnswer& p : s.pending)
        if (due(p)) SendLocked(HandlerSend{p.code}, p.transaction, p.data);
    std::erase_if(s.pending, due);
}

// Takes one block the host wrote. Blocks of one message are gathered until
// the block with the end bit; a complete message with correct checksums is
// answered.
void Receive(const BoardBlock& b) {
    State& s = S();
    const int length = std::clamp<int>(b[0], 10, 253);
    const bool checksumOk =
        b[0] >= 10 && b[0] <= 253 &&
        static_cast<std::uint16_t>(BlockSum(b, length) + GetWord(b, length + 1)) == 0;
    const std::uint16_t rawCode = GetWord(b, 3);
    const std::uint16_t blockWord = GetWord(b, 5);
    std::optional<HandlerMessage> complete;
    {
        std::lock_guard guard(s.lock);
        if (!s.partial || (blockWord & 0x7FFF) == 1 || s.partial->code != (rawCode & 0x7FFF)) {
            s.partial = HandlerMessage{static_cast<std::uint16_t>(rawCode & 0x7FFF),
                                       (rawCode & 0x8000) != 0,
                                       GetWord(b, 9),
                                       GetWord(b, 7),
                                       {},
                                       {},
                                       true,
                                       0};
            if (s.onFirstBlock && s.onFirstBlock->hostCode == s.partial->code) {
                SendLocked(s.onFirstBlock->send,
                           NextTransactionLocked(s.onFirstBlock->send.transaction),
                           s.onFirstBlock->data);
                s.onFirstBlock.reset();
            }
        }
        HandlerMessage& m = *s.partial;
        m.blocks.push_back(b);
        m.data.insert(m.data.end(), b.begin() + 11, b.begin() + 1 + length);
        m.checksumOk = m.checksumOk && checksumOk;
        if (blockWord & 0x8000) {
            m.tick = GetTickCount();
            complete = std::move(m);
            s.partial.reset();
        }
    }
    if (!complete) return;
    if (const HandlerTraceFn trace = s.trace.load()) trace(true, *complete);
    std::optional<PendingAnswer> answer;
    if (complete->checksumOk) answer = BuildAnswer(*complete);
    RecordAndAnswer(std::move(*complete), std::move(answer));
}

// ---------------------------------------------------------------------------
// 4. the machine thread
// ---------------------------------------------------------------------------
constexpr unsigned kMachinePollMs = 2;

void MachineThread() {
    State& s = S();
    while (!s.stop.load()) {
        const unsigned resets = BoardResetCount();
        if (resets != s.seenResets) {
            s.seenResets = resets;
            bool announce = false;
            {
                std::lock_guard guard(s.lock);
                announce = s.announce && resets != 0;
                s.partial.reset();
            }
            if (const HandlerLinkNoteFn note = s.linkNote.load(); note != nullptr)
                note(announce ? "board reset by the host; announcing itself (S1F65)"
                              : "board reset by the host");
            if (announce) HandlerAnnounce();
        }
        SendDueAnswers();
        HandlerDownloadTake();
        if (auto b = MachineTakeBlock(kMachinePollMs)) Receive(*b);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. public API
// ---------------------------------------------------------------------------
std::optional<std::vector<secs::Item>> RequestItems(const HandlerMessage& request) {
    return secs::DecodeAll(request.data);
}

std::vector<std::uint8_t> ByteAnswer(std::uint8_t value) {
    return secs::Encode(secs::B({value}));
}

void HandlerStart() {
    State& s = S();
    std::lock_guard guard(s.threadLock);
    if (s.thread.joinable()) return;
    s.stop.store(false);
    s.seenResets = BoardResetCount();
    s.thread = std::thread(MachineThread);
    s.running.store(true);
}

void HandlerStop() {
    State& s = S();
    std::lock_guard guard(s.threadLock);
    if (!s.thread.joinable()) return;
    s.stop.store(true);
    s.thread.join();
    s.running.store(false);
    std::lock_guard state(s.lock);
    s.pending.clear();
    s.partial.reset();
}

bool HandlerRunning() {
    return S().running.load();
}

void HandlerDefaults() {
    State& s = S();
    {
        std::lock_guard guard(s.lock);
        s.settings.clear();
        s.announce = true;
        s.answering = true;
        s.pending.clear();
        s.partial.reset();
        s.corruptBlocks = 0;
        s.transaction = 1;
        s.onFirstBlock.reset();
    }
    for (const HandlerFamily* const* f = kHandlerFamilies; *f != nullptr; ++f)
        if ((*f)->defaults != nullptr) (*f)->defaults();
    HandlerClearReceived();
}

void HandlerSetAnnounce(bool on) {
    std::lock_guard guard(S().lock);
    S().announce = on;
}

void HandlerSetAnswering(bool on) {
    std::lock_guard guard(S().lock);
    S().answering = on;
}

bool HandlerSetAck(std::uint16_t requestCode, std::uint8_t ack) {
    const AnswerRow* row = FindAnswer(requestCode);
    if (row == nullptr || !row->acknowledges) return false;
    std::lock_guard guard(S().lock);
    S().settings[requestCode].ack = ack;
    return true;
}

std::uint16_t HandlerSendMessage(const HandlerSend& send, std::span<const std::uint8_t> data) {
    State& s = S();
    std::lock_guard guard(s.lock);
    const std::uint16_t t = NextTransactionLocked(send.transaction);
    SendLocked(send, t, data);
    return t;
}

void HandlerSendBlock(const BoardBlock& block) {
    State& s = S();
    std::lock_guard guard(s.lock);
    MachineQueueBlock(block);
    const HandlerTraceFn trace = s.trace.load();
    if (trace == nullptr) return;
    const int length = std::clamp<int>(block[0], 10, 253);
    const std::uint16_t code = GetWord(block, 3);
    HandlerMessage m{
        static_cast<std::uint16_t>(code & 0x7FFF),
        (code & 0x8000) != 0,
        GetWord(block, 9),
        GetWord(block, 7),
        {block},
        {block.begin() + 11, block.begin() + 1 + length},
        block[0] >= 10 && block[0] <= 253 &&
            static_cast<std::uint16_t>(BlockSum(block, length) + GetWord(block, length + 1)) == 0,
        GetTickCount()};
    trace(false, m);
}

void HandlerSendOnFirstBlock(std::uint16_t hostCode, const HandlerSend& send,
                             std::vector<std::uint8_t> data) {
    std::lock_guard guard(S().lock);
    S().onFirstBlock = State::OnFirstBlock{hostCode, send, std::move(data)};
}

void HandlerRaiseFlags(std::uint16_t bits) {
    // The flag bits the link reports as link status 1, 2, 4 and 5.
    constexpr std::array<std::pair<std::uint16_t, int>, 4> kStatusBits{
        {{0x0002, 1}, {0x0004, 2}, {0x0010, 4}, {0x0020, 5}}};
    if (const HandlerLinkNoteFn note = S().linkNote.load(); note != nullptr)
        for (const auto& [bit, status] : kStatusBits)
            if ((bits & bit) != 0)
                note("link status " + std::to_string(status) + " raised" +
                     (status == 4 ? ", link down" : ""));
    MachineRaiseFlags(bits);
}

bool HandlerSetReplyFault(std::uint16_t requestCode, ReplyFault fault, unsigned delayMs) {
    const AnswerRow* row = FindAnswer(requestCode);
    std::lock_guard guard(S().lock);
    const auto it = S().settings.find(requestCode);
    const bool fixed = it != S().settings.end() && it->second.fixed.has_value();
    if (!fixed && (row == nullptr || row->answer == 0)) return false;
    AnswerSetting& setting = S().settings[requestCode];
    setting.fault = fault;
    setting.delayMs = delayMs;
    return true;
}

std::size_t HandlerReleaseHeld(std::uint16_t requestCode) {
    State& s = S();
    std::lock_guard guard(s.lock);
    std::size_t sent = 0;
    auto released = [requestCode](const PendingAnswer& p) {
        return p.held && p.request == requestCode;
    };
    for (const PendingAnswer& p : s.pending) {
        if (!released(p)) continue;
        SendLocked(HandlerSend{p.code}, p.transaction, p.data);
        ++sent;
    }
    std::erase_if(s.pending, released);
    return sent;
}

void HandlerCorruptBlocks(unsigned n) {
    std::lock_guard guard(S().lock);
    S().corruptBlocks = n;
}

void HandlerSetAnswer(std::uint16_t requestCode, std::uint16_t answerCode,
                      std::span<const std::uint8_t> data) {
    std::lock_guard guard(S().lock);
    S().settings[requestCode].fixed = FixedAnswer{answerCode, {data.begin(), data.end()}};
}

void HandlerClearAnswer(std::uint16_t requestCode) {
    std::lock_guard guard(S().lock);
    if (auto it = S().settings.find(requestCode); it != S().settings.end())
        it->second.fixed.reset();
}

void HandlerSetTrace(HandlerTraceFn trace) {
    S().trace.store(trace);
}

void HandlerSetLinkTrace(HandlerLinkNoteFn note) {
    S().linkNote.store(note);
}

std::vector<HandlerMessage> HandlerReceived() {
    std::lock_guard guard(S().recordLock);
    return S().record;
}

void HandlerClearReceived() {
    std::lock_guard guard(S().recordLock);
    S().record.clear();
}

std::optional<HandlerMessage> HandlerWaitFor(std::uint16_t code, std::size_t index,
                                             unsigned timeoutMs) {
    State& s = S();
    std::unique_lock guard(s.recordLock);
    std::optional<HandlerMessage> found;
    s.recorded.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t seen = 0;
        for (const HandlerMessage& m : s.record) {
            if (m.code != code) continue;
            if (seen++ == index) {
                found = m;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace sim
