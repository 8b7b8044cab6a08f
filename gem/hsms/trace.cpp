// trace.cpp: the GEM trace, in the project's SML trace form.
#include "gem/hsms/trace.h"

#include "gem/secs2/secs2.h"

#include <orxclock.h>
#include <orxfile.h>

#include <ctime>

namespace gem::hsms {

// Appends time-stamped comment lines and whole messages to one file that several threads may
// share. The public writers build their complete text first, stamp included, and Write then puts
// it out and flushes it under the lock. Open closes the current file before it tries the new one,
// so a failed Open leaves the trace closed. With no file open entries are dropped, though Warn
// still prints to stderr.
GemTrace::~GemTrace() {
    Close();
}

std::string GemTrace::Stamp() {
    time_t seconds = 0;
    long milliseconds = 0;
    OrxWallClock(&seconds, &milliseconds);
    std::tm local{};
    long offset = 0;
    static_cast<void>(OrxLocalTime(seconds, &local, &offset));
    char buf[64];
    // The tm fields count years from 1900 and months from 0, so 126 and 0 print as 2026-01.
    std::snprintf(buf, sizeof buf, "// %04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  milliseconds);
    return buf;
}

int GemTrace::Open(const char* path, const std::string& session) {
    Close();
    if (path == nullptr || *path == '\0') {
        std::fprintf(stderr, "%s: no trace file named; no trace is written.\n", program_.c_str());
        return 1;
    }
    int err = 0;
    std::FILE* file = OrxFileOpenAppend(path, &err);
    if (file == nullptr) {
        std::fprintf(stderr,
                     "%s: the trace file \"%.200s\" is not used: %s; no trace is written.\n",
                     program_.c_str(), path, OrxFileErrorText(err));
        return 1;
    }
    {
        // The lock must be released before the Write below, which takes it again: the mutex is not
        // recursive. Clearing the flag lets the new file report its own first write failure.
        std::lock_guard guard(lock_);
        file_ = file;
        writeErrorShown_ = false;
    }
    Write(Stamp() + "trace: " + program_ + ", ORX " ORX_VERSION_TEXT ", " + session + '\n');
    return 0;
}

void GemTrace::Close() {
    std::lock_guard guard(lock_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool GemTrace::IsOpen() const {
    std::lock_guard guard(lock_);
    return file_ != nullptr;
}

void GemTrace::Write(const std::string& text) {
    std::lock_guard guard(lock_);
    // The callers' IsOpen test only saves formatting work. Another thread may close the file after
    // it, so this test under the lock is the one that counts.
    if (file_ == nullptr) return;
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
    if (!ok && !writeErrorShown_) {
        writeErrorShown_ = true;
        std::fprintf(stderr, "%s: writing the trace failed; what follows may be missing.\n",
                     program_.c_str());
    }
}

void GemTrace::Note(const std::string& text) {
    if (!IsOpen()) return;
    Write(Stamp() + "hsms: " + text + '\n');
}

void GemTrace::Warn(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
    Note(text);
}

void GemTrace::Comment(std::string_view area, std::string_view text) {
    if (!IsOpen()) return;
    Write(Stamp() + std::string(area) + ": " + std::string(text) + '\n');
}

void GemTrace::Data(bool fromHost, const Header& h, std::span<const std::uint8_t> text,
                    const std::string& note) {
    if (!IsOpen()) return;
    char sys[16];
    std::snprintf(sys, sizeof sys, "0x%08X", h.system);
    // The comment line and the message are joined and written in one call, so no other thread's
    // line can fall between them.
    std::string out = Stamp() + (fromHost ? "host -> equipment" : "equipment -> host") +
                      "  device " + std::to_string(h.session) + "  sys " + sys;
    if (!note.empty()) out += "  " + note;
    out += '\n';
    out += secs2::SmlMessage(h.Stream(), h.Function(), h.WBit(), text);
    Write(out);
}

}  // namespace gem::hsms
