// family_parameters.cpp: single parameter changes, page changes, direct
// commands and remote parameter access, on the machine side.
#include "sim/handler/handler_family.h"
#include "sim/handler/handler_parameters.h"

#include <map>
#include <mutex>
#include <utility>

namespace sim {
namespace {

using namespace secs;

constexpr std::size_t kPageValues = 4;  // page and member words 1..3

struct Config {
    // Keyed by page, then index; a later accepted change of the same parameter replaces the
    // earlier one.
    std::map<std::pair<std::int16_t, std::int16_t>, KeptParameter> kept;
    std::map<std::string, std::uint32_t, std::less<>> pointResults;
};

std::mutex g_lock;  // guards g_config
Config g_config;

bool IsFormat(const Item& item, Format f) {
    return item.format == static_cast<std::uint8_t>(f);
}

// S7F65 L,2 { I2[3] {page, index, type}, A text or I4[1] value }: keeps the
// value when the answer accepts it.
std::optional<std::vector<std::uint8_t>> SetParameter(const AnswerContext& c) {
    // Any other code leaves the value kept before in place. The code goes back to the host either
    // way, also when the request has another layout and nothing is kept.
    if (c.ack == 0) {
        const auto items = RequestItems(c.request);
        if (items && items->size() == 1 && items->front().items.size() == 2) {
            const Item& head = items->front().items[0];
            const Item& value = items->front().items[1];
            if (IsFormat(head, Format::I2) && head.values.size() == 3) {
                // Text and number are both taken over, and the type word is stored without
                // comparing it with the value's format. A value item without numbers gives 0.
                KeptParameter p{
                    static_cast<std::int16_t>(head.values[2]), value.text,
                    value.values.empty() ? 0 : static_cast<std::int32_t>(value.values[0])};
                std::lock_guard guard(g_lock);
                g_config.kept[{static_cast<std::int16_t>(head.values[0]),
                               static_cast<std::int16_t>(head.values[1])}] = std::move(p);
            }
        }
    }
    return Encode(Bool({c.ack}));
}

// S2F155 I2[4] {page, member words}: the answer's result, then the request's values.
std::optional<std::vector<std::uint8_t>> ConfirmPage(const AnswerContext& c) {
    // The code comes first, then up to four words of the request. With code 0, {5, 1, 2, 3} is
    // answered with {0, 5, 1, 2, 3}.
    std::vector<std::int64_t> values{c.ack};
    if (const auto items = RequestItems(c.request);
        items && !items->empty() && IsFormat(items->front(), Format::I2)) {
        for (std::size_t i = 0; i < kPageValues && i < items->front().values.size(); ++i)
            values.push_back(items->front().values[i]);
    }
    // Fills a short or undecodable request with zeros, so the answer always has five words: {5}
    // gives {0, 5, 0, 0, 0}.
    values.resize(1 + kPageValues, 0);
    return Encode(Numbers(Format::I2, std::move(values)));
}

// S2F159 L,2 { A point, I2[1] sw }: the point's result word.
std::optional<std::vector<std::uint8_t>> DirectCommand(const AnswerContext& c) {
    // Stays 0 for a point without a set result and for a request of another shape. Only the
    // point's text selects the word; the sw item is not looked at, so both switch positions get
    // the same result.
    std::uint32_t word = 0;
    if (const auto items = RequestItems(c.request); items && items->size() == 1 &&
                                                    !items->front().items.empty() &&
                                                    IsFormat(items->front().items[0], Format::A)) {
        std::lock_guard guard(g_lock);
        if (auto it = g_config.pointResults.find(items->front().items[0].text);
            it != g_config.pointResults.end())
            word = it->second;
    }
    // The cast keeps all 32 bits: a word of 0xFFFFFFFF goes out as -1.
    return Encode(I4({static_cast<std::int32_t>(word)}));
}

// S2F159 is not marked as acknowledging, so HandlerSetAck refuses it; HandlerSetPointResult sets
// what it answers.
constexpr AnswerRow kAnswers[] = {
    {kS7F65, kS7F66, SetParameter, true},
    {kS2F155, kS2F156, ConfirmPage, true},
    {kS2F159, kS2F160, DirectCommand},
    {0, 0, nullptr},
};

void Defaults() {
    std::lock_guard guard(g_lock);
    g_config = Config{};
}

// Reading and setting share one layout and differ only in the text, so HandlerRemoteSet with the
// text "S7F67_DUMMY" sends the same data as a read.
std::uint16_t SendRemote(std::int16_t page, std::int16_t index, std::string_view text) {
    const std::vector<std::uint8_t> data = Encode(L({U2({page, index}), A(text)}));
    return HandlerSendMessage(HandlerSend{kS7F67, true}, data);
}

}  // namespace

const HandlerFamily kParameterFamily{"parameter and page set, direct commands, remote access",
                                     kAnswers, Defaults};

// Returns a copy, which later changes from the host do not touch.
std::optional<KeptParameter> HandlerKeptParameter(std::int16_t page, std::int16_t index) {
    std::lock_guard guard(g_lock);
    const auto it = g_config.kept.find({page, index});
    if (it == g_config.kept.end()) return std::nullopt;
    return it->second;
}

// The name must equal the point's text in the request exactly; setting it again replaces the word.
void HandlerSetPointResult(std::string_view point, std::uint32_t word) {
    std::lock_guard guard(g_lock);
    g_config.pointResults[std::string(point)] = word;
}

std::uint16_t HandlerRemoteRead(std::int16_t page, std::int16_t index) {
    return SendRemote(page, index, "S7F67_DUMMY");
}

std::uint16_t HandlerRemoteSet(std::int16_t page, std::int16_t index, std::string_view text) {
    return SendRemote(page, index, text);
}

// Returns once the blocks are queued, without waiting for the host. HandlerWaitFor with kS2F156
// waits for its answer.
std::uint16_t HandlerChangePage(std::int16_t page) {
    const std::vector<std::uint8_t> data = Encode(I2({page}));
    return HandlerSendMessage(HandlerSend{kS2F155, true}, data);
}

}  // namespace sim
