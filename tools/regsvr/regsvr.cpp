// orx-regsvr: registers an in-process server module in the class registry by
// calling its DllRegisterServer, or unregisters it (-u) by calling its
// DllUnregisterServer.
//
//   orx-regsvr [-u] [-s] MODULE
//
// The module is loaded by its resolved absolute path, so the path it
// registers for itself is absolute too. Exit codes: 0 done, 1 the module
// cannot be loaded (missing, a folder, not a loadable shared object), 2 wrong
// arguments, 3 it lacks the entry point, 4 the entry point reported failure. The registry directory
// is ORX_COM_REGISTRY (see <winreg.h>).

#include <objbase.h>
#include <orxcom.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Exit : int { kDone = 0, kNotLoadable = 1, kUsage = 2, kNoEntry = 3, kEntryFailed = 4 };

using RegisterFn = HRESULT (*)();

void Usage(std::FILE* out) {
    std::fputs(
        "Usage: orx-regsvr [-u] [-s] MODULE\n"
        "Registers the in-process server MODULE (calls its DllRegisterServer) in the\n"
        "class registry.\n"
        "\n"
        "Exit codes: 0 done, 1 the module cannot be loaded, 2 wrong arguments,\n"
        "3 no entry point, 4 the entry point failed.\n"
        "\n"
        "Options:\n"
        "  -u          unregister it instead (calls its DllUnregisterServer)\n"
        "  -s          print nothing on success\n"
        "  -h, --help  print this help\n"
        "\n"
        "Environment:\n"
        "  The class registry is the folder ORX_COM_REGISTRY names, else\n"
        "  $XDG_DATA_HOME/orx/com-registry or ~/.local/share/orx/com-registry.\n",
        out);
}

int Wrong(const char* what, const char* arg) {
    std::fprintf(stderr, "orx-regsvr: %s%s%s (--help shows the usage)\n", what,
                 arg != nullptr ? " " : "", arg != nullptr ? arg : "");
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool silent = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "-u") == 0) {
            unregister = true;
        } else if (std::strcmp(a, "-s") == 0) {
            silent = true;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            Usage(stdout);
            return kDone;
        } else if (a[0] == '-') {
            return Wrong("unknown option; options: -u, -s, --help:", a);
        } else if (module != nullptr) {
            return Wrong("one MODULE only, not also", a);
        } else {
            module = a;
        }
    }
    if (module == nullptr)
        return Wrong("a MODULE (the path of a module such as ORX.so) is needed", nullptr);

    char path[PATH_MAX];
    struct stat st {};
    if (::realpath(module, path) == nullptr || ::stat(path, &st) != 0) {
        std::fprintf(stderr, "orx-regsvr: %s: %s\n", module, std::strerror(errno));
        return kNotLoadable;
    }
    if (S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "orx-regsvr: %s: is a folder, not a module\n", module);
        return kNotLoadable;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "orx-regsvr: %s: not a regular file\n", module);
        return kNotLoadable;
    }
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "orx-regsvr: cannot load %s: %s\n", path, ::dlerror());
        return kNotLoadable;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<RegisterFn>(::dlsym(handle, entry));
    if (fn == nullptr) {
        std::fprintf(stderr, "orx-regsvr: %s has no entry point %s\n", path, entry);
        ::dlclose(handle);
        return kNoEntry;
    }

    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT hr = fn();
    if (SUCCEEDED(init)) CoUninitialize();
    ::dlclose(handle);

    if (FAILED(hr)) {
        std::fprintf(stderr, "orx-regsvr: %s in %s failed: 0x%08X\n", entry, path,
                     static_cast<unsigned>(hr));
        return kEntryFailed;
    }
    if (!silent) {
        char dir[PATH_MAX];
        if (OrxComRegistryDir(dir, sizeof dir) < 0) std::strcpy(dir, "(no registry directory)");
        std::printf("%s: %s succeeded (registry %s)\n", path, entry, dir);
    }
    return kDone;
}
