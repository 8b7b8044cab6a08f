// line_reader_plain.cpp: the plain reader: whole lines from standard input as
// the terminal's own line discipline (or a pipe) delivers them.
#include "tools/handler-sim/line_reader.h"
#include "tools/handler-sim/terminal.h"

#include <utility>

namespace handler_sim {
namespace {

class PlainLineReader final : public LineReader {
  public:
    explicit PlainLineReader(const std::string& prompt)
        : prompt_(prompt), terminal_(InputIsTerminal()) {
        ShowPrompt();
    }

    bool Read(const std::function<void(const std::string&)>& onLine) override {
        char buf[4096];
        const long n = InputRead(buf, sizeof buf);
        if (n <= 0) {
            // The end: a last line without its line end still counts.
            if (!pending_.empty()) onLine(std::exchange(pending_, std::string()));
            return false;
        }
        pending_.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            onLine(line);
            ShowPrompt();
        }
        return true;
    }

    void SetPrompt(const std::string& prompt) override { prompt_ = prompt; }

    void Print(std::FILE* to, const std::string& text) override {
        // What is typed but not yet entered stays in the terminal's own line
        // buffer, out of reach: only the prompt is shown again.
        if (terminal_) std::fputs(TerminalEraseLine(), stderr);
        std::fflush(stderr);
        std::fputs(text.c_str(), to);
        std::fflush(to);
        ShowPrompt();
    }

    void Close() override {
        if (terminal_) std::fputs("\n", stderr);
        terminal_ = false;
    }

  private:
    void ShowPrompt() {
        if (!terminal_) return;
        std::fputs(prompt_.c_str(), stderr);
        std::fflush(stderr);
    }

    std::string prompt_;
    std::string pending_;  // bytes read, not yet a whole line
    bool terminal_;
};

}  // namespace

std::unique_ptr<LineReader> PlainLineReaderOpen(const std::string& prompt) {
    return std::make_unique<PlainLineReader>(prompt);
}

#ifndef ORX_HAVE_LIBEDIT
std::unique_ptr<LineReader> LineReaderOpen(const std::string& prompt) {
    return PlainLineReaderOpen(prompt);
}
#endif

}  // namespace handler_sim
