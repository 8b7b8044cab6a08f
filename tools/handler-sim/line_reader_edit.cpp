// line_reader_edit.cpp: the editing reader on a terminal, libedit's readline
// interface in its callback form: each readable byte is handed to it, and it
// calls back with each line entered (or with none for Ctrl-D on an empty
// line). Line editing and a history of the lines entered (the arrow keys).
#include "tools/handler-sim/line_reader.h"

#include <editline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace handler_sim {
namespace {

class EditLineReader;
EditLineReader* g_reader = nullptr;  // the callback takes no context; one reader at a time

class EditLineReader final : public LineReader {
  public:
    explicit EditLineReader(const std::string& prompt) : prompt_(prompt) {
        g_reader = this;
        // The prompt goes to stderr as the program's notes do, stdout keeps
        // the trace; the program handles its signals itself.
        rl_instream = stdin;
        rl_outstream = stderr;
        rl_catch_signals = 0;
        rl_callback_handler_install(prompt_.c_str(), &EditLineReader::Entered);
        installed_ = true;
    }
    ~EditLineReader() override {
        Close();
        g_reader = nullptr;
    }

    bool Read(const std::function<void(const std::string&)>& onLine) override {
        rl_callback_read_char();
        // Lines are handed on only here, outside libedit's callback.
        std::vector<std::string> lines;
        lines.swap(lines_);
        if (lines.empty() || ended_) return !ended_;
        betweenLines_ = true;
        for (const std::string& line : lines) onLine(line);
        betweenLines_ = false;
        // After a line libedit leaves the terminal as it was and forgets the
        // line: installed again, it starts the next one with its prompt.
        if (installed_) rl_callback_handler_install(prompt_.c_str(), &EditLineReader::Entered);
        return true;
    }

    void SetPrompt(const std::string& prompt) override {
        if (prompt == prompt_) return;
        prompt_ = prompt;
        if (!installed_ || betweenLines_) return;
        // The old prompt is on the screen already: drawn again with the new.
        rl_set_prompt(prompt_.c_str());
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        rl_forced_update_display();
    }

    void Print(std::FILE* to, const std::string& text) override {
        if (!installed_ || betweenLines_) {
            std::fputs(text.c_str(), to);
            std::fflush(to);
            return;
        }
        // Off with the prompt's line, the text, then libedit draws the
        // prompt and its line anew from the start of the next line.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        std::fputs(text.c_str(), to);
        std::fflush(to);
        rl_forced_update_display();
    }

    void Close() override {
        if (!installed_) return;
        installed_ = false;
        rl_callback_handler_remove();
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }

  private:
    static void Entered(char* line) {
        EditLineReader& self = *g_reader;
        if (line == nullptr) {
            self.ended_ = true;  // Ctrl-D on an empty line, or the end of the input
            return;
        }
        if (line[0] != '\0') add_history(line);
        self.lines_.emplace_back(line);
        std::free(line);
    }

    std::string prompt_;
    std::vector<std::string> lines_;  // entered, not yet handed on
    bool ended_ = false;
    bool installed_ = false;
    bool betweenLines_ = false;  // a line was entered, the next not begun
};

}  // namespace

std::unique_ptr<LineReader> LineReaderOpen(const std::string& prompt) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDERR_FILENO) == 0) return PlainLineReaderOpen(prompt);
    return std::make_unique<EditLineReader>(prompt);
}

}  // namespace handler_sim
