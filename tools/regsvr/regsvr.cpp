// orx-regsvr: registers an in-process server module in the class registry by
// calling its DllRegisterServer, or unregisters it (-u) by calling its
// DllUnregisterServer.
//
//   orx-regsvr [-u] [-s] MODULE
//
// The module is loaded by its resolved absolute path, so the path it
// registers for itself is absolute too. Exit codes: 0 done, 1 usage, 2 the
// module is not a loadable regular file, 3 it lacks the entry point, 4 the
// entry point reported failure. The registry directory is ORX_COM_REGISTRY
// (see <winreg.h>).

#include <objbase.h>
#include <orxcom.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Exit : int { kDone = 0, kUsage = 1, kNotLoadable = 2, kNoEntry = 3, kEntryFailed = 4 };

using RegisterFn = HRESULT (*)();

void Usage(std::FILE* out) {
    std::fputs(
        "usage: orx-regsvr [-u] [-s] MODULE\n"
        "  registers the in-process server MODULE (calls its DllRegisterServer)\n"
        "  -u  unregisters it instead (calls its DllUnregisterServer)\n"
        "  -s  prints nothing on success\n",
        out);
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
        } else if (a[0] == '-' || module != nullptr) {
            Usage(stderr);
            return kUsage;
        } else {
            module = a;
        }
    }
    if (module == nullptr) {
        Usage(stderr);
        return kUsage;
    }

    char path[PATH_MAX];
    struct stat st {};
    if (::realpath(module, path) == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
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
