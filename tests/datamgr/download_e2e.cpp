// File download end to end: DtmgrFileCall sends the file through the board's
// long transfer while the real link thread polls the simulated board, and the
// handler simulator checks every transfer and rebuilds the file. Also page
// 601's announcement texts after the handler announced itself.
#include "datamgr/datamgr.h"
#include "datamgr/download.h"
#include "panel/panel.h"
#include "sim/handler/download_sim.h"
#include "tests/dialogue/e2e.h"

#include <sim_board.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dialogue_test {
namespace {

using orx::DtmgrFileCall;

// A path in the temporary directory that no other test process uses (ctest
// runs the tests of this program in parallel processes).
std::string TempPath(const std::string& name) {
    static const std::string unique = std::to_string(std::random_device{}());
    return ::testing::TempDir() + "orx-download-" + unique + "-" + name;
}

// A file of `size` bytes that are not all alike (0x00 and 0xFF included).
std::vector<std::uint8_t> Bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    if (size > 2) {
        bytes[0] = 0x00;
        bytes[1] = 0xFF;
    }
    return bytes;
}

std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = TempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

class Download : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
        sim::HandlerDownloadClear();
    }
    void TearDown() override {
        (void)DtmgrFileCall("");  // nothing left open for the next test
        for (const char* name : {"file", "small", "refused", "busy", "first", "second"})
            std::remove(TempPath(name).c_str());
        DialogueE2E::TearDown();
    }

    // Calls DtmgrFileCall with the name, then with "" until it answers 0 or
    // -1; returns every answer.
    static std::vector<std::int32_t> Run(const std::string& path) {
        std::vector<std::int32_t> answers{DtmgrFileCall(path)};
        while (answers.back() > 0 && answers.size() < 1000) answers.push_back(DtmgrFileCall(""));
        return answers;
    }
};

TEST_F(Download, FilesAreRebuiltByteForByte) {
    for (const std::size_t size : {0, 1, 2, 2043, 2044, 2045, 4088, 100000}) {
        SCOPED_TRACE(size);
        sim::HandlerDownloadClear();
        const std::vector<std::uint8_t> bytes = Bytes(size);
        const std::string path = WriteFile("file", bytes);

        std::vector<std::int32_t> expected;
        for (std::size_t left = size; left > 0; left -= std::min<std::size_t>(left, 2044))
            expected.push_back(static_cast<std::int32_t>(std::min<std::size_t>(left, 2044)));
        expected.push_back(0);
        EXPECT_EQ(Run(path), expected);
        EXPECT_FALSE(orx::DownloadOpen());

        const sim::HandlerDownload got = sim::HandlerDownloadResult();
        EXPECT_TRUE(got.complete);
        EXPECT_TRUE(got.valid);
        EXPECT_EQ(got.transfers, expected.size());
        // The words carry no byte count: an odd file arrives with its padding byte 0.
        std::vector<std::uint8_t> sent = bytes;
        if (size % 2 != 0) sent.push_back(0);
        EXPECT_EQ(got.bytes, sent);
    }
}

TEST_F(Download, Failures) {
    const std::string path = WriteFile("small", Bytes(5000));
    const std::string absent = TempPath("absent");
    std::remove(absent.c_str());
    struct Case {
        const char* name;
        std::function<std::int32_t()> call;
    };
    const Case cases[] = {
        {"no download open", [] { return DtmgrFileCall(""); }},
        {"no such file", [&] { return DtmgrFileCall(absent); }},
        {"a directory cannot be read", [] { return DtmgrFileCall(::testing::TempDir()); }},
        {"a name with a NUL", [&] { return DtmgrFileCall(path + std::string(1, '\0') + "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), orx::kDownloadFailed);
        EXPECT_FALSE(orx::DownloadOpen());
        EXPECT_EQ(DtmgrFileCall(""), orx::kDownloadFailed);
    }
    // Opening is reading only: the absent file was not made.
    std::FILE* f = std::fopen(absent.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f != nullptr) std::fclose(f);
    EXPECT_EQ(sim::HandlerDownloadResult().transfers, 0u);
}

// A transfer the board does not take closes the file; the host must start
// again with the name.
TEST_F(Download, RefusedTransferClosesTheFile) {
    for (const int refused : {0, 1, 2}) {  // the first chunk, a middle one, the end marker
        SCOPED_TRACE(refused);
        const std::string path = WriteFile("refused", Bytes(4000));
        std::vector<std::int32_t> answers;
        for (int call = 0; call <= refused; ++call) {
            if (call == refused) sim::FaultRefuseLongWrites(1);
            answers.push_back(DtmgrFileCall(call == 0 ? path : ""));
        }
        EXPECT_EQ(answers.back(), orx::kDownloadFailed);
        EXPECT_FALSE(orx::DownloadOpen());
        EXPECT_EQ(DtmgrFileCall(""), orx::kDownloadFailed);
        sim::HandlerDownloadClear();
        EXPECT_EQ(Run(path), (std::vector<std::int32_t>{2044, 1956, 0}));
        EXPECT_TRUE(sim::HandlerDownloadResult().complete);
    }
}

// A board that stays busy for 1000 ms (on the test clock) fails the call;
// once it is free again the download goes through. The board stays busy
// until the test frees it: however long the call takes to reach the board,
// the clock cannot run the fault out first.
TEST_F(Download, BusyBoardFailsTheCall) {
    const std::string path = WriteFile("busy", Bytes(100));
    const DWORD start = GetTickCount();
    sim::FaultBusyFor(0xFFFFFFFFu);
    ClockDriver clock(20);
    EXPECT_EQ(DtmgrFileCall(path), orx::kDownloadFailed);
    EXPECT_GT(GetTickCount() - start, kBoardTimeoutMs);
    EXPECT_FALSE(orx::DownloadOpen());
    EXPECT_EQ(sim::HandlerDownloadResult().transfers, 0u);
    sim::FaultBusyFor(0);  // free again
    EXPECT_EQ(Run(path), (std::vector<std::int32_t>{100, 0}));
}

// A new name closes an unfinished download and starts from the new file.
TEST_F(Download, NewNameStartsOver) {
    const std::string first = WriteFile("first", Bytes(9000));
    const std::vector<std::uint8_t> second = Bytes(3000);
    const std::string secondPath = WriteFile("second", second);
    ASSERT_EQ(DtmgrFileCall(first), 2044);
    ASSERT_EQ(DtmgrFileCall(""), 2044);
    sim::HandlerDownloadClear();
    EXPECT_EQ(Run(secondPath), (std::vector<std::int32_t>{2044, 956, 0}));
    EXPECT_EQ(sim::HandlerDownloadResult().bytes, second);
    EXPECT_EQ(DtmgrFileCall(""), orx::kDownloadFailed);
}

// A name that cannot be opened is no new download: the unfinished one stays
// open and the next empty-name call goes on with it. Nothing that is not a
// regular file is read, and none of them blocks the call.
TEST_F(Download, ANameThatCannotBeOpenedLeavesTheUnfinishedDownloadGoing) {
    const std::vector<std::uint8_t> bytes = Bytes(5120);
    const std::string path = WriteFile("file", bytes);
    const std::string absent = TempPath("absent");
    std::remove(absent.c_str());
    struct Case {
        const char* name;
        std::string refused;
    };
    std::vector<Case> cases{
        {"a missing file", absent},
        {"a directory", ::testing::TempDir()},
        {"a name with a NUL", path + std::string(1, '\0') + "x"},
    };
#ifdef _WIN32
    cases.push_back({"a device", "NUL"});
#else
    const std::string fifo = TempPath("fifo");
    const std::string toFifo = TempPath("link-to-fifo");
    std::remove(fifo.c_str());
    std::remove(toFifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), toFifo.c_str()), 0);
    cases.push_back({"a FIFO", fifo});
    cases.push_back({"a link to a FIFO", toFifo});
    cases.push_back({"a device", "/dev/zero"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HandlerDownloadClear();
        std::vector<std::int32_t> answers{DtmgrFileCall(path), DtmgrFileCall(c.refused)};
        EXPECT_TRUE(orx::DownloadOpen());
        answers.push_back(DtmgrFileCall(""));
        answers.push_back(DtmgrFileCall(c.refused));
        while (answers.back() != 0 && answers.size() < 10) answers.push_back(DtmgrFileCall(""));
        EXPECT_EQ(answers, (std::vector<std::int32_t>{2044, -1, 2044, -1, 1032, 0}));
        const sim::HandlerDownload got = sim::HandlerDownloadResult();
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(got.bytes, bytes);
    }
    // A name that opens still closes the unfinished one and starts over.
    const std::vector<std::uint8_t> small = Bytes(10);
    const std::string smallPath = WriteFile("small", small);
    ASSERT_EQ(DtmgrFileCall(path), 2044);
    sim::HandlerDownloadClear();
    EXPECT_EQ(Run(smallPath), (std::vector<std::int32_t>{10, 0}));
    EXPECT_EQ(sim::HandlerDownloadResult().bytes, small);
#ifndef _WIN32
    std::remove(fifo.c_str());
    std::remove(toFifo.c_str());
#endif
}

// Page 601 shows the second to fourth texts of the handler's announcement.
class Announcement : public DialogueE2E {};

TEST_F(Announcement, Page601ShowsTheAnnouncementTexts) {
    ASSERT_EQ(orx::DatamgrInstall(), 0);
    EXPECT_EQ(orx::PanelFieldText(601, 0), "0000");
    sim::HandlerSetIdent({"H1", "VERSION-2", "REV-3", "SITE-4"});
    StartLink();
    orx::PanelAccessLevel(2, true);
    EXPECT_EQ(orx::PanelEnterPage(601), 0);
    EXPECT_EQ(orx::PanelFieldText(601, 0), "VERSION-2");
    EXPECT_EQ(orx::PanelFieldText(601, 1), "REV-3");
    EXPECT_EQ(orx::PanelFieldText(601, 2), "SITE-4");
}

}  // namespace
}  // namespace dialogue_test
