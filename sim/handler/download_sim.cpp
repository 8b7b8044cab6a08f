// The file download as the handler simulator receives it.
#include "sim/handler/download_sim.h"

#include "sim/handler/handler_family.h"

#include <mutex>

namespace sim {
namespace {

constexpr std::size_t kCountMax = 1022;  // count word + data + at least one trailer word

struct DownloadState {
    std::mutex lock;
    HandlerDownload file;
};

DownloadState& State() {
    static DownloadState s;
    return s;
}

// Checks one transfer: its count, and the complement-of-sum trailer.
bool TransferOk(const LongWrite& w) {
    if (w.words.size() != kWideWords) return false;
    const std::size_t count = w.words[0];
    if (count > kCountMax) return false;
    std::uint16_t sum = 0;
    for (std::size_t i = 1; i <= count; ++i) sum = static_cast<std::uint16_t>(sum + w.words[i]);
    const auto trailer = static_cast<std::uint16_t>(~sum);
    for (std::size_t i = count + 1; i < kWideWords; ++i) {
        if (w.words[i] != trailer) return false;
    }
    return true;
}

// Under the lock: one transfer into the file.
void Receive(HandlerDownload& file, const LongWrite& w) {
    if (file.complete) file = HandlerDownload{};  // a new file begins
    ++file.transfers;
    if (!TransferOk(w)) {
        file.valid = false;
        return;
    }
    const std::size_t count = w.words[0];
    if (count == 0) {
        file.complete = true;
        return;
    }
    for (std::size_t i = 1; i <= count; ++i) {
        file.bytes.push_back(static_cast<std::uint8_t>(w.words[i] >> 8));
        file.bytes.push_back(static_cast<std::uint8_t>(w.words[i] & 0xFF));
    }
}

void TakeLocked(DownloadState& s) {
    while (std::optional<LongWrite> w = MachineTakeLongWrite()) Receive(s.file, *w);
}

}  // namespace

void HandlerDownloadTake() {
    DownloadState& s = State();
    std::lock_guard guard(s.lock);
    TakeLocked(s);
}

HandlerDownload HandlerDownloadResult() {
    DownloadState& s = State();
    std::lock_guard guard(s.lock);
    TakeLocked(s);
    return s.file;
}

void HandlerDownloadClear() {
    DownloadState& s = State();
    std::lock_guard guard(s.lock);
    while (MachineTakeLongWrite()) {
    }
    s.file = HandlerDownload{};
}

// Long transfers are never answered; HandlerDefaults forgets the file.
constexpr AnswerRow kNoAnswers[] = {{0, 0, nullptr}};
const HandlerFamily kDownloadFamily = {"download", kNoAnswers, HandlerDownloadClear};

}  // namespace sim
