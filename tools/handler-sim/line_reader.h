// line_reader.h: the prompt of orx-handler-sim. It reads typed lines without
// holding up the program (the caller polls standard input and calls Read
// when it is readable) and prints the program's other output above the
// prompt, drawing the prompt and the line typed so far again below it.
//
// Two readers: the editing one (libedit: line editing and history) on a
// terminal where the program is built with it, and the plain one (a terminal
// without libedit, a pipe or a file; the Windows build). The same rules hold
// for both: the end of the input (Ctrl-D on an empty line, the end of a pipe
// or file) is reported by Read, and the program ends as on "quit".
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace handler_sim {

class LineReader {
  public:
    virtual ~LineReader() = default;
    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads what standard input holds; every whole line (without its line
    // end) goes to onLine. False once the input has ended.
    virtual bool Read(const std::function<void(const std::string&)>& onLine) = 0;
    // The prompt shown from the next line on (on a terminal only).
    virtual void SetPrompt(const std::string& prompt) = 0;
    // Writes text (whole lines) to `to` above the prompt and shows the
    // prompt with the line typed so far again.
    virtual void Print(std::FILE* to, const std::string& text) = 0;
    // Takes the prompt away (leaves the cursor on a line of its own) and
    // gives the terminal back as it was.
    virtual void Close() = 0;
};

// The reader for standard input: the editing one on a terminal when built
// with libedit, else the plain one. The prompt shows on a terminal only.
std::unique_ptr<LineReader> LineReaderOpen(const std::string& prompt);
// The plain reader (also where the editing one could be used).
std::unique_ptr<LineReader> PlainLineReaderOpen(const std::string& prompt);

}  // namespace handler_sim
