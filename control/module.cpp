// The module: class factory, the four exported entries, self-registration
// and unload.
//
// Sections
//   1. class factory
//   2. registration entries
//   3. exported entries and unload
#include <array>
#include <new>
#include <string>
#include <string_view>

#include "control/control.h"
#include "control/ids.h"
#include "link/link.h"

// ---------------------------------------------------------------------------
// 1. class factory
// ---------------------------------------------------------------------------
OrxClassFactory::OrxClassFactory() {
    ++g_orxObjects;
}
OrxClassFactory::~OrxClassFactory() {
    --g_orxObjects;
}

STDMETHODIMP OrxClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) OrxClassFactory::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) OrxClassFactory::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP OrxClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    auto* control = new (std::nothrow) COrxCtrl;
    if (control == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = control->QueryInterface(riid, ppv);
    control->Release();  // the caller's reference, if any, keeps it
    return hr;
}

STDMETHODIMP OrxClassFactory::LockServer(BOOL fLock) {
    if (fLock)
        ++g_orxLocks;
    else if (g_orxLocks.load() > 0)
        --g_orxLocks;
    return S_OK;
}

HRESULT OrxGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The property page is shown by the control itself through the dialog
    // service; the page class is registered but not served as an object.
    if (rclsid != CLSID_OrxCtrl) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) OrxClassFactory;
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

// The module is in use while an object or a lock of it lives, and while the
// link runs (it runs until DtmgrInitCall(0) or process exit, whether or not a
// control is left).
HRESULT OrxCanUnloadNow() {
    return g_orxObjects.load() == 0 && g_orxLocks.load() == 0 && !LinkRunning() ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------
// 2. registration entries
// ---------------------------------------------------------------------------
namespace {

// One registry value: key below HKEY_CLASSES_ROOT, value name (nullptr for
// the default value), text. "%M" in a text stands for the module's path.
struct RegEntry {
    const char* key;
    const char* name;
    const char* text;
};

#define ORX_CLSID "{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}"
#define ORX_PAGE_CLSID "{8958A1E3-CE80-11D1-90F7-0000E20D9C03}"
#define ORX_LIBID "{8958A1E0-CE80-11D1-90F7-0000E20D9C03}"
#define ORX_DORX "{8958A1E1-CE80-11D1-90F7-0000E20D9C03}"
#define ORX_DORXEVENTS "{8958A1E2-CE80-11D1-90F7-0000E20D9C03}"
// The standard proxy of dispatch interfaces.
#define ORX_DISPATCH_PROXY "{00020420-0000-0000-C000-000000000046}"

// The type library, its interfaces, as the registration of a type library
// writes them: written by the module itself where the platform has no type
// library loader to register its embedded library. Ends with an entry
// without a key.
constexpr auto kTypeLibEntries = std::to_array<RegEntry>({
    {"TypeLib\\" ORX_LIBID "\\1.0", nullptr, "orx OLE Control module"},
    {"TypeLib\\" ORX_LIBID "\\1.0\\0\\win32", nullptr, "%M"},
    {"TypeLib\\" ORX_LIBID "\\1.0\\FLAGS", nullptr, "2"},  // control
    {"Interface\\" ORX_DORX, nullptr, "_DOrx"},
    {"Interface\\" ORX_DORX "\\ProxyStubClsid32", nullptr, ORX_DISPATCH_PROXY},
    {"Interface\\" ORX_DORX "\\TypeLib", nullptr, ORX_LIBID},
    {"Interface\\" ORX_DORX "\\TypeLib", "Version", "1.0"},
    {"Interface\\" ORX_DORXEVENTS, nullptr, "_DOrxEvents"},
    {"Interface\\" ORX_DORXEVENTS "\\ProxyStubClsid32", nullptr, ORX_DISPATCH_PROXY},
    {"Interface\\" ORX_DORXEVENTS "\\TypeLib", nullptr, ORX_LIBID},
    {"Interface\\" ORX_DORXEVENTS "\\TypeLib", "Version", "1.0"},
    {nullptr, nullptr, nullptr},
});

// The control class and the property page class. Ends with an entry without a key.
constexpr auto kClassEntries = std::to_array<RegEntry>({
    {"CLSID\\" ORX_CLSID, nullptr, "Orx Control"},
    {"CLSID\\" ORX_CLSID "\\ProgID", nullptr, "ORX.OrxCtrl.1"},
    {"CLSID\\" ORX_CLSID "\\InprocServer32", nullptr, "%M"},
    {"CLSID\\" ORX_CLSID "\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\" ORX_CLSID "\\Control", nullptr, ""},
    {"CLSID\\" ORX_CLSID "\\MiscStatus", nullptr, "0"},
    {"CLSID\\" ORX_CLSID "\\MiscStatus\\1", nullptr, "132497"},
    {"CLSID\\" ORX_CLSID "\\ToolboxBitmap32", nullptr, "%M, 1"},
    {"CLSID\\" ORX_CLSID "\\TypeLib", nullptr, ORX_LIBID},
    {"CLSID\\" ORX_CLSID "\\Version", nullptr, "1.0"},
    {"ORX.OrxCtrl.1", nullptr, "Orx Control"},
    {"ORX.OrxCtrl.1\\CLSID", nullptr, ORX_CLSID},
    {"CLSID\\" ORX_PAGE_CLSID, nullptr, "Orx Property Page"},
    {"CLSID\\" ORX_PAGE_CLSID "\\ProgID", nullptr, "ORX.OrxPropPage.1"},
    {"CLSID\\" ORX_PAGE_CLSID "\\InprocServer32", nullptr, "%M"},
    {"CLSID\\" ORX_PAGE_CLSID "\\InprocServer32", "ThreadingModel", "Apartment"},
    {"ORX.OrxPropPage.1", nullptr, "Orx Property Page"},
    {"ORX.OrxPropPage.1\\CLSID", nullptr, ORX_PAGE_CLSID},
    {nullptr, nullptr, nullptr},
});

// The keys that unregistration removes with everything below them: the
// classes, then the type library's (unless the system removed those).
constexpr auto kOwnedKeys = std::to_array<const char*>({
    "CLSID\\" ORX_CLSID,
    "CLSID\\" ORX_PAGE_CLSID,
    "ORX.OrxCtrl.1",
    "ORX.OrxPropPage.1",
    nullptr,
});
constexpr auto kTypeLibKeys = std::to_array<const char*>({
    "Interface\\" ORX_DORX,
    "Interface\\" ORX_DORXEVENTS,
    "TypeLib\\" ORX_LIBID,
    nullptr,
});

static_assert(std::string_view(ORX_CLSID) == kOrxCtrlClsid);
static_assert(std::string_view(ORX_PAGE_CLSID) == kOrxPropPageClsid);
static_assert(std::string_view(ORX_LIBID) == kOrxLibId);
static_assert(std::string_view(ORX_DORX) == kDOrxIid);
static_assert(std::string_view(ORX_DORXEVENTS) == kDOrxEventsIid);
static_assert(kOrxMiscStatus == 132497);

bool WriteEntries(const RegEntry* entries, const std::string& modulePath) {
    for (const RegEntry* e = entries; e->key != nullptr; ++e) {
        std::string text = e->text;
        if (const auto at = text.find("%M"); at != std::string::npos)
            text.replace(at, 2, modulePath);
        if (RegSetKeyValueA(HKEY_CLASSES_ROOT, e->key, e->name, REG_SZ, text.c_str(),
                            static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

bool DeleteKeys(const char* const* keys) {
    bool ok = true;
    for (const char* const* key = keys; *key != nullptr; ++key) {
        const LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, *key);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ok = false;
    }
    return ok;
}

}  // namespace

// The type library first: the system registers the library embedded in the
// module where it can read it; elsewhere the module writes its entries.
HRESULT OrxRegisterServer() {
    char path[4096];
    if (OrxModulePath(reinterpret_cast<const void*>(&OrxRegisterServer), path, sizeof path) != 0)
        return SELFREG_E_CLASS;
    const std::string modulePath = path;
    ITypeLib* lib = nullptr;
    const HRESULT loaded =
        OrxLoadModuleTypeLib(reinterpret_cast<const void*>(&OrxRegisterServer), true, &lib);
    if (lib != nullptr) lib->Release();
    if (loaded == TYPE_E_CANTLOADLIBRARY) {
        if (!WriteEntries(kTypeLibEntries.data(), modulePath)) return SELFREG_E_TYPELIB;
    } else if (FAILED(loaded)) {
        return SELFREG_E_TYPELIB;
    }
    if (!WriteEntries(kClassEntries.data(), modulePath)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT OrxUnregisterServer() {
    HRESULT hr = DeleteKeys(kOwnedKeys.data()) ? S_OK : SELFREG_E_CLASS;
    const HRESULT unregistered = OrxUnregisterTypeLib(LIBID_ORXLib, kOrxLibMajor, kOrxLibMinor);
    if (unregistered == TYPE_E_CANTLOADLIBRARY && !DeleteKeys(kTypeLibKeys.data()))
        hr = SELFREG_E_TYPELIB;
    return hr;
}

// ---------------------------------------------------------------------------
// 3. exported entries and unload
// ---------------------------------------------------------------------------
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return OrxGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow(void) {
    return OrxCanUnloadNow();
}

STDAPI DllRegisterServer(void) {
    return OrxRegisterServer();
}

STDAPI DllUnregisterServer(void) {
    return OrxUnregisterServer();
}

namespace {

// The link thread runs this module's code: it must end before the module is
// unmapped (and at process exit). DllCanUnloadNow keeps the module while it
// runs; at process exit on Linux this stops it and waits for its current
// cycle. On Windows this runs inside DllMain, where LinkShutdown waits for
// nothing (LinkModuleDetaching): the running thread holds a reference on the
// module, so the module goes only after it, or at process exit.
struct StopLinkAtUnload {
    StopLinkAtUnload() = default;
    StopLinkAtUnload(const StopLinkAtUnload&) = delete;
    StopLinkAtUnload& operator=(const StopLinkAtUnload&) = delete;
    ~StopLinkAtUnload() { LinkShutdown(); }
};
StopLinkAtUnload stopLinkAtUnload;

}  // namespace
