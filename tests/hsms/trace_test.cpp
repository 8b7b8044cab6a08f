// The GEM trace: its comment lines carry the time stamp and what happened,
// and the SML reader takes the whole trace back as its messages.
#include "gem/hsms/trace.h"

#include "sim/handler/sml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace gem::hsms;

// A file that cannot be opened gives an empty string, which then fails the first search below.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HsmsTrace, CommentLinesAndMessagesReadBack) {
    const std::string path =
        testing::TempDir() + "orx-gem-trace-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".sml";
    // Clears any file left under this name; the result is ignored because normally there is none.
    std::remove(path.c_str());
    GemTrace trace("hsms_tests");
    ASSERT_EQ(trace.Open(path.c_str(), "hsms passive tcp:127.0.0.1:5000, device 0"), 0);
    trace.Note("connection from 127.0.0.1:40000");
    trace.Data(true, DataHeader(0, 1, 1, true, 1), {}, "");
    // A list of two items: 0x41 0x03 starts three characters, and 0xA9 0x04 starts four bytes that
    // make the two U2 values 1 and 2.
    const std::vector<std::uint8_t> s1f2 = {0x01, 0x02, 0x41, 0x03, 'O',  'R', 'X',
                                            0xA9, 0x04, 0x00, 0x01, 0x00, 0x02};
    trace.Data(false, DataHeader(0, 1, 2, false, 1), s1f2, "");
    // The text was not read, so an empty one is passed and the reason goes at the end of the
    // comment line.
    trace.Data(true, DataHeader(0, 6, 11, true, 2), {},
               "length 2000000 over the maximum 1048576: not read, S9F11");
    trace.Comment("gem", "the operator switched to remote");
    trace.Close();

    const std::string text = ReadAll(path);
    std::remove(path.c_str());
    const std::string stamp = R"(// \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
    // These are regular expressions, not plain text: the version is matched by a character class,
    // and each unescaped dot matches any character.
    const char* lines[] = {
        "trace: hsms_tests, ORX [0-9.]+, hsms passive tcp:127.0.0.1:5000, device 0",
        "hsms: connection from 127.0.0.1:40000",
        "host -> equipment  device 0  sys 0x00000001",
        "equipment -> host  device 0  sys 0x00000001",
        "host -> equipment  device 0  sys 0x00000002  length 2000000 over the maximum 1048576: "
        "not read, S9F11",
        "gem: the operator switched to remote",
    };
    // Each search starts where the last match ended, so the lines must appear in this order. The
    // match takes the closing newline with it, which is why the pattern also accepts the start of
    // the remaining text in place of a newline.
    std::size_t at = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::smatch m;
        const std::string rest = text.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex("(^|\n)" + stamp + line + "\n")));
        at += static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    EXPECT_NE(text.find("S1F2\n<L[2]\n  <A[3] \"ORX\">\n  <U2[2] 1 2>\n>\n.\n"), std::string::npos);

    sim::sml::Error error;
    const auto messages = sim::sml::ParseMessages(text, &error);
    ASSERT_TRUE(messages.has_value()) << sim::sml::ErrorText(error);
    // Only the three Data calls make messages; the note, the comment and the opening line must be
    // skipped by the reader.
    ASSERT_EQ(messages->size(), 3u);
    EXPECT_EQ((*messages)[0].Code(), 0x0101);
    EXPECT_TRUE((*messages)[0].wait);
    EXPECT_EQ((*messages)[1].Code(), 0x0102);
    // Stream in the high byte, function in the low one: S6F11 is 0x060B.
    EXPECT_EQ((*messages)[2].Code(), 0x060B);
}

}  // namespace
