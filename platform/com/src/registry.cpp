// The class registry: a directory of keys with a values file in each.
//
// Sections
//   1. registry directory and key names
//   2. key handles
//   3. values file: text format, reading, atomic writing, lock
//   4. registry functions

#include <winreg.h>
#include <orxcom.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "com_internal.h"

namespace fs = std::filesystem;

namespace {

// 1. registry directory and key names ------------------------------------------
constexpr std::size_t kMaxSegment = 255;       // characters of one key name
constexpr std::size_t kMaxDepth = 32;          // segments below the root
constexpr std::size_t kMaxValueName = 16383;   // characters of a value name
constexpr std::size_t kMaxValueBytes = 65536;  // data of one value
constexpr off_t kMaxValuesFile = 1 << 20;      // a larger values file is refused
// IsPlainKeyName allows no @, so the values file, the lock file and the temporary files, whose
// names all begin with it, cannot collide with a subkey directory.
constexpr const char* kValuesFile = "@";
constexpr const char* kLockFile = "@lock";

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The registry directory; false when none can be named.
bool RootDir(std::string& out) {
    const char* env = std::getenv("ORX_COM_REGISTRY");
    // An override that is set but relative fails outright; a relative XDG_DATA_HOME or HOME is
    // passed over and the next source is tried.
    if (env != nullptr && env[0] != '\0') {
        if (!IsAbsolute(env))
            return false;  // a relative directory would follow the working directory
        out = env;
        return true;
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(data)) {
        out = std::string(data) + "/orx/com-registry";
        return true;
    }
    const char* home = std::getenv("HOME");
    std::string homeDir;
    if (IsAbsolute(home)) {
        homeDir = home;
    } else {
        // The strings of entry point into buf, so homeDir is copied while buf is alive.
        passwd entry{};
        passwd* found = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &entry, buf, sizeof buf, &found) != 0 || found == nullptr ||
            !IsAbsolute(found->pw_dir))
            return false;
        homeDir = found->pw_dir;
    }
    out = homeDir + "/.local/share/orx/com-registry";
    return true;
}

// Checks one key name and gives the form stored on disk (GUIDs upper-case).
bool NormalizeSegment(std::string_view segment, std::string& out) {
    // A leading brace commits the segment to being a GUID. Rewriting it from the parsed value
    // makes upper-case and lower-case spellings of a GUID reach one directory.
    if (!segment.empty() && segment.front() == '{') {
        GUID g{};
        if (!OrxParseGuid(segment, g, true)) return false;
        char text[CHARS_IN_GUID];
        OrxGuidToTextA(g, text, sizeof text);
        out = text;
        return true;
    }
    if (!orxcom::IsPlainKeyName(segment)) return false;
    out = segment;
    return true;
}

// Backslash-separated subkey path to a relative directory path ("" for none).
LSTATUS NormalizeSubKey(const char* subKey, std::string& out) {
    out.clear();
    if (subKey == nullptr || subKey[0] == '\0') return ERROR_SUCCESS;
    std::string_view rest(subKey);
    std::size_t depth = 0;
    std::string segment;
    while (true) {
        const std::size_t cut = rest.find('\\');
        // Empty segments are refused by NormalizeSegment, which rules out doubled, leading and
        // trailing backslashes; a path of 33 segments fails on depth.
        if (!NormalizeSegment(rest.substr(0, cut), segment) || ++depth > kMaxDepth)
            return ERROR_INVALID_NAME;
        if (!out.empty()) out += '/';
        out += segment;
        if (cut == std::string_view::npos) return ERROR_SUCCESS;
        rest.remove_prefix(cut + 1);
    }
}

std::string Join(const std::string& a, const std::string& b) {
    // Skipping the slash for an empty side keeps relative paths free of a leading slash, so the
    // root stays the empty string.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + '/' + b;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 2. key handles ---------------------------------------------------------------
struct RegKey {
    // The handle stores a path and no open descriptor, so it stays valid after its key is deleted;
    // calls that read or change values through it then report ERROR_KEY_DELETED.
    std::string path;  // relative to the registry directory, '/'-separated
};

// Guards gHandles and the life of the objects in it.
std::mutex gHandlesLock;
std::unordered_set<RegKey*> gHandles;  // open handles

bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT;
}

// Relative path of an open key; false for an unknown handle.
bool KeyPath(HKEY key, std::string& out) {
    if (IsRoot(key)) {
        out.clear();
        return true;
    }
    // The pointer is looked up before it is dereferenced, so a closed or foreign handle is
    // reported and not read. The path is copied under the lock because RegCloseKey may delete the
    // object right after.
    std::lock_guard guard(gHandlesLock);
    auto* k = reinterpret_cast<RegKey*>(key);
    if (gHandles.count(k) == 0) return false;
    out = k->path;
    return true;
}

HKEY NewHandle(std::string path) {
    auto* k = new RegKey{std::move(path)};
    std::lock_guard guard(gHandlesLock);
    gHandles.insert(k);
    return reinterpret_cast<HKEY>(k);
}

// Resolves hKey + subKey to the absolute directory and the relative path.
LSTATUS Resolve(HKEY key, const char* subKey, std::string& dir, std::string& rel) {
    // Only builds the names: an open key CLSID and the subkey X give rel CLSID/X. Whether the
    // directory exists is for the caller to check.
    std::string base, sub, root;
    if (!KeyPath(key, base)) return ERROR_INVALID_HANDLE;
    if (const LSTATUS rc = NormalizeSubKey(subKey, sub); rc != ERROR_SUCCESS) return rc;
    if (!RootDir(root)) return ERROR_PATH_NOT_FOUND;
    rel = Join(base, sub);
    dir = rel.empty() ? root : root + '/' + rel;
    return ERROR_SUCCESS;
}

// 3. values file ---------------------------------------------------------------
struct Value {
    std::string name;  // "" for the default value
    DWORD type;        // REG_SZ or REG_DWORD
    std::string text;  // REG_SZ
    DWORD number;      // REG_DWORD
};

void PutQuoted(std::string& out, std::string_view text) {
    // Escaping newlines keeps each value on one line, which ReadValues relies on when it splits
    // the file. Bytes from 0x80 up pass through unchanged.
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char esc[5];
                    std::snprintf(esc, sizeof esc, "\\x%02X", u);
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string Serialize(const std::vector<Value>& values) {
    std::string out;
    for (const Value& v : values) {
        // The bare @ marks the default value. A value actually named @ is written in quotes, so
        // the two stay distinct.
        if (v.name.empty())
            out += '@';
        else
            PutQuoted(out, v.name);
        out += '=';
        if (v.type == REG_DWORD) {
            char num[16];
            // 31 is written as dword:0000001f, with the eight digits that ParseLine insists on.
            std::snprintf(num, sizeof num, "dword:%08x", static_cast<unsigned>(v.number));
            out += num;
        } else {
            PutQuoted(out, v.text);
        }
        out += '\n';
    }
    return out;
}

// Reads a quoted string at line[pos]; advances pos past the closing quote.
bool GetQuoted(std::string_view line, std::size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        switch (line[pos]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Two digits must follow the x, so an escape cut short by the end of the line is
                // refused. pos then moves to the second digit and the loop steps past it.
                if (pos + 2 >= line.size()) return false;
                const int hi = orx_guid_detail::HexValue(line[pos + 1]);
                const int lo = orx_guid_detail::HexValue(line[pos + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default:
                return false;
        }
    }
    return false;  // no closing quote
}

bool ParseLine(std::string_view line, Value& v) {
    std::size_t pos = 0;
    if (!line.empty() && line[0] == '@') {
        v.name.clear();
        pos = 1;
    } else if (!GetQuoted(line, pos, v.name) || v.name.empty()) {
        // An empty quoted name is refused because only @ stands for the default value.
        return false;
    }
    if (pos >= line.size() || line[pos++] != '=') return false;
    const std::string_view data = line.substr(pos);
    constexpr std::string_view kDword = "dword:";
    // String data starts with a quote, so a text that reads dword: cannot be taken for a number.
    if (data.substr(0, kDword.size()) == kDword) {
        const std::string_view digits = data.substr(kDword.size());
        if (digits.size() != 8) return false;
        const long long n = orx_guid_detail::HexField(digits, 0, 8);
        if (n < 0) return false;
        v.type = REG_DWORD;
        v.number = static_cast<DWORD>(n);
        v.text.clear();
        return true;
    }
    v.type = REG_SZ;
    v.number = 0;
    // Nothing may follow the closing quote, or the line counts as corrupt.
    return GetQuoted(line, pos, v.text) && pos == line.size();
}

// Reads the values of the key directory `dir`. No values file: no values.
LSTATUS ReadValues(const std::string& dir, std::vector<Value>& values) {
    values.clear();
    const std::string path = dir + '/' + kValuesFile;
    // Not blocking: a FIFO put in the registry's place never holds the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // A missing file is normal for a key without values. A missing directory gives ENOENT as well,
    // which is why callers test IsDirectory first.
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_CANTREAD;
    struct stat st {};
    std::string text;
    LSTATUS rc = ERROR_SUCCESS;
    // Checked on the open descriptor, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        rc = ERROR_CANTREAD;
    } else if (st.st_size > kMaxValuesFile) {
        rc = ERROR_REGISTRY_CORRUPT;
    } else {
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<std::size_t>(n));
            // The file can grow after fstat, so the limit is enforced on the bytes read as well.
            if (text.size() > static_cast<std::size_t>(kMaxValuesFile)) {
                rc = ERROR_REGISTRY_CORRUPT;
                break;
            }
        }
        if (n < 0) rc = ERROR_CANTREAD;
    }
    ::close(fd);
    if (rc != ERROR_SUCCESS) return rc;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t cut = rest.find('\n');
        const std::string_view line = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        // Lines starting with a semicolon are comments. They are not kept in values, so the next
        // write drops them.
        if (line.empty() || line[0] == ';') continue;
        Value v{};
        // One bad line fails the whole read. The writers stop on that error before rewriting, so
        // the damaged file is left as it is.
        if (!ParseLine(line, v)) return ERROR_REGISTRY_CORRUPT;
        values.push_back(std::move(v));
    }
    return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the values file of `dir`: a temporary file, then a rename, so a
// reader sees the old file or the new one, never a part.
LSTATUS WriteValues(const std::string& dir, const std::vector<Value>& values) {
    const std::string target = dir + '/' + kValuesFile;
    // A key without values has no values file, and one already absent is no failure.
    if (values.empty()) {
        if (::unlink(target.c_str()) != 0 && errno != ENOENT) return ERROR_CANTWRITE;
        return ERROR_SUCCESS;
    }
    // The temporary file lies in the key's own directory, so the rename stays within one file
    // system and replaces the target in one step. mkstemp fills in the X characters in place.
    std::string temp = dir + "/@.tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return ERROR_CANTWRITE;
    // Data is flushed before the rename, so a crash does not leave the new name on unwritten
    // content.
    const bool ok = WriteAll(fd, Serialize(values)) && ::fsync(fd) == 0;
    // close comes first in the condition so the descriptor is released on every path; a failure
    // removes the temporary file and leaves the old values.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// Exclusive lock on the registry for one change (all processes).
struct WriteLock {
    // -1 means no file is open. Copying is deleted because two owners would close the same
    // descriptor.
    int fd = -1;
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    WriteLock() = default;
    ~WriteLock() {
        if (fd >= 0) ::close(fd);  // releases the lock
    }
};

// Creates the registry directory when needed and takes the lock.
LSTATUS Lock(WriteLock& lock) {
    std::string root;
    if (!RootDir(root)) return ERROR_PATH_NOT_FOUND;
    std::error_code ec;
    // Any call that takes the lock creates the registry directory; opening and querying keys do
    // not.
    fs::create_directories(root, ec);
    if (ec || !IsDirectory(root)) return ERROR_CANTWRITE;
    // Each call opens the file anew, and flock locks belong to the open file, so this also shuts
    // out other threads of the process. Taking a second lock while one is held would therefore
    // block forever.
    lock.fd =
        ::open((root + '/' + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock.fd < 0) return ERROR_CANTWRITE;
    // Waits until the holder is done; a signal only restarts the wait. On failure the destructor
    // of lock closes the descriptor.
    while (::flock(lock.fd, LOCK_EX) != 0)
        if (errno != EINTR) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

// Creates the key directories of `rel` below the root, one by one.
LSTATUS CreateKeyDirs(const std::string& rel, bool& created) {
    std::string root;
    if (!RootDir(root)) return ERROR_PATH_NOT_FOUND;
    // Needs the lock held and the root in place. An empty rel makes nothing.
    created = false;
    std::string path = root;
    std::string_view rest(rel);
    while (!rest.empty()) {
        const std::size_t cut = rest.find('/');
        path += '/';
        path += rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        if (::mkdir(path.c_str(), 0777) == 0) {
            // Once one directory is new, those below it are too, so created tells whether the
            // final key was new.
            created = true;
        } else if (errno != EEXIST || !IsDirectory(path)) {
            return ERROR_CANTWRITE;
        }
    }
    return ERROR_SUCCESS;
}

LSTATUS SetValue(const std::string& dir, std::string_view name, DWORD type, const BYTE* data,
                 DWORD size) {
    if (name.size() > kMaxValueName || size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    if (size != 0 && data == nullptr) return ERROR_INVALID_PARAMETER;
    Value v{std::string(name), type, {}, 0};
    if (type == REG_SZ) {
        const auto* text = reinterpret_cast<const char*>(data);
        // Text ends at the first zero or at size, whichever comes first: the 4 bytes of abc with
        // its zero store three characters, and unterminated data is accepted.
        v.text.assign(text, size == 0 ? 0 : ::strnlen(text, size));
    } else if (type == REG_DWORD) {
        if (size != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
        std::memcpy(&v.number, data, sizeof(DWORD));
    } else {
        return ERROR_UNSUPPORTED_TYPE;
    }
    WriteLock lock;
    // The lock spans the read and the write; otherwise two writers could each read the old list
    // and the later one would lose the other's change.
    if (const LSTATUS rc = Lock(lock); rc != ERROR_SUCCESS) return rc;
    // Tested under the lock, since the key may have been deleted while waiting.
    if (!IsDirectory(dir)) return ERROR_KEY_DELETED;
    std::vector<Value> values;
    if (const LSTATUS rc = ReadValues(dir, values); rc != ERROR_SUCCESS) return rc;
    // A replaced value keeps its place in the file; a new one goes last.
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const Value& x) { return x.name == v.name; });
    if (it != values.end())
        *it = std::move(v);
    else
        values.push_back(std::move(v));
    return WriteValues(dir, values);
}

// Runs `body` and turns an allocation failure into ERROR_OUTOFMEMORY, so no
// exception leaves the layer.
template <typename Body>
LSTATUS Guarded(Body body) {
    // Unwinding destroys the locals of body first, so a held WriteLock is released before the
    // error is returned.
    try {
        return body();
    } catch (...) {
        return ERROR_OUTOFMEMORY;
    }
}

}  // namespace

namespace orxcom {

bool IsPlainKeyName(std::string_view name) {
    // With slashes outside the allowed set and a lone dot or any double dot refused, a name cannot
    // lead out of its parent directory.
    if (name.empty() || name.size() > kMaxSegment || name == "." ||
        name.find("..") != std::string_view::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

LSTATUS ReadDefaultValue(const std::string& keyPath, std::string& out) {
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(HKEY_CLASSES_ROOT, keyPath.c_str(), dir, rel);
            rc != ERROR_SUCCESS)
            return rc;
        if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
        std::vector<Value> values;
        if (const LSTATUS rc = ReadValues(dir, values); rc != ERROR_SUCCESS) return rc;
        for (const Value& v : values) {
            // A default value of type REG_DWORD is passed over and reads as not found.
            if (v.name.empty() && v.type == REG_SZ) {
                out = v.text;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

}  // namespace orxcom

// 4. registry functions ----------------------------------------------------------
STDAPI_(int) OrxComRegistryDir(char* buf, size_t size) {
    std::string root;
    try {
        if (!RootDir(root)) return -1;
    } catch (...) {
        return -1;
    }
    // The size must include the terminator, while the result leaves it out. A buffer that is too
    // small gets nothing.
    if (buf == nullptr || root.size() + 1 > size) return -1;
    std::memcpy(buf, root.c_str(), root.size() + 1);
    return static_cast<int>(root.size());
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*Reserved*/, LPSTR /*lpClass*/,
                        DWORD /*dwOptions*/, REGSAM /*samDesired*/, void* lpSecurityAttributes,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (phkResult == nullptr || lpSecurityAttributes != nullptr) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, lpSubKey, dir, rel); rc != ERROR_SUCCESS) return rc;
        WriteLock lock;
        // Lock also creates the root directory, which CreateKeyDirs expects.
        if (const LSTATUS rc = Lock(lock); rc != ERROR_SUCCESS) return rc;
        bool created = false;
        if (const LSTATUS rc = CreateKeyDirs(rel, created); rc != ERROR_SUCCESS) return rc;
        *phkResult = NewHandle(rel);
        if (lpdwDisposition != nullptr)
            *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/,
                      PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, lpSubKey, dir, rel); rc != ERROR_SUCCESS) return rc;
        // Opening takes no lock: the key can vanish right after this test, and later value calls
        // through the handle report that.
        if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
        *phkResult = NewHandle(rel);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY hKey) {
    if (IsRoot(hKey)) return ERROR_SUCCESS;
    auto* k = reinterpret_cast<RegKey*>(hKey);
    {
        std::lock_guard guard(gHandlesLock);
        // Removing the entry under the lock lets only one of several closers reach delete; a
        // second close finds nothing and gets ERROR_INVALID_HANDLE.
        if (gHandles.erase(k) == 0) return ERROR_INVALID_HANDLE;
    }
    delete k;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) {
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, nullptr, dir, rel); rc != ERROR_SUCCESS) return rc;
        // A null name stands for the default value, as the empty string does.
        return SetValue(dir, lpValueName == nullptr ? "" : lpValueName, dwType, lpData, cbData);
    });
}

LSTATUS RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, DWORD dwType,
                        const void* lpData, DWORD cbData) {
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The lock was released when the create call returned, so the two steps are not one change: a
    // key deleted in between gives ERROR_KEY_DELETED. A key created here stays even if the value
    // is refused.
    rc = RegSetValueExA(key, lpValueName, 0, dwType, static_cast<const BYTE*>(lpData), cbData);
    RegCloseKey(key);
    return rc;
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, nullptr, dir, rel); rc != ERROR_SUCCESS) return rc;
        if (!IsDirectory(dir)) return ERROR_KEY_DELETED;
        std::vector<Value> values;
        if (const LSTATUS rc = ReadValues(dir, values); rc != ERROR_SUCCESS) return rc;
        const std::string_view name = lpValueName == nullptr ? "" : lpValueName;
        const auto it = std::find_if(values.begin(), values.end(),
                                     [&](const Value& v) { return v.name == name; });
        if (it == values.end()) return ERROR_FILE_NOT_FOUND;
        // A string's size counts its terminator: abc needs 4.
        const DWORD need =
            it->type == REG_DWORD ? sizeof(DWORD) : static_cast<DWORD>(it->text.size() + 1);
        if (lpType != nullptr) *lpType = it->type;
        // Without a size pointer the call tests existence and type only.
        if (lpcbData == nullptr) return ERROR_SUCCESS;
        // The old size is saved before the needed one replaces it. A 3-byte buffer for abc gets
        // ERROR_MORE_DATA, size 4 and no data.
        const DWORD room = *lpcbData;
        *lpcbData = need;
        if (lpData == nullptr) return ERROR_SUCCESS;
        if (room < need) return ERROR_MORE_DATA;
        if (it->type == REG_DWORD)
            std::memcpy(lpData, &it->number, sizeof(DWORD));
        else
            std::memcpy(lpData, it->text.c_str(), need);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, nullptr, dir, rel); rc != ERROR_SUCCESS) return rc;
        WriteLock lock;
        if (const LSTATUS rc = Lock(lock); rc != ERROR_SUCCESS) return rc;
        if (!IsDirectory(dir)) return ERROR_KEY_DELETED;
        std::vector<Value> values;
        if (const LSTATUS rc = ReadValues(dir, values); rc != ERROR_SUCCESS) return rc;
        const std::string_view name = lpValueName == nullptr ? "" : lpValueName;
        const auto it = std::find_if(values.begin(), values.end(),
                                     [&](const Value& v) { return v.name == name; });
        if (it == values.end()) return ERROR_FILE_NOT_FOUND;
        values.erase(it);
        // Removing the last value deletes the values file, while the key remains.
        return WriteValues(dir, values);
    });
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    // A subkey is required, so neither the open key nor the registry root can be deleted this way.
    if (lpSubKey == nullptr || lpSubKey[0] == '\0') return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, lpSubKey, dir, rel); rc != ERROR_SUCCESS) return rc;
        WriteLock lock;
        if (const LSTATUS rc = Lock(lock); rc != ERROR_SUCCESS) return rc;
        if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
        std::error_code ec;
        // Values live in files, so a directory here is a subkey.
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
            if (e.is_directory(ec)) return ERROR_ACCESS_DENIED;  // has subkeys
        // If the directory cannot be opened the loop runs zero times, and ec tells that apart from
        // a key without subkeys.
        if (ec) return ERROR_CANTREAD;
        fs::remove_all(dir, ec);
        return ec ? ERROR_CANTWRITE : ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    return Guarded([&]() -> LSTATUS {
        std::string dir, rel;
        if (const LSTATUS rc = Resolve(hKey, lpSubKey, dir, rel); rc != ERROR_SUCCESS) return rc;
        WriteLock lock;
        if (const LSTATUS rc = Lock(lock); rc != ERROR_SUCCESS) return rc;
        if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
        std::error_code ec;
        // With a subkey name the key itself goes too, along with everything below it.
        if (lpSubKey != nullptr && lpSubKey[0] != '\0') {
            fs::remove_all(dir, ec);  // a symbolic link is removed, not followed
            return ec ? ERROR_CANTWRITE : ERROR_SUCCESS;
        }
        // The key stays; its values and subkeys go (the registry's lock file stays too).
        std::vector<fs::path> doomed;
        // Names are gathered first because removing entries during iteration may upset the
        // iterator. Deleting the lock file would let another process create and lock a fresh one
        // while this lock is still held.
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
            if (!(rel.empty() && e.path().filename() == kLockFile)) doomed.push_back(e.path());
        if (ec) return ERROR_CANTREAD;
        for (const fs::path& p : doomed) {
            fs::remove_all(p, ec);
            if (ec) return ERROR_CANTWRITE;
        }
        return ERROR_SUCCESS;
    });
}
