// fuzz_port.h: a port backend whose reads come from the fuzzer's input.
//
// Installed in the platform's backend table like the simulated board. Every
// read of a port takes the next word of the fed stream; once the stream is
// used up a read gives the port's quiet value: the flag port 0x8000 (no
// block waiting, no link flag), every other port 0 (not busy, nothing
// accepted). Writes go nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

// Makes the fuzz backend the active one (once per process; later calls do
// nothing) and empties its stream.
void PortAttach();
// The words that the next port reads give, high byte first (an odd last byte
// is the high byte of a word whose low byte is 0). The bytes must outlive
// their use.
void PortFeed(std::span<const std::uint8_t> bytes);
// True while fed words are left.
bool PortFedLeft();

}  // namespace fuzz
