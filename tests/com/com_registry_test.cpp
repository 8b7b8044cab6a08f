// The class registry: keys as directories, values files, refused names.

#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "com_test_support.h"

namespace fs = std::filesystem;

namespace {

// Drives the registry calls and OrxComRegistryDir against a private directory, which TempRegistry
// creates and names in ORX_COM_REGISTRY. Tests write keys through the API, read them back with
// QueryText, and in places look at the disk with ReadFile, where a key is a directory and its
// values share one file named "@". TempRegistry has to exist before the first registry call and
// outlive the last, because its destructor removes the directory and restores the variable.
// Further tests plant damaged files by hand, change the environment, or run a writer thread beside
// a reader.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads a REG_SZ value of an open key.
std::string QueryText(HKEY key, const char* name, LSTATUS* rc = nullptr) {
    // A value must fit in 512 bytes with its terminator, or the read fails and an empty text comes
    // back. The 3000-character values of the atomic test therefore need a buffer of their own.
    char buf[512] = {};
    DWORD size = sizeof buf;
    DWORD type = REG_NONE;
    const LSTATUS r =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    // Passed out before the early return, since an empty result alone does not tell a missing
    // value from an empty text.
    if (rc != nullptr) *rc = r;
    if (r != ERROR_SUCCESS) return {};
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The reported size counts the terminator: "Apartment" must give 10, even though it is stored
    // below with a length of 9.
    EXPECT_EQ(size, std::strlen(buf) + 1);
    return buf;
}

TEST(Registry, KeysAreDirectoriesAndValuesOneFilePerKey) {
    TempRegistry registry;
    // The GUID is in lower case here, while the directory is looked for in upper case, so both
    // spellings must lead to the same key.
    const char* sub = "CLSID\\{6bdfa6d3-bec4-11d1-bb16-0000e206c757}\\InprocServer32";
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, sub, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const std::string path = "/opt/orx/lib/ORX.so";
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "ThreadingModel", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("Apartment"), 9),
              ERROR_SUCCESS);  // without its terminator
    const DWORD flags = 10;
    ASSERT_EQ(RegSetValueExA(key, "Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    const fs::path file = fs::path(registry.dir()) / "CLSID" /
                          "{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}" / "InprocServer32" / "@";
    // Compared byte for byte: the default value is written as a bare @, other names are quoted,
    // values stand in the order they were set, and the number 10 becomes eight hex digits,
    // 0000000a.
    EXPECT_EQ(
        ReadFile(file),
        "@=\"/opt/orx/lib/ORX.so\"\n\"ThreadingModel\"=\"Apartment\"\n\"Flags\"=dword:0000000a\n");

    // Opened again by the upper-case name.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                            "CLSID\\{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}\\InprocServer32", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(key, ""), path);
    EXPECT_EQ(QueryText(key, "ThreadingModel"), "Apartment");
    DWORD number = 0, size = 4, type = 0;
    ASSERT_EQ(
        RegQueryValueExA(key, "Flags", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(number, 10u);

    // Sizes: asked for, and a buffer one byte short.
    size = 0;
    // With no data buffer the call succeeds and reports the size needed, here 19 characters plus
    // the terminator, 20.
    ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, path.size() + 1);
    char small[20];
    // The filler shows whether a refused read has written anything. The array could hold all 20
    // bytes, so the refusal must come from the size passed in, 19, which is then replaced by the
    // 20 needed.
    std::memset(small, '#', sizeof small);
    size = static_cast<DWORD>(path.size());
    EXPECT_EQ(
        RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, path.size() + 1);
    EXPECT_EQ(small[0], '#');

    ASSERT_EQ(RegDeleteValueA(key, "ThreadingModel"), ERROR_SUCCESS);
    LSTATUS rc = ERROR_SUCCESS;
    QueryText(key, "ThreadingModel", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Creating a key that exists opens it and still succeeds; the disposition is what tells the
    // two cases apart.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, sub, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
}

TEST(Registry, DeleteKeyAndTree) {
    TempRegistry registry;
    // The deeper key is written first, so its parent has to be created on the way; the next call
    // gives that parent a value of its own.
    ASSERT_EQ(SetDefault("Prog.Id.1\\CLSID", "{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDefault("Prog.Id.1", "A program"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Prog.Id.1"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Prog.Id.1\\CLSID"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Prog.Id.1\\CLSID"), ERROR_FILE_NOT_FOUND);
    // The child is put back so that the tree deletion meets the same situation in which
    // RegDeleteKeyA was refused.
    ASSERT_EQ(SetDefault("Prog.Id.1\\CLSID", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Prog.Id.1"), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Prog.Id.1", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Prog.Id.1"), ERROR_FILE_NOT_FOUND);

    // Without a subkey name the key stays and loses its contents.
    ASSERT_EQ(SetDefault("Keep\\Child", "c"), ERROR_SUCCESS);
    ASSERT_EQ(SetDefault("Keep", "k"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Keep", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(key, nullptr), ERROR_SUCCESS);
    LSTATUS rc = ERROR_SUCCESS;
    // The handle must still work after its key was emptied: the answer is a missing value, not an
    // invalid handle.
    QueryText(key, nullptr, &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_TRUE(fs::is_directory(fs::path(registry.dir()) / "Keep"));
    EXPECT_FALSE(fs::exists(fs::path(registry.dir()) / "Keep" / "Child"));
}

TEST(Registry, TextsSurviveTheFileFormat) {
    TempRegistry registry;
    // Holds the characters the file format itself uses, plus a line break, control bytes and a
    // two-byte UTF-8 character. The spaces after \x01 and \xa9 matter: the letters that follow are
    // hex digits and would otherwise join the escape.
    const std::string text =
        "quote \" backslash \\ newline \n tab \t ctrl \x01 del \x7f utf8 \xc3\xa9 end=\"x\"";
    const std::string name = "name with \"quotes\" = and \\";
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "Texts", name.c_str(), REG_SZ, text.c_str(),
                              static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDefault("Texts", ""), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Texts", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryText(key, name.c_str()), text);
    EXPECT_EQ(QueryText(key, nullptr), "");
    RegCloseKey(key);
    const std::string file = ReadFile(fs::path(registry.dir()) / "Texts" / "@");
    // The newline inside the text has to be stored escaped, as a raw one would make the count 3.
    // The empty default value takes a line too.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);  // one line per value
}

TEST(Registry, RefusedKeyNamesReachNoFile) {
    TempRegistry registry;
    // One character past the limit; a name of 255 is among the accepted ones below.
    const std::string longName(256, 'a');
    std::string deep = "a";
    // Gives 33 components, one too many. Cutting the first two characters off later leaves 32,
    // which is accepted.
    for (int i = 0; i < 32; ++i) deep += "\\a";
    // Covers parent steps, slashes, empty components (a leading, trailing or doubled backslash), a
    // space, incomplete braced GUIDs, a non-ASCII byte and both length limits. Two dots are
    // refused even inside a name, as in "a..b".
    const std::string refused[] = {
        "..",
        "../x",
        "x\\..\\..\\y",
        ".",
        "a..b",
        "a/b",
        "/etc",
        "a\\",
        "\\a",
        "a\\\\b",
        "a b",
        "{}",
        "{not-a-guid}",
        "CLSID\\{6BDFA6D3-BEC4-11D1-BB16}",
        "CLSID\\6BDFA6D3-BEC4-11D1-BB16-0000E206C757}",
        "caf\xc3\xa9",
        longName,
        deep,
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_INVALID_NAME);
        // A well-formed key that is missing gives ERROR_FILE_NOT_FOUND, so this code shows that
        // the name itself was refused.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key),
                  ERROR_INVALID_NAME);
        EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, name.c_str()), ERROR_INVALID_NAME);
    }
    // Has to run before the accepted names are created, because the directory is expected to be
    // empty here.
    for (const auto& entry : fs::recursive_directory_iterator(registry.dir()))
        ADD_FAILURE() << "unexpected " << entry.path();
    const std::string accepted[] = {"ORX.OrxCtrl.1", ".ocx", "a_b-c", std::string(255, 'z'),
                                    deep.substr(2)};
    for (const std::string& name : accepted) {
        SCOPED_TRACE(name);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

TEST(Registry, HandlesAndArgumentsAreChecked) {
    TempRegistry registry;
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // Three bytes are the wrong size for a REG_DWORD, while as REG_BINARY it is the type that is
    // refused.
    const BYTE three[3] = {1, 2, 3};
    EXPECT_EQ(RegSetValueExA(key, "d", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "b", 0, REG_BINARY, three, 3), ERROR_UNSUPPORTED_TYPE);
    // The buffer is the handle variable itself, so the call must fail without writing, or the
    // RegCloseKey below would get a damaged handle.
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&key), nullptr),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The variable keeps its old value after the close, so a closed handle has to be recognised as
    // such.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_INVALID_HANDLE);
    int notAKey = 0;
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(&notAKey), "K", 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE);
}

TEST(Registry, CorruptValuesFileIsReportedNotTrusted) {
    TempRegistry registry;
    ASSERT_EQ(SetDefault("Broken", "fine"), ERROR_SUCCESS);
    const fs::path file = fs::path(registry.dir()) / "Broken" / "@";
    // In turn: a missing closing quote, a line that is no assignment, a number with two digits
    // instead of eight, an empty quoted name, and an unknown escape.
    for (const char* content : {"@=\"unterminated\n", "garbage\n", "@=dword:12\n",
                                "\"\"=\"empty name\"\n", "@=\"bad escape \\q\"\n"}) {
        SCOPED_TRACE(content);
        // The temporary stream is destroyed at the end of the statement, so the content is on disk
        // before the key is opened.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        HKEY key = nullptr;
        // Opening succeeds in spite of the damage; the error comes once a value is read or set.
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Broken", 0, KEY_READ, &key), ERROR_SUCCESS);
        LSTATUS rc = ERROR_SUCCESS;
        QueryText(key, nullptr, &rc);
        EXPECT_EQ(rc, ERROR_REGISTRY_CORRUPT);
        // A change does not silently drop what it cannot read.
        EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2),
                  ERROR_REGISTRY_CORRUPT);
        RegCloseKey(key);
    }
}

TEST(Registry, DirectoryComesFromTheEnvironment) {
    TempRegistry registry;
    char dir[4096];
    // The result is the length without the terminator, so a buffer of exactly that length is one
    // byte too small.
    ASSERT_EQ(OrxComRegistryDir(dir, sizeof dir), static_cast<int>(registry.dir().size()));
    EXPECT_EQ(registry.dir(), dir);
    EXPECT_EQ(OrxComRegistryDir(dir, registry.dir().size()), -1);  // no room for the terminator

    ::setenv("ORX_COM_REGISTRY", "relative/dir", 1);
    // A relative path is refused, and a registry call made in that state fails with
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(OrxComRegistryDir(dir, sizeof dir), -1);
    EXPECT_EQ(SetDefault("K", "v"), ERROR_PATH_NOT_FOUND);

    const std::string home = registry.dir() + "/home";
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because later setenv and unsetenv calls may invalidate the pointer that
    // getenv returned.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedData = oldData != nullptr ? oldData : "";
    ::unsetenv("ORX_COM_REGISTRY");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
    // With both other variables unset, the path is built from HOME; once XDG_DATA_HOME is set, it
    // takes precedence.
    ASSERT_GT(OrxComRegistryDir(dir, sizeof dir), 0);
    EXPECT_EQ(std::string(dir), home + "/.local/share/orx/com-registry");
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ASSERT_GT(OrxComRegistryDir(dir, sizeof dir), 0);
    EXPECT_EQ(std::string(dir), home + "/data/orx/com-registry");
    ::setenv("HOME", savedHome.c_str(), 1);
    // A variable that was unset must be unset again, not left empty. ORX_COM_REGISTRY is put back
    // by the destructor of TempRegistry.
    if (oldData != nullptr)
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// A reader running beside a writer sees either value whole, never a part or
// nothing; no temporary file is left behind.
TEST(Registry, WritesAreAtomicForReaders) {
    TempRegistry registry;
    // Both texts have the same length and no character in common, so a mixture of the two equals
    // neither.
    const std::string a(3000, 'a'), b(3000, 'b');
    // Written before the thread starts, so the reader finds a value on its very first pass.
    ASSERT_EQ(SetDefault("Atomic", a), ERROR_SUCCESS);
    std::atomic<bool> done{false};
    // Even passes write b, so the first write already changes the value. EXPECT does not leave the
    // loop on failure, so done is still set and the reader can stop.
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(SetDefault("Atomic", i % 2 == 0 ? b : a), ERROR_SUCCESS);
        done = true;
    });
    int reads = 0;
    // Guarantees one read even if the writer finishes before the loop begins.
    while (!done || reads == 0) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Atomic", 0, KEY_READ, &key), ERROR_SUCCESS);
        std::string value(4000, '\0');
        DWORD size = static_cast<DWORD>(value.size());
        ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(value.data()), &size),
                  ERROR_SUCCESS);
        // Drops the terminator from the count: 3001 becomes 3000.
        value.resize(size - 1);
        EXPECT_TRUE(value == a || value == b) << "size " << value.size();
        RegCloseKey(key);
        ++reads;
    }
    // The directory is listed after the join, when no write can be under way.
    writer.join();
    for (const auto& entry : fs::directory_iterator(fs::path(registry.dir()) / "Atomic"))
        EXPECT_EQ(entry.path().filename(), "@");
}

}  // namespace
