// handler_sim.cpp: the machine controller's side of the dialogue.
//
// Sections
//   1. answer table and state
//   2. blocks on the machine side (build, send, check)
//   3. answers to the host's requests
//   4. the machine thread
//   5. public API
#include "sim/handler/handler_sim.h"

#include "link/link.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace sim {
namespace {

// ---------------------------------------------------------------------------
// 1. answer table and state
// ---------------------------------------------------------------------------
enum class Answer : std::uint8_t {
    Identify,      // S1F66 L,4 { A ident... }
    Offline,       // no answer; clears the host request flag
    Status,        // S1F102 B[8]
    Echo,          // B[1] = the request's byte
    Acknowledge,   // B[1] = the configured code
    Temperatures,  // S2F132 L,n { I2 t }
};

struct AnswerRow {
    std::uint16_t request;  // 0 ends the table
    Answer answer;
};

// The host requests the simulator answers; the answer's code is the
// request's plus one.
constexpr std::array kAnswers{
    AnswerRow{kS1F65, Answer::Identify},
    AnswerRow{kS1F67, Answer::Offline},
    AnswerRow{kS1F101, Answer::Status},
    AnswerRow{kS2F101, Answer::Echo},
    AnswerRow{kS2F103, Answer::Echo},
    AnswerRow{kS2F111, Answer::Acknowledge},
    AnswerRow{kS2F115, Answer::Acknowledge},
    AnswerRow{kS2F119, Answer::Acknowledge},
    AnswerRow{kS2F131, Answer::Temperatures},
    AnswerRow{kS2F137, Answer::Acknowledge},
    AnswerRow{kS2F141, Answer::Acknowledge},
    AnswerRow{kS2F143, Answer::Acknowledge},
    AnswerRow{0, Answer::Offline},
};
constexpr std::size_t kAnswerRows = kAnswers.size() - 1;

constexpr int AnswerIndex(std::uint16_t request) {
    for (std::size_t i = 0; kAnswers[i].request != 0; ++i)
        if (kAnswers[i].request == request) return static_cast<int>(i);
    return -1;
}
static_assert(AnswerIndex(kS2F143) == 11 && AnswerIndex(0x0999) == -1);

struct AnswerSetting {
    std::uint8_t ack = 0;                 // Acknowledge rows only
    ReplyFault fault = ReplyFault::None;  // applies to every later request
    unsigned delayMs = 0;                 // ReplyFault::Delay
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

constexpr std::array<const char*, 4> kDefaultIdent{"12345", "3.03", "2.02", "C01"};
constexpr std::array<std::int16_t, 3> kDefaultTemperatures{250, -100, 300};

struct Config {
    std::array<std::string, 4> ident{kDefaultIdent[0], kDefaultIdent[1], kDefaultIdent[2],
                                     kDefaultIdent[3]};
    bool announce = true;
    std::array<std::uint8_t, 8> status{};
    std::vector<std::int16_t> temperatures{kDefaultTemperatures.begin(),
                                           kDefaultTemperatures.end()};
    std::array<AnswerSetting, kAnswerRows> answers{};
};

struct State {
    std::mutex lock;  // guards everything below, and keeps a message's blocks together
    Config config;
    std::vector<PendingAnswer> pending;
    unsigned corruptBlocks = 0;
    std::uint16_t transaction = 1;          // next transaction word of the simulator's own messages
    std::optional<HandlerMessage> partial;  // a host message still missing blocks

    std::mutex recordLock;  // guards `record`
    std::condition_variable recorded;
    std::vector<HandlerMessage> record;

    std::mutex threadLock;  // guards `thread` (start and stop)
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    unsigned seenResets = 0;  // machine thread only
};

State& S() {
    static State state;
    return state;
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
        }
        PutWord(b, static_cast<std::size_t>(length) + 1, check);
        MachineQueueBlock(b);
        offset += chunk;
        ++number;
    } while (offset < data.size());
}

std::uint16_t NextTransactionLocked(std::uint16_t wanted) {
    State& s = S();
    if (wanted != 0) return wanted;
    const std::uint16_t t = s.transaction;
    s.transaction = static_cast<std::uint16_t>(t == 0xFFFF ? 1 : t + 1);
    return t;
}

std::uint16_t Send(const HandlerSend& send, std::span<const std::uint8_t> data) {
    State& s = S();
    std::lock_guard guard(s.lock);
    const std::uint16_t t = NextTransactionLocked(send.transaction);
    SendLocked(send, t, data);
    return t;
}

// Item stream builder on top of the link's item writers.
struct Items {
    explicit Items(std::size_t capacity = 256) : bytes(capacity) {}
    std::vector<std::uint8_t> bytes;  // room for the whole stream (the writers do not check)
    int size = 0;
    std::uint8_t* at = bytes.data();

    void List(std::uint32_t n) { at = ItemPutHeader(at, kItemList, n, size); }
    void Put(std::uint8_t format, const void* values, std::uint32_t n) {
        at = ItemPut(values, ItemFormatCount(format, n), at, size);
    }
    void Text(const std::string& text) {
        Put(kItemA, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    std::span<const std::uint8_t> Span() const {
        return {bytes.data(), static_cast<std::size_t>(size)};
    }
};

// Bytes of L,4 { A text... }: list header, and per text a header of up to
// four bytes and its characters.
std::size_t IdentRoom(const std::array<std::string, 4>& ident) {
    std::size_t room = 4;
    for (const std::string& t : ident) room += 4 + t.size();
    return room;
}

// ---------------------------------------------------------------------------
// 3. answers to the host's requests
// ---------------------------------------------------------------------------
// The first byte of a B item at the start of `data`, else 0.
std::uint8_t FirstByteOfB(const std::vector<std::uint8_t>& data) {
    if (data.size() >= 3 && (data[0] & 0xFC) == kItemB && (data[0] & 3) == 1 && data[1] > 0)
        return data[2];
    return 0;
}

// Builds the answer to a complete request, or nothing. Caller holds S().lock.
void AnswerLocked(const HandlerMessage& m) {
    State& s = S();
    const int row = AnswerIndex(m.code);
    if (row < 0) return;
    const Answer kind = kAnswers[static_cast<std::size_t>(row)].answer;
    const AnswerSetting& setting = s.config.answers[static_cast<std::size_t>(row)];
    if (kind == Answer::Offline) {
        MachineClearFlags(kHostRequestFlag);
        return;
    }
    const std::size_t room = IdentRoom(s.config.ident) + 4 + 4 * s.config.temperatures.size();
    auto items = std::make_unique<Items>(room);
    switch (kind) {
        case Answer::Identify:
            items->List(4);
            for (const std::string& t : s.config.ident) items->Text(t);
            break;
        case Answer::Status:
            items->Put(kItemB, s.config.status.data(), 8);
            break;
        case Answer::Echo: {
            const std::uint8_t x = FirstByteOfB(m.data);
            items->Put(kItemB, &x, 1);
            break;
        }
        case Answer::Acknowledge:
            items->Put(kItemB, &setting.ack, 1);
            break;
        case Answer::Temperatures: {
            const auto& t = s.config.temperatures;
            items->List(static_cast<std::uint32_t>(t.size()));
            for (const std::int16_t v : t) {
                const std::uint16_t u = static_cast<std::uint16_t>(v);
                items->Put(kItemI2, &u, 1);
            }
            break;
        }
        case Answer::Offline:
            break;
    }
    std::vector<std::uint8_t> data(items->Span().begin(), items->Span().end());
    if (setting.fault == ReplyFault::Malformed) data = {kItemA | 1, 1, '?'};
    PendingAnswer p{m.code,
                    static_cast<std::uint16_t>(m.code + 1),
                    m.transaction,
                    std::move(data),
                    setting.fault == ReplyFault::Withhold,
                    m.tick,
                    setting.fault == ReplyFault::Delay ? setting.delayMs : 0};
    if (!p.held && p.delayMs == 0) {
        SendLocked(HandlerSend{p.code}, p.transaction, p.data);
        return;
    }
    s.pending.push_back(std::move(p));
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
// the block with the end bit.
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
        }
        HandlerMessage& m = *s.partial;
        m.blocks.push_back(b);
        m.data.insert(m.data.end(), b.begin() + 11, b.begin() + 1 + length);
        m.checksumOk = m.checksumOk && checksumOk;
        if (blockWord & 0x8000) {
            m.tick = GetTickCount();
            complete = std::move(m);
            s.partial.reset();
            // Recorded before it is answered, and answered before anyone
            // who takes the lock after seeing the record (releasing a held
            // answer) can look: whoever has seen the answer finds the message
            // in the record, and whoever has seen the record finds its answer
            // pending.
            {
                std::lock_guard recordGuard(s.recordLock);
                s.record.push_back(*complete);
            }
            if (complete->checksumOk) AnswerLocked(*complete);
        }
    }
    if (complete) s.recorded.notify_all();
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
                announce = s.config.announce && resets != 0;
                s.partial.reset();
            }
            if (announce) HandlerAnnounce();
        }
        SendDueAnswers();
        if (auto b = MachineTakeBlock(kMachinePollMs)) Receive(*b);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. public API
// ---------------------------------------------------------------------------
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
        s.config = Config{};
        s.pending.clear();
        s.partial.reset();
        s.corruptBlocks = 0;
        s.transaction = 1;
    }
    HandlerClearReceived();
}

void HandlerSetIdent(const std::array<std::string, 4>& texts) {
    std::lock_guard guard(S().lock);
    S().config.ident = texts;
}

void HandlerSetAnnounce(bool on) {
    std::lock_guard guard(S().lock);
    S().config.announce = on;
}

void HandlerSetStatusBytes(const std::array<std::uint8_t, 8>& bytes) {
    std::lock_guard guard(S().lock);
    S().config.status = bytes;
}

void HandlerSetTemperatures(std::span<const std::int16_t> values) {
    std::lock_guard guard(S().lock);
    S().config.temperatures.assign(values.begin(), values.end());
}

bool HandlerSetAck(std::uint16_t requestCode, std::uint8_t ack) {
    const int row = AnswerIndex(requestCode);
    if (row < 0 || kAnswers[static_cast<std::size_t>(row)].answer != Answer::Acknowledge)
        return false;
    std::lock_guard guard(S().lock);
    S().config.answers[static_cast<std::size_t>(row)].ack = ack;
    return true;
}

std::uint16_t HandlerAnnounce() {
    std::unique_ptr<Items> holder;
    {
        std::lock_guard guard(S().lock);
        holder = std::make_unique<Items>(IdentRoom(S().config.ident));
        Items& items = *holder;
        items.List(4);
        for (const std::string& t : S().config.ident) items.Text(t);
    }
    return Send(HandlerSend{kS1F65, true}, holder->Span());
}

std::uint16_t HandlerOfflineNotice() {
    return Send(HandlerSend{kS1F67}, {});
}

std::uint16_t HandlerReportStart(std::uint8_t value) {
    const std::array<std::uint8_t, 3> data{kItemB | 1, 1, value};
    return Send(HandlerSend{kS2F105, true}, data);
}

std::uint16_t HandlerReportStop(std::uint8_t value) {
    const std::array<std::uint8_t, 3> data{kItemB | 1, 1, value};
    return Send(HandlerSend{kS2F107, true}, data);
}

std::uint16_t HandlerReportLotend(std::uint8_t dt, std::uint16_t cnt, std::uint16_t max) {
    Items items;
    items.List(3);
    items.Put(kItemB, &dt, 1);
    items.Put(kItemU2, &cnt, 1);
    items.Put(kItemU2, &max, 1);
    return Send(HandlerSend{kS2F117, true}, items.Span());
}

std::uint16_t HandlerReportTmpalm(std::uint8_t value) {
    const std::array<std::uint8_t, 3> data{kItemB | 1, 1, value};
    return Send(HandlerSend{kS2F135, false, true}, data);
}

std::uint16_t HandlerReportDisplay(std::int16_t typ, std::int16_t pg, std::int16_t fld,
                                   std::int16_t sw, std::int32_t dt, std::int32_t add) {
    const std::array<std::uint16_t, 4> words{
        static_cast<std::uint16_t>(typ), static_cast<std::uint16_t>(pg),
        static_cast<std::uint16_t>(fld), static_cast<std::uint16_t>(sw)};
    const std::array<std::uint32_t, 2> longs{static_cast<std::uint32_t>(dt),
                                             static_cast<std::uint32_t>(add)};
    std::array<std::uint8_t, 2 + 2 + 8 + 2 + 8> data{};
    int size = 0;
    std::uint8_t* at = ItemPutHeader(data.data(), kItemList, 2, size);
    at = ItemPut(words.data(), ItemFormatCount(kItemI2, 4), at, size);
    ItemPut(longs.data(), ItemFormatCount(kItemI4, 2), at, size);
    return Send(HandlerSend{kS2F151, false, true},
                std::span<const std::uint8_t>(data.data(), static_cast<std::size_t>(size)));
}

std::uint16_t HandlerInquirePage(std::int16_t selector) {
    const std::uint16_t s = static_cast<std::uint16_t>(selector);
    const std::array<std::uint8_t, 4> data{kItemI2 | 1, 1, static_cast<std::uint8_t>(s >> 8),
                                           static_cast<std::uint8_t>(s)};
    return Send(HandlerSend{kS2F153, true}, data);
}

std::uint16_t HandlerInquireClock() {
    return Send(HandlerSend{kS2F157, true}, {});
}

std::uint16_t HandlerReportAlarm(const std::array<std::uint8_t, 8>& status, std::uint32_t code,
                                 std::uint32_t dt, std::uint32_t add) {
    Items items;
    items.List(4);
    items.Put(kItemB, status.data(), 8);
    items.Put(kItemU4, &code, 1);
    items.Put(kItemU4, &dt, 1);
    items.Put(kItemU4, &add, 1);
    return Send(HandlerSend{kS5F101, false, true}, items.Span());
}

std::uint16_t HandlerReportAbnormal(std::span<const std::int16_t> values) {
    // The list header, then one U2 item of one value (4 bytes) per value;
    // the whole message fits the host's 45128-byte assembly buffer.
    const std::size_t n = std::min<std::size_t>(values.size(), (45128 - 4) / 4);
    auto items = std::make_unique<Items>(4 + 4 * n);
    items->List(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t u = static_cast<std::uint16_t>(values[i]);
        items->Put(kItemU2, &u, 1);
    }
    return Send(HandlerSend{kS5F103, false, true}, items->Span());
}

std::uint16_t HandlerSendMessage(const HandlerSend& send, std::span<const std::uint8_t> data) {
    return Send(send, data);
}

void HandlerSendBlock(const BoardBlock& block) {
    std::lock_guard guard(S().lock);
    MachineQueueBlock(block);
}

void HandlerRaiseFlags(std::uint16_t bits) {
    MachineRaiseFlags(bits);
}

bool HandlerSetReplyFault(std::uint16_t requestCode, ReplyFault fault, unsigned delayMs) {
    const int row = AnswerIndex(requestCode);
    if (row < 0 || kAnswers[static_cast<std::size_t>(row)].answer == Answer::Offline) return false;
    std::lock_guard guard(S().lock);
    S().config.answers[static_cast<std::size_t>(row)].fault = fault;
    S().config.answers[static_cast<std::size_t>(row)].delayMs = delayMs;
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
