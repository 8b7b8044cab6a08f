// The ORX module as a host meets it: loaded by path, registered in a private
// class registry, created by its class id, unregistered.
#include <ole2.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

// Takes the module through a full life as a COM server: load, register, look up, create, release,
// unregister. The fixture owns a temporary registry directory and the library handle; the tests
// call entries found with dlsym and read the registry back as text. In the longer test each step
// relies on the state left by the one before, so the order of its checks matters.
constexpr CLSID kClsid = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");

// ORX_COM_REGISTRY points at a fresh directory for the test's life.
class PrivateRegistry {
  public:
    PrivateRegistry() {
        // mkdtemp writes the generated name over the XXXXXX, so it needs a writable string of its
        // own.
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/orx-control-XXXXXX";
        // ADD_FAILURE is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
        dir_ = pattern;
        ::setenv("ORX_COM_REGISTRY", dir_.c_str(), 1);
    }
    ~PrivateRegistry() {
        ::unsetenv("ORX_COM_REGISTRY");
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor, which would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

  private:
    std::string dir_;
};

// Reads a string value below HKEY_CLASSES_ROOT; a null name means the key's default value.
// Failures come back as marker texts, so a test can expect "<no key>" and a failed comparison
// shows what was missing.
std::string ReadText(const char* key, const char* name = nullptr) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[4096];
    DWORD size = sizeof buf;
    DWORD type = 0;
    const LSTATUS s =
        RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    // Closed before the result is judged, so both returns below leave no key open.
    RegCloseKey(k);
    if (s != ERROR_SUCCESS || type != REG_SZ) return "<no value>";
    return std::string(buf);
}

class OrxModule : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here, with dlerror's text, and not at some
        // later call.
        module_ = dlopen(ORX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (module_ != nullptr) dlclose(module_);
    }
    template <typename F>
    F Entry(const char* name) {
        return reinterpret_cast<F>(dlsym(module_, name));
    }
    // Built before SetUp and destroyed after TearDown, so the environment variable is set for as
    // long as the module is loaded.
    PrivateRegistry registry_;
    void* module_ = nullptr;
};

TEST_F(OrxModule, ExportsExactlyTheFourEntries) {
    for (const char* name :
         {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
        EXPECT_NE(dlsym(module_, name), nullptr) << name;
    // Internal names stay inside the module.
    for (const char* name :
         {"_Z13NarrowInPlacePvm", "_Z15AbnormalDutCopySt4spanIiLm18446744073709551615EE",
          "_Z9LinkStartP6HWND__", "_ZN8COrxCtrl12OnLinkNotifyEml"})
        EXPECT_EQ(dlsym(module_, name), nullptr) << name;
}

TEST_F(OrxModule, RegistersCreatesByClassIdAndUnregisters) {
    using Entry0 = HRESULT (*)();
    ASSERT_EQ(Entry<Entry0>("DllRegisterServer")(), S_OK);

    char resolved[PATH_MAX];
    // The registry is expected to hold the resolved path, so the load path is resolved before
    // comparing.
    ASSERT_NE(realpath(ORX_MODULE_PATH, resolved), nullptr);
    const std::string clsid = "CLSID\\{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}";
    const std::string libid = "{8958A1E0-CE80-11D1-90F7-0000E20D9C03}";
    EXPECT_EQ(ReadText(clsid.c_str()), "Orx Control");
    EXPECT_EQ(ReadText((clsid + "\\InprocServer32").c_str()), resolved);
    EXPECT_EQ(ReadText((clsid + "\\ProgID").c_str()), "ORX.OrxCtrl.1");
    EXPECT_EQ(ReadText((clsid + "\\MiscStatus\\1").c_str()), "132497");
    EXPECT_EQ(ReadText((clsid + "\\ToolboxBitmap32").c_str()), std::string(resolved) + ", 1");
    EXPECT_EQ(ReadText((clsid + "\\TypeLib").c_str()), libid);
    EXPECT_EQ(ReadText((clsid + "\\Version").c_str()), "1.0");
    EXPECT_EQ(ReadText("ORX.OrxCtrl.1\\CLSID"), "{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
    EXPECT_EQ(ReadText("ORX.OrxPropPage.1\\CLSID"), "{8958A1E3-CE80-11D1-90F7-0000E20D9C03}");
    EXPECT_EQ(ReadText("CLSID\\{8958A1E3-CE80-11D1-90F7-0000E20D9C03}"), "Orx Property Page");
    EXPECT_EQ(ReadText(("TypeLib\\" + libid + "\\1.0").c_str()), "orx OLE Control module");
    EXPECT_EQ(ReadText("Interface\\{8958A1E1-CE80-11D1-90F7-0000E20D9C03}"), "_DOrx");
    EXPECT_EQ(ReadText("Interface\\{8958A1E2-CE80-11D1-90F7-0000E20D9C03}"), "_DOrxEvents");

    // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID byName{};
    ASSERT_EQ(CLSIDFromProgID(u"ORX.OrxCtrl.1", &byName), S_OK);
    EXPECT_TRUE(byName == kClsid);
    IDispatch* control = nullptr;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&control)),
              S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(control->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 1124);
    // The misc status the control reports is the registry's.
    IOleObject* ole = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    DWORD status = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(std::to_string(status), ReadText((clsid + "\\MiscStatus\\1").c_str()));
    // 132497 is 0x20591, which contains this flag's bit 0x400.
    EXPECT_NE(status & OLEMISC_INVISIBLEATRUNTIME, 0u);
    ole->Release();
    using CanUnload = HRESULT (*)();
    // The control is still referenced here, so the module must refuse to unload; after the last
    // Release it must agree. The IOleObject reference has to be gone by then too.
    EXPECT_EQ(Entry<CanUnload>("DllCanUnloadNow")(), S_FALSE);
    control->Release();
    EXPECT_EQ(Entry<CanUnload>("DllCanUnloadNow")(), S_OK);

    ASSERT_EQ(Entry<Entry0>("DllUnregisterServer")(), S_OK);
    EXPECT_EQ(ReadText(clsid.c_str()), "<no key>");
    EXPECT_EQ(ReadText("ORX.OrxCtrl.1\\CLSID"), "<no key>");
    // Asks for the library's own key, not its 1.0 subkey, so an emptied parent left behind would
    // fail.
    EXPECT_EQ(ReadText(("TypeLib\\" + libid).c_str()), "<no key>");
    void* p = nullptr;
    // The fixture still has the module loaded, so this failure comes from the missing registration
    // alone.
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &p),
              REGDB_E_CLASSNOTREG);
    // Unregistering twice finds nothing to remove and still succeeds.
    EXPECT_EQ(Entry<Entry0>("DllUnregisterServer")(), S_OK);
    CoUninitialize();
}

}  // namespace
