// The class registry's values files: the input is the file "@" of a few keys
// of a private registry, read through RegQueryValueExA (size query, then
// storage of exactly the size given), written back by RegSetValueExA and
// RegDeleteValueA (which read, change and rewrite the whole file), and read
// as a ProgID's class id (CLSIDFromProgID, through CurVer too) and a class's
// ProgID (ProgIDFromCLSID). Checks: a value's data is as long as its size
// says and a text ends with its NUL; rewriting the file keeps every value
// as it was read. The input's first 64 bytes are also tried as a ProgID and
// as a class id text.
#include <objbase.h>
#include <oleauto.h>
#include <winreg.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgId = "Fuzz.Prog.1";
constexpr const char* kProgIdFile = "Fuzz.Prog.1/CLSID/@";
constexpr const char* kCurVerFile = "Fuzz.Prog.1/CurVer/@";
constexpr const char* kClass = "{0F0E0D0C-0B0A-0908-0706-050403020100}";
constexpr const char* kClassFile = "CLSID/{0F0E0D0C-0B0A-0908-0706-050403020100}/ProgID/@";
constexpr const char* kValuesKey = "Fuzz";
constexpr const char* kValuesFile = "Fuzz/@";
// The default value, a name a registration writes and a short one.
constexpr std::array<const char*, 3> kNames{nullptr, "ThreadingModel", "a"};

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "registry: %s\n", what);
    std::abort();
}

std::string root;

// Rewrites the file in place (hard links keep seeing it).
void WriteFile(const char* file, const std::uint8_t* data, std::size_t size) {
    const std::string path = root + "/" + file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Broken("cannot write a values file");
    if (size != 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) Broken("short write");
    ::close(fd);
}

void RemoveRoot() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

void SetUp() {
    static const bool done = [] {
        const char* shm = "/dev/shm";
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = fs::is_directory(shm) ? shm : (tmp != nullptr ? tmp : "/tmp");
        root = base + "/orx-fuzz-registry-" + std::to_string(::getpid());
        RemoveRoot();
        for (const char* file : {kProgIdFile, kCurVerFile, kClassFile, kValuesFile})
            fs::create_directories(fs::path(root) / fs::path(file).parent_path());
        // The three keys that are only read share one file (one write an input).
        WriteFile(kProgIdFile, nullptr, 0);
        for (const char* file : {kCurVerFile, kClassFile})
            fs::create_hard_link(root + "/" + kProgIdFile, root + "/" + file);
        ::setenv("ORX_COM_REGISTRY", root.c_str(), 1);
        std::atexit(RemoveRoot);
        return true;
    }();
    (void)done;
}

struct Read {
    LSTATUS rc;
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const Read&) const = default;
};

// A value as a careful caller reads it: the size first, then storage of
// exactly that size.
Read Query(HKEY key, const char* name) {
    Read r{};
    DWORD size = 0;
    r.rc = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
    if (r.rc != ERROR_SUCCESS) return r;
    auto storage = std::make_unique<BYTE[]>(size);
    DWORD room = size;
    r.rc = RegQueryValueExA(key, name, nullptr, &r.type, storage.get(), &room);
    if (r.rc != ERROR_SUCCESS) return r;
    if (room != size) Broken("the size changed between two reads");
    if (r.type == REG_SZ && (size == 0 || storage[size - 1] != 0)) Broken("text without its NUL");
    if (r.type == REG_DWORD && size != sizeof(DWORD)) Broken("a DWORD of another size");
    r.data.assign(storage.get(), storage.get() + size);
    return r;
}

std::array<Read, kNames.size()> QueryAll(HKEY key) {
    std::array<Read, kNames.size()> out{};
    for (std::size_t i = 0; i < kNames.size(); ++i) out[i] = Query(key, kNames[i]);
    return out;
}

bool Parsed(const std::array<Read, kNames.size()>& reads) {
    for (const Read& r : reads)
        if (r.rc == ERROR_REGISTRY_CORRUPT || r.rc == ERROR_CANTREAD) return false;
    return true;
}

std::vector<OLECHAR> Wide(const std::uint8_t* text, std::size_t n) {
    std::vector<OLECHAR> out(text, text + n);
    out.push_back(0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUp();
    WriteFile(kProgIdFile, data, size);
    WriteFile(kValuesFile, data, size);

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kValuesKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        Broken("cannot open the key");
    const auto before = QueryAll(key);
    const DWORD added = 0x12345678;
    const LSTATUS set = RegSetValueExA(key, "Added.By.Fuzz", 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&added), sizeof added);
    if (Parsed(before)) {
        if (set != ERROR_SUCCESS) Broken("a file that reads cannot take a value");
        if (QueryAll(key) != before) Broken("rewriting the file changed a value");
        if (RegDeleteValueA(key, "Added.By.Fuzz") != ERROR_SUCCESS) Broken("cannot delete");
        if (QueryAll(key) != before) Broken("rewriting the file changed a value");
    }
    RegCloseKey(key);

    CLSID clsid{};
    const auto progId = Wide(reinterpret_cast<const std::uint8_t*>(kProgId), std::strlen(kProgId));
    (void)CLSIDFromProgID(progId.data(), &clsid);
    // The same bytes as a host's ProgID and class id texts.
    const auto hostile = Wide(data, size < 64 ? size : 64);
    (void)CLSIDFromProgID(hostile.data(), &clsid);
    (void)CLSIDFromString(hostile.data(), &clsid);
    const auto classText = Wide(reinterpret_cast<const std::uint8_t*>(kClass), std::strlen(kClass));
    CLSID cls{};
    if (CLSIDFromString(classText.data(), &cls) != S_OK) Broken("class id text");
    LPOLESTR name = nullptr;
    if (ProgIDFromCLSID(cls, &name) == S_OK) CoTaskMemFree(name);
    return 0;
}
