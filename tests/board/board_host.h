// board_host.h: the host's side of the board for these tests: register
// sequences written straight through _inpw/_outpw (no busy waits, no link),
// blocks with a correct checksum and temporary socket paths.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim_board.h"

namespace boardtest {

using sim::BoardBlock;

inline std::uint16_t Status() {
    return _inpw(sim::kPortStatus);
}
inline std::uint16_t Flags() {
    return _inpw(sim::kPortFlags);
}
inline void Control(std::uint16_t value) {
    _outpw(sim::kPortControl, value);
}
inline void Data(std::uint16_t value) {
    _outpw(sim::kPortData, value);
}
inline std::uint16_t DataIn() {
    return _inpw(sim::kPortData);
}

// A block of dataLength data bytes (pattern from seed) with its length byte
// and a correct checksum: the two's complement of the sum of bytes 1..L.
inline BoardBlock MakeBlock(std::uint8_t seed, std::size_t dataLength = 20) {
    BoardBlock block{};
    const std::size_t length = 10 + dataLength;
    block[0] = static_cast<std::uint8_t>(length);
    std::uint16_t sum = 0;
    for (std::size_t i = 1; i <= length; ++i) {
        block[i] = static_cast<std::uint8_t>(seed + i * 7);
        sum = static_cast<std::uint16_t>(sum + block[i]);
    }
    const auto check = static_cast<std::uint16_t>(-sum);
    block[length + 1] = static_cast<std::uint8_t>(check >> 8);
    block[length + 2] = static_cast<std::uint8_t>(check & 0xFF);
    return block;
}

inline bool ChecksumGood(const BoardBlock& block) {
    const std::size_t length = block[0];
    std::uint16_t sum = 0;
    for (std::size_t i = 1; i <= length; ++i) {
        sum = static_cast<std::uint16_t>(sum + block[i]);
    }
    return static_cast<std::uint16_t>(sum + (block[length + 1] << 8 | block[length + 2])) == 0;
}

// The 128 words of a block, high byte first.
inline std::vector<std::uint16_t> BlockWords(const BoardBlock& block) {
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < sim::kBlockWords; ++i) {
        words.push_back(static_cast<std::uint16_t>(block[2 * i] << 8 | block[2 * i + 1]));
    }
    return words;
}

// Block write: setup, the given words, then the result (status 0x0400) and
// control 0. Returns the status read after the words.
inline std::uint16_t WriteBlockWords(std::span<const std::uint16_t> words,
                                     std::uint16_t setup1 = sim::kSetupWord1,
                                     std::uint16_t setup2 = sim::kSetupWord2) {
    static_cast<void>(Status());
    Control(sim::kControlSetup);
    Data(setup1);
    Data(setup2);
    Control(sim::kControlBlock);
    for (const std::uint16_t word : words) {
        Data(word);
    }
    const std::uint16_t status = Status();
    Control(sim::kControlIdleWrite);
    return status;
}

inline bool WriteBlock(const BoardBlock& block) {
    const std::vector<std::uint16_t> words = BlockWords(block);
    return (WriteBlockWords(words) & sim::kStatusWriteAccepted) != 0;
}

// Block read as the host does it: 128 words, or 1024 byte-wide words while
// status shows 0x0002. True when the board reported the read complete.
inline bool ReadBlock(BoardBlock& block) {
    const bool byteWide = (Status() & sim::kStatusByteWide) != 0;
    Control(sim::kControlBlock);
    if (byteWide) {
        for (std::size_t i = 0; i < sim::kWideWords; ++i) {
            const std::uint16_t word = DataIn();
            if (i < block.size()) {
                block[i] = static_cast<std::uint8_t>(word & 0xFF);
            }
        }
    } else {
        for (std::size_t i = 0; i < sim::kBlockWords; ++i) {
            const std::uint16_t word = DataIn();
            block[2 * i] = static_cast<std::uint8_t>(word >> 8);
            block[2 * i + 1] = static_cast<std::uint8_t>(word & 0xFF);
        }
    }
    const bool done = (Status() & sim::kStatusReadDone) != 0;
    Control(sim::kControlIdleRead);
    return done;
}

// Long write of exactly the given words (1024 for a complete one). Returns
// the status read after the words.
inline std::uint16_t WriteLongWords(std::span<const std::uint16_t> words) {
    static_cast<void>(Status());
    Control(sim::kControlLong);
    for (const std::uint16_t word : words) {
        Data(word);
    }
    const std::uint16_t status = Status();
    Control(sim::kControlIdleWrite);
    return status;
}

// 1024 words: count, the data words, then the complement of their sum.
inline std::vector<std::uint16_t> LongWords(std::span<const std::uint16_t> data) {
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(data.size())};
    std::uint16_t sum = 0;
    for (const std::uint16_t word : data) {
        words.push_back(word);
        sum = static_cast<std::uint16_t>(sum + word);
    }
    words.resize(sim::kWideWords, static_cast<std::uint16_t>(~sum));
    return words;
}

inline std::string TempSocketPath(const char* tag) {
    static std::atomic<unsigned> serial{0};
    return testing::TempDir() + "orx-board-" + tag + "-" + std::to_string(getpid()) + "-" +
           std::to_string(serial++) + ".sock";
}

// Makes the simulated board the active backend, in process ("sim") or over
// a board server: on a temporary Unix socket ("unix"), the same with a server
// of the port form only ("unix-port-form"), or on a loopback TCP port
// ("tcp"). Detaches it at the end.
class ScopedBoard {
  public:
    explicit ScopedBoard(const std::string& kind) {
        const PortBackend* backend = sim::SimBoardBackend();
        std::string arg;
        if (kind != "sim") {
            const bool tcp = kind == "tcp";
            sim::BoardServerOptions options;
            options.programs = kind != "unix-port-form";
            std::string why;
            server_ = sim::BoardServerStart(
                tcp ? "tcp:127.0.0.1:0" : ("unix:" + TempSocketPath("board")).c_str(), &why,
                options);
            EXPECT_NE(server_, nullptr) << why;
            const std::string endpoint = sim::BoardServerEndpoint(server_);
            backend = tcp ? PortTcpBackend() : PortUnixBackend();
            arg = endpoint.substr(endpoint.find(':') + 1);
        }
        void* self = nullptr;
        char why[256] = "";
        opened_ = backend->open(arg.c_str(), &self, why, sizeof why) == 0;
        EXPECT_TRUE(opened_) << why;
        if (opened_) {
            PortSetActive(backend, self);
        }
    }
    ~ScopedBoard() {
        PortSetActive(nullptr, nullptr);
        sim::BoardServerStop(server_);
    }
    ScopedBoard(const ScopedBoard&) = delete;
    ScopedBoard& operator=(const ScopedBoard&) = delete;

    bool Ok() const { return opened_; }

  private:
    sim::BoardServer* server_ = nullptr;
    bool opened_ = false;
};

}  // namespace boardtest
