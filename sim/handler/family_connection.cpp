// family_connection.cpp: connection and status, run control and the
// handler's reports, on the machine side.
//
// Answers: S1F65 with the identification texts, S1F67 (no answer; clears the
// host request flag), S1F101 with the status bytes, S2F101/S2F103 echoing
// the request's byte, the acknowledged requests with the code the test set,
// S2F131 with the temperatures. Sends on command every report of this group.
#include "sim/handler/handler_family.h"

#include <algorithm>
#include <mutex>

namespace sim {
namespace {

using namespace secs;

// Starting values only: Config copies them into its members, and the setters below overwrite those
// copies.
constexpr std::array<const char*, 4> kDefaultIdent{"12345", "3.03", "2.02", "C01"};
constexpr std::array<std::int16_t, 3> kDefaultTemperatures{250, -100, 300};

// A fresh Config is the default state, because Defaults assigns one. A new setting is reset
// correctly once it has its default initializer here.
struct Config {
    std::array<std::string, 4> ident{kDefaultIdent[0], kDefaultIdent[1], kDefaultIdent[2],
                                     kDefaultIdent[3]};
    std::array<std::uint8_t, 8> status{};
    std::vector<std::int16_t> temperatures{kDefaultTemperatures.begin(),
                                           kDefaultTemperatures.end()};
};

std::mutex g_lock;  // guards g_config
Config g_config;

// Takes g_lock itself, and std::mutex is not recursive, so callers must not hold it. The S1F65
// answer and HandlerAnnounce both use this list and so send the same four texts.
Item IdentList() {
    std::lock_guard guard(g_lock);
    std::vector<Item> texts;
    for (const std::string& t : g_config.ident) texts.push_back(A(t));
    return L(std::move(texts));
}

std::optional<std::vector<std::uint8_t>> Identify(const AnswerContext&) {
    return Encode(IdentList());
}

// Clearing the flag is the whole effect. A fixed answer set with HandlerSetAnswer for this code
// runs in place of the routine, and the flag then stays as it is.
std::optional<std::vector<std::uint8_t>> Offline(const AnswerContext&) {
    MachineClearFlags(kHostRequestFlag);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Status(const AnswerContext&) {
    std::lock_guard guard(g_lock);
    std::vector<std::int64_t> bytes(g_config.status.begin(), g_config.status.end());
    return Encode(Numbers(Format::B, std::move(bytes)));
}

// The first byte of the request's B item, else 0.
std::optional<std::vector<std::uint8_t>> Echo(const AnswerContext& c) {
    // Stays 0 when the data does not decode, holds no item, or starts with an item that is not B
    // or is empty, so the host gets a one-byte answer in every case. A first item B {5, 7} is
    // answered with 5.
    std::uint8_t x = 0;
    if (auto items = RequestItems(c.request); items && !items->empty()) {
        const Item& first = items->front();
        if (first.format == static_cast<std::uint8_t>(Format::B) && !first.values.empty())
            x = static_cast<std::uint8_t>(first.values.front());
    }
    return ByteAnswer(x);
}

std::optional<std::vector<std::uint8_t>> Acknowledge(const AnswerContext& c) {
    return ByteAnswer(c.ack);
}

// Each temperature is an I2 item of its own, not one item of several values: the defaults go out
// as a list of three items, 250, -100 and 300.
std::optional<std::vector<std::uint8_t>> Temperatures(const AnswerContext&) {
    std::lock_guard guard(g_lock);
    std::vector<Item> values;
    for (const std::int16_t t : g_config.temperatures) values.push_back(I2({t}));
    return Encode(L(std::move(values)));
}

// FindAnswer stops at the row of code 0, so new rows go above it. The true marks the rows for
// which HandlerSetAck accepts a code; for the others it returns false.
constexpr AnswerRow kAnswers[] = {
    {kS1F65, kS1F66, Identify},
    {kS1F67, 0, Offline},
    {kS1F101, kS1F102, Status},
    {kS2F101, kS2F101 + 1, Echo},
    {kS2F103, kS2F103 + 1, Echo},
    {kS2F111, kS2F111 + 1, Acknowledge, true},
    {kS2F115, kS2F115 + 1, Acknowledge, true},
    {kS2F119, kS2F119 + 1, Acknowledge, true},
    {kS2F131, kS2F131 + 1, Temperatures},
    {kS2F137, kS2F137 + 1, Acknowledge, true},
    {kS2F141, kS2F141 + 1, Acknowledge, true},
    {kS2F143, kS2F143 + 1, Acknowledge, true},
    {0, 0, nullptr},
};

// HandlerDefaults calls this after letting go of the engine lock. That order matters, since a
// family may send while holding g_lock and would then take the two locks the other way round.
void Defaults() {
    std::lock_guard guard(g_lock);
    g_config = Config{};
}

// Returns the transaction word the message went out with, which a test can match against the
// host's answer. With exchange set, the engine raises the exchange flag before it queues the first
// block.
std::uint16_t Send(std::uint16_t code, bool wait, bool exchange, const Item& item) {
    const std::vector<std::uint8_t> data = Encode(item);
    return HandlerSendMessage(HandlerSend{code, wait, exchange}, data);
}

}  // namespace

const HandlerFamily kConnectionFamily{"connection, run control and reports", kAnswers, Defaults};

void HandlerSetIdent(const std::array<std::string, 4>& texts) {
    std::lock_guard guard(g_lock);
    g_config.ident = texts;
}

void HandlerSetStatusBytes(const std::array<std::uint8_t, 8>& bytes) {
    std::lock_guard guard(g_lock);
    g_config.status = bytes;
}

// Takes any number of values; the list in the S2F131 answer grows or shrinks with it.
void HandlerSetTemperatures(std::span<const std::int16_t> values) {
    std::lock_guard guard(g_lock);
    g_config.temperatures.assign(values.begin(), values.end());
}

// The machine thread also calls this after a board reset while announcing is on. IdentList has
// released g_lock before the send begins.
std::uint16_t HandlerAnnounce() {
    return Send(kS1F65, true, false, IdentList());
}

// A message without data still goes out as one block, which carries the end bit.
std::uint16_t HandlerOfflineNotice() {
    return HandlerSendMessage(HandlerSend{kS1F67}, {});
}

// Sent with the wait bit (0x8000 in the code word) and without raising the exchange flag.
std::uint16_t HandlerReportStart(std::uint8_t value) {
    return Send(kS2F105, true, false, B({value}));
}

std::uint16_t HandlerReportStop(std::uint8_t value) {
    return Send(kS2F107, true, false, B({value}));
}

std::uint16_t HandlerReportLotend(std::uint8_t dt, std::uint16_t cnt, std::uint16_t max) {
    return Send(kS2F117, true, false, L({B({dt}), U2({cnt}), U2({max})}));
}

// The reverse of the start and stop reports: no wait bit, but the exchange flag is raised.
std::uint16_t HandlerReportTmpalm(std::uint8_t value) {
    return Send(kS2F135, false, true, B({value}));
}

std::uint16_t HandlerReportDisplay(std::int16_t typ, std::int16_t pg, std::int16_t fld,
                                   std::int16_t sw, std::int32_t dt, std::int32_t add) {
    return Send(kS2F151, false, true, L({I2({typ, pg, fld, sw}), I4({dt, add})}));
}

std::uint16_t HandlerInquirePage(std::int16_t selector) {
    return Send(kS2F153, true, false, I2({selector}));
}

std::uint16_t HandlerInquireClock() {
    return HandlerSendMessage(HandlerSend{kS2F157, true}, {});
}

// The status bytes belong to this report alone; the ones S1F101 answers with change only through
// HandlerSetStatusBytes.
std::uint16_t HandlerReportAlarm(const std::array<std::uint8_t, 8>& status, std::uint32_t code,
                                 std::uint32_t dt, std::uint32_t add) {
    std::vector<std::int64_t> bytes(status.begin(), status.end());
    return Send(kS5F101, false, true,
                L({Numbers(Format::B, std::move(bytes)), U4({code}), U4({dt}), U4({add})}));
}

std::uint16_t HandlerReportAbnormal(std::span<const std::int16_t> values) {
    // One U2 item of one value (4 bytes) per value after the list header;
    // the whole message fits the host's 45128-byte assembly buffer.
    const std::size_t n = std::min<std::size_t>(values.size(), (45128 - 4) / 4);
    // At most 11281 values go out ((45128 - 4) / 4) and the rest are dropped. Each is sent as its
    // unsigned 16-bit pattern, so -1 becomes 65535.
    std::vector<Item> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        items.push_back(U2({static_cast<std::uint16_t>(values[i])}));
    return Send(kS5F103, false, true, L(std::move(items)));
}

}  // namespace sim
