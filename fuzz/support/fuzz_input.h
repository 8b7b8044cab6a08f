// fuzz_input.h: reading a fuzzer's input as a stream of small fields.
//
// Every read succeeds: past the end of the input a field reads as 0 and a
// byte run comes back short, so a harness never has to check for the end
// before it decides what to do with what it got.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Empty() const { return at_ >= bytes_.size(); }
    std::size_t Left() const { return bytes_.size() - std::min(at_, bytes_.size()); }

    std::uint8_t U8() { return Empty() ? 0 : bytes_[at_++]; }
    // Big-endian, as words travel on the board.
    std::uint16_t U16() {
        const std::uint16_t high = U8();
        return static_cast<std::uint16_t>(high << 8 | U8());
    }
    std::uint32_t U32() {
        const std::uint32_t high = U16();
        return high << 16 | U16();
    }
    std::uint64_t U64() {
        const std::uint64_t high = U32();
        return high << 32 | U32();
    }
    bool Bit() { return (U8() & 1) != 0; }
    // A value in 0..bound-1 (0 for bound 0).
    std::size_t Below(std::size_t bound) { return bound == 0 ? 0 : U8() % bound; }
    std::size_t Below16(std::size_t bound) { return bound == 0 ? 0 : U16() % bound; }

    // Up to n bytes (fewer at the end of the input).
    std::span<const std::uint8_t> Take(std::size_t n) {
        const std::size_t k = std::min(n, Left());
        const std::span<const std::uint8_t> run = bytes_.subspan(at_, k);
        at_ += k;
        return run;
    }
    std::span<const std::uint8_t> Rest() { return Take(Left()); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
