// download_sim.h: the handler simulator's side of the file download: it
// takes the host's long transfers off the simulated board, checks each one
// and rebuilds the file from their words.
//
// A transfer is 1024 words: the word count n (0..1022), n data words (two
// file bytes each, high byte first) and a trailer whose every word is the
// complement of the 16-bit sum of the data words. A count of 0 ends the file;
// the next transfer with data starts a new one. The transfers carry no byte
// count, so an odd-length file comes back with the padding byte of its last
// word (0) after its last byte.
//
// The machine thread takes the transfers as they come; the calls below take
// any still waiting on the board first, so their answer includes every
// transfer the board has accepted. Thread-safe.
#pragma once

#include "sim/handler/handler_sim.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct HandlerDownload {
    std::vector<std::uint8_t> bytes;  // the data words' bytes in order, as received
    std::size_t transfers = 0;        // long transfers taken for this file, the end one included
    bool complete = false;            // the end (word count 0) has arrived
    bool valid = true;                // every transfer passed its checks
};

// The file being rebuilt, or the last one completed.
ORXHANDLER_API HandlerDownload HandlerDownloadResult();
// Forgets the file (transfers still waiting on the board are taken and dropped).
ORXHANDLER_API void HandlerDownloadClear();
// Takes the transfers waiting on the board (the machine thread calls this).
ORXHANDLER_API void HandlerDownloadTake();

}  // namespace sim
