// file_test.cpp: the file seam opens regular files only, never blocks at the
// open, and names what it refused; the append form follows no symbolic link
// and keeps its file to its owner.
#include <orxfile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

// Checks the read and append opens against real file system objects. The fixture creates a regular
// file, a FIFO, a bound socket and links to the first two, and removes them after each test. A
// table runs both opens over these paths and compares the pointer, the error number and its text.
// Two further tests cover a FIFO that has a reader and the permission bits an open leaves behind.
std::string TempPath(const std::string& name) {
    // Drawn once per process, so a name gives the same path on each call while separate runs get
    // their own files.
    static const std::string unique = std::to_string(std::random_device{}());
    return ::testing::TempDir() + "orx-file-" + unique + "-" + name;
}

// missing_ is only a name after SetUp; one test lets the append form create it, so TearDown
// removes it too. For a path that does not exist std::remove just fails, and the result is
// ignored.
class FileSeam : public ::testing::Test {
  protected:
    void SetUp() override {
        regular_ = TempPath("regular");
        std::ofstream(regular_) << "text\n";
        fifo_ = TempPath("fifo");
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        toRegular_ = TempPath("link-to-regular");
        ASSERT_EQ(symlink(regular_.c_str(), toRegular_.c_str()), 0);
        toFifo_ = TempPath("link-to-fifo");
        ASSERT_EQ(symlink(fifo_.c_str(), toFifo_.c_str()), 0);
        missing_ = TempPath("missing");
        socket_ = TempPath("socket");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener_, 0);
        // bind creates the socket's entry in the file system; no listen is needed for that.
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        // Still -1 when an ASSERT in SetUp returned before the socket was made, as TearDown runs
        // even then.
        if (listener_ >= 0) close(listener_);
        for (const std::string* p : {&regular_, &fifo_, &toRegular_, &toFifo_, &missing_, &socket_})
            std::remove(p->c_str());
    }
    std::string regular_, fifo_, toRegular_, toFifo_, missing_, socket_;
    int listener_ = -1;
};

TEST_F(FileSeam, OnlyRegularFilesAreOpenedAndTheRestNamed) {
    using Open = FILE* (*)(const char*, int*);
    // error holds an errno value or an ORX_FILE_ code, and text may be just a part of the message.
    // The append form refuses a link as a link whatever it points to, while the read form judges
    // the target.
    const struct {
        const char* name;
        Open open;
        std::string path;
        int error;  // 0: opened
        const char* text;
    } cases[] = {
        {"read a regular file", OrxFileOpenRead, regular_, 0, nullptr},
        {"read through a link", OrxFileOpenRead, toRegular_, 0, nullptr},
        {"read a missing file", OrxFileOpenRead, missing_, ENOENT, "it does not exist"},
        {"read a directory", OrxFileOpenRead, ::testing::TempDir(), EISDIR, "it is a directory"},
        {"read a FIFO", OrxFileOpenRead, fifo_, ORX_FILE_IS_FIFO, "it is a FIFO"},
        {"read a link to a FIFO", OrxFileOpenRead, toFifo_, ORX_FILE_IS_FIFO, "it is a FIFO"},
        {"read a device", OrxFileOpenRead, "/dev/zero", ORX_FILE_IS_DEVICE, "it is a device"},
        {"read a socket", OrxFileOpenRead, socket_, ORX_FILE_IS_SOCKET, "it is a socket"},
        {"read no name", OrxFileOpenRead, "", ENOENT, "it does not exist"},
        {"append to a regular file", OrxFileOpenAppend, regular_, 0, nullptr},
        {"append to a directory", OrxFileOpenAppend, ::testing::TempDir(), EISDIR,
         "it is a directory"},
        {"append to a FIFO without a reader", OrxFileOpenAppend, fifo_, ORX_FILE_IS_FIFO,
         "it is a FIFO"},
        {"append through a link", OrxFileOpenAppend, toRegular_, ORX_FILE_IS_SYMLINK,
         "it is a symbolic link, which is not followed"},
        {"append through a link to a FIFO", OrxFileOpenAppend, toFifo_, ORX_FILE_IS_SYMLINK,
         "symbolic link"},
        {"append to a device", OrxFileOpenAppend, "/dev/null", ORX_FILE_IS_DEVICE,
         "it is a device"},
        {"append to a socket", OrxFileOpenAppend, socket_, ORX_FILE_IS_SOCKET, "it is a socket"},
        {"append in a missing folder", OrxFileOpenAppend, missing_ + "/trace", ENOENT,
         "it does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -100 matches no expected value, so the check also proves that a successful open writes 0
        // to the variable.
        int error = -100;
        FILE* file = c.open(c.path.c_str(), &error);
        EXPECT_EQ(file != nullptr, c.error == 0);
        EXPECT_EQ(error, c.error);
        if (file != nullptr) std::fclose(file);
        if (c.text != nullptr) {
            EXPECT_NE(std::string(OrxFileErrorText(error)).find(c.text), std::string::npos)
                << OrxFileErrorText(error);
        }
    }
}

// A FIFO with a reader is refused as well, and its reader sees nothing.
TEST_F(FileSeam, AFifoWithAReaderIsRefused) {
    int error = 0;
    FILE* reader = OrxFileOpenRead(fifo_.c_str(), &error);  // refused, but a writer may be next
    EXPECT_EQ(reader, nullptr);
    // O_NONBLOCK lets this open return at once without a writer. With a reader in place a
    // non-blocking open for writing would succeed, so the refusal below has to come from the file
    // type and not from a missing reader.
    const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OrxFileOpenAppend(fifo_.c_str(), &error), nullptr);
    EXPECT_EQ(error, ORX_FILE_IS_FIFO);
    char byte = 0;
    // 0 means that no writer has the FIFO open, -1 that there is nothing to read yet; either way
    // no byte arrived.
    EXPECT_LE(read(fd, &byte, 1), 0);
    close(fd);
}

TEST_F(FileSeam, TheAppendFormKeepsItsFileToItsOwner) {
    int error = 0;
    FILE* file = OrxFileOpenAppend(missing_.c_str(), &error);  // created
    ASSERT_NE(file, nullptr) << OrxFileErrorText(error);
    std::fclose(file);
    struct stat st {};
    ASSERT_EQ(stat(missing_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Starting from 0644 shows that the append form also changes the mode of a file that already
    // exists.
    ASSERT_EQ(chmod(regular_.c_str(), 0644), 0);
    file = OrxFileOpenAppend(regular_.c_str(), &error);  // narrowed
    ASSERT_NE(file, nullptr) << OrxFileErrorText(error);
    std::fclose(file);
    ASSERT_EQ(stat(regular_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The read form changes nothing.
    ASSERT_EQ(chmod(regular_.c_str(), 0644), 0);
    file = OrxFileOpenRead(regular_.c_str(), &error);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ASSERT_EQ(stat(regular_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
