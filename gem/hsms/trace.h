// trace.h: the GEM trace, in the project's SML trace form.
//
// Every line that is not part of a message is a comment beginning with the
// local date and time, so the SML reader takes a whole trace back as its
// messages:
//
//   // 2027-01-04 08:00:00.000 trace: orx-gem, ORX 1.0.0.1, hsms passive tcp:127.0.0.1:5000, device
//   0
//   // 2027-01-04 08:00:01.250 hsms: connection from 127.0.0.1:40312
//   // 2027-01-04 08:00:01.251 hsms: host -> equipment  select.req  sys 0x00000001
//   // 2027-01-04 08:00:01.251 hsms: equipment -> host  select.rsp 0  sys 0x00000001
//   // 2027-01-04 08:00:01.300 host -> equipment  device 0  sys 0x00000002
//   S1F1 W
//   .
//   // 2027-01-04 08:00:01.301 equipment -> host  device 0  sys 0x00000002
//   S1F2
//   <L[2]
//     <A[6] "ORX-HS">
//     <A[7] "1.0.0.1">
//   >
//   .
//
// A data message's header line may end with a note ("  not selected:
// rejected", "  length 2000000 over the maximum 1048576: not read, S9F11");
// a message whose text was not read is written without items. Other parts
// write their own comment lines through Comment ("gem: ...").
//
// The file is opened for appending, without blocking, and only when it is a
// regular file (orxfile.h); a failed write is reported on stderr once.
// Warnings go to stderr whether a file is open or not. Any thread.
#pragma once

#include "gem/hsms/protocol.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace gem::hsms {

class GemTrace final : public Log {
  public:
    // `program` starts each stderr line ("orx-gem: ...").
    explicit GemTrace(std::string program = "orx-gem") : program_(std::move(program)) {}
    ~GemTrace() override;

    // Opens (appends to) the file and writes the session line "trace:
    // PROGRAM, ORX VERSION, SESSION". 0 opened, 1 not (stderr says why).
    [[nodiscard]] int Open(const char* path, const std::string& session);
    void Close();
    bool IsOpen() const;

    void Note(const std::string& text) override;  // "hsms: TEXT"
    void Warn(const std::string& text) override;  // stderr and "hsms: TEXT"
    void Data(bool fromHost, const Header& header, std::span<const std::uint8_t> text,
              const std::string& note) override;
    // "AREA: TEXT" (e.g. "gem: the operator switched to remote").
    void Comment(std::string_view area, std::string_view text);

    // The time stamp a comment line begins with: "// YYYY-MM-DD HH:MM:SS.mmm ".
    static std::string Stamp();

  private:
    void Write(const std::string& text);

    std::string program_;
    mutable std::mutex lock_;
    std::FILE* file_ = nullptr;
    bool writeErrorShown_ = false;
};

}  // namespace gem::hsms
