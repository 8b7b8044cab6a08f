// Creating objects by class id and ProgID through the class registry, calling
// them through IDispatch, their events, the module table, and orx-regsvr.

#include <ole2.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "com_test_support.h"
#include "test_ids.h"

namespace fs = std::filesystem;

namespace {

// All three paths come from macros fixed at compile time, not from the environment of the test
// run.
const std::string kServer = COMTEST_SERVER_PATH;
const std::string kEmptyModule = COMTEST_EMPTY_PATH;
const std::string kRegsvr = ORX_REGSVR_PATH;

// The result is relative to HKEY_CLASSES_ROOT, and callers append subkeys such as InprocServer32
// to it.
std::string ClsidKey(REFCLSID clsid) {
    return "CLSID\\" + GuidText(clsid);
}

// Registers the test server as its DllRegisterServer would, by hand.
void RegisterServerByHand() {
    // A failed ASSERT leaves only this helper, so the calling test would still go on. No ProgID is
    // written here, so tests that rely on this create the object by class id.
    ASSERT_EQ(SetDefault(ClsidKey(CLSID_ComTestCounter) + "\\InprocServer32", kServer),
              ERROR_SUCCESS);
}

std::string Quote(const std::string& s) {
    // Makes one shell word of any text. Inside single quotes only the quote itself is special, so
    // it is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs orx-regsvr; returns its exit code and its output.
int RunRegsvr(const std::string& args, std::string* output = nullptr) {
    // The shell splits args, so callers quote paths themselves. Error output is merged into the
    // same pipe, which lets tests find messages whichever stream they were written to.
    FILE* p = ::popen((Quote(kRegsvr) + " " + args + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) text += buf;
    // pclose waits for the tool and gives a wait status, not the exit code. The loop above has
    // read to the end first, so the tool is not cut off while still writing.
    const int status = ::pclose(p);
    if (output != nullptr) *output = text;
    // A tool ended by a signal gives -1, which no real exit code (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Calls a test-server function from outside the component layer; nullopt-like
// -1 when the module is not loaded.
long CountersCreated() {
    // RTLD_NOLOAD finds the module only if it is already in the process, so asking does not load
    // it. A successful call still adds a reference, which the dlclose below must give back or the
    // module could never unload.
    void* handle = ::dlopen(kServer.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return -1;
    auto fn = reinterpret_cast<long (*)()>(::dlsym(handle, "ComTestCountersCreated"));
    // -2 tells a loaded module without the function apart from one that is not loaded.
    const long n = fn != nullptr ? fn() : -2;
    ::dlclose(handle);
    return n;
}

bool ServerLoaded() {
    // The same probe as in CountersCreated; the extra reference is dropped at once, and afterwards
    // the handle is only compared with null.
    void* handle = ::dlopen(kServer.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

// Add(value) through IDispatch::Invoke.
HRESULT Add(IDispatch* object, VARIANT arg, LONG* total, UINT* argErr = nullptr) {
    // The argument array is the address of the local copy of arg. What the VARIANT points to still
    // belongs to the caller, who must free a BSTR after the call.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = object->Invoke(kDispIdAdd, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                      &params, &result, nullptr, argErr);
    // total is written only on success, so after a failed call the caller still has the earlier
    // value.
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(result.vt, VT_I4);
        *total = result.lVal;
    }
    // The result belongs to the caller of Invoke. After a failure that left it empty, clearing it
    // does nothing.
    VariantClear(&result);
    return hr;
}

VARIANT I4(LONG v) {
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// An event sink: records the totals of Changed.
struct Sink final : IDispatch {
    // Starts at 1 for the test that owns the sink on its stack. Release never deletes, so tests
    // can read the count after the object has let go of the sink.
    ULONG refs = 1;
    // When false, QueryInterface answers only IUnknown, which makes the sink unfit for the event
    // connection.
    bool answersEvents = true;
    std::vector<LONG>* log = nullptr;  // shared between sinks to see the order
    // Marks this sink's entries in the shared log.
    int id = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // IUnknown is answered even by a sink that refuses events, so an Advise can fail only over
        // the event interface.
        if (riid == IID_IUnknown ||
            (answersEvents && (riid == DIID_ComTestCounterEvents || riid == IID_IDispatch))) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id_, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        // An event must arrive as a plain method call with exactly one argument, the new total as
        // a VT_I4.
        EXPECT_EQ(id_, kDispIdChanged);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(p->cArgs, 1u);
        EXPECT_EQ(p->rgvarg[0].vt, VT_I4);
        // Packs sink and total into one number: sink 1 with total 4 logs 1004. This stays readable
        // only for totals from 0 to 999. log must be set before the sink can receive an event.
        log->push_back(id * 1000 + p->rgvarg[0].lVal);
        return S_OK;
    }
};

class Create : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse, so the registry is in place before
    // com_ starts and stays until com_ has ended.
    TempRegistry registry_;
    ComScope com_;
};

TEST_F(Create, UnregisteredClassIsReported) {
    // Starts non-null so that the null check below proves the failed call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    CLSID clsid{};
    // The two directions report a missing entry differently: an unknown ProgID is a bad class
    // string, while a class without a ProgID is not registered.
    EXPECT_EQ(CLSIDFromProgID(Utf16(kComTestProgId).c_str(), &clsid), CO_E_CLASSSTRING);
    LPOLESTR progId = nullptr;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_ComTestCounter, &progId), REGDB_E_CLASSNOTREG);
}

TEST(CreateInit, CountedPerThreadAndRequired) {
    // A new thread has no initialisation of its own, whatever the main thread has done, so the
    // count is known to start at zero.
    std::thread([] {
        TempRegistry registry;
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUnknown, &object),
                  CO_E_NOTINITIALIZED);
        int marker = 0;
        // The reserved pointer must be null, and a refused call does not count.
        EXPECT_EQ(CoInitializeEx(&marker, COINIT_APARTMENTTHREADED), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // The count is now 2. The refused change of mode below leaves it there, so the first
        // CoUninitialize brings it to 1 and the second to 0, where creating fails again.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        EXPECT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUnknown, &object),
                  REGDB_E_CLASSNOTREG);  // still initialised once
        CoUninitialize();
        EXPECT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUnknown, &object),
                  CO_E_NOTINITIALIZED);
    }).join();
}

TEST_F(Create, RegisteredModuleProblemsAreReported) {
    // A regular file that exists but cannot be loaded, which separates a load failure from a
    // missing file.
    const std::string textFile = registry_.dir() + "/not-a-module.so";
    std::ofstream(textFile) << "text\n";
    struct Case {
        const char* what;
        const char* value;  // InprocServer32 default value; null: key without it
        HRESULT hr;
    };
    // The codes fall in three groups: no usable registration, a path that gives no loadable
    // module, and a module that loads but lacks the entry point.
    const Case cases[] = {
        {"no value", nullptr, REGDB_E_CLASSNOTREG},
        {"empty value", "", REGDB_E_CLASSNOTREG},
        {"relative path", "lib/libcomtest_server.so", CO_E_DLLNOTFOUND},
        {"no such file", "/nonexistent/libx.so", CO_E_DLLNOTFOUND},
        {"a directory", "/tmp", CO_E_DLLNOTFOUND},
        {"not a module", textFile.c_str(), CO_E_DLLNOTFOUND},
        {"no DllGetClassObject", kEmptyModule.c_str(), CO_E_ERRORINDLL},
    };
    const std::string key = ClsidKey(CLSID_ComTestCounter) + "\\InprocServer32";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case wrote. In the first round there is no key yet, so the
        // result is not checked.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        if (c.value != nullptr) {
            ASSERT_EQ(SetDefault(key, c.value), ERROR_SUCCESS);
        } else {
            // Storing a named value creates the key while leaving its default value unset. The
            // size 5 is the four letters of Both and the terminator.
            ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), "ThreadingModel", REG_SZ,
                                      "Both", 5),
                      ERROR_SUCCESS);
        }
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUnknown, &object),
                  c.hr);
        EXPECT_EQ(object, nullptr);
    }

    // The module's own answer for a class it does not serve passes through.
    constexpr CLSID kOther = OrxGuid("{0A0B0C0D-0000-4000-8000-000000000001}");
    // The path is good and the module loads, so the answer now comes from the module's own
    // DllGetClassObject.
    ASSERT_EQ(SetDefault(ClsidKey(kOther) + "\\InprocServer32", kServer), ERROR_SUCCESS);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    // Asking only for a local server must not fall back to the InprocServer32 entry just written.
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // Any non-null server info is refused; the value behind the pointer does not matter.
    int serverInfo = 0;
    EXPECT_EQ(
        CoGetClassObject(kOther, CLSCTX_INPROC_SERVER, &serverInfo, IID_IClassFactory, &object),
        E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);

    // A corrupt registry is a read error, not a missing class.
    std::ofstream(fs::path(registry_.dir()) / "CLSID" / GuidText(kOther) / "InprocServer32" / "@")
        << "junk\n";
    // The same call gave CLASS_E_CLASSNOTAVAILABLE above. Only the content of the file that stores
    // the key's default value has changed since.
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_READREGDB);
}

TEST_F(Create, ProgIdsAreCheckedAndFollowed) {
    const std::string clsid = GuidText(CLSID_ComTestCounter);
    ASSERT_EQ(SetDefault("Good.Name.1\\CLSID", clsid), ERROR_SUCCESS);
    // A name without its own CLSID key is resolved through CurVer to the versioned name.
    ASSERT_EQ(SetDefault("Good.Name\\CurVer", "Good.Name.1"), ERROR_SUCCESS);
    ASSERT_EQ(SetDefault("Bad.Value.1\\CLSID", "{not a guid}"), ERROR_SUCCESS);
    // The target would be a path out of the key's folder, so a name read from the registry must be
    // checked like one passed in by a caller.
    ASSERT_EQ(SetDefault("Bad.CurVer\\CurVer", "../Good.Name.1"), ERROR_SUCCESS);
    // A name that is its own current version must end in an error and not in endless lookups.
    ASSERT_EQ(SetDefault("Loop\\CurVer", "Loop"), ERROR_SUCCESS);
    struct Case {
        const char16_t* progId;
        HRESULT hr;
    };
    // Good.Name takes two steps: CurVer gives Good.Name.1, whose CLSID key gives the class. The
    // failures share one code whether the name is malformed, unregistered or leads nowhere.
    const Case cases[] = {
        {u"Good.Name.1", S_OK},
        {u"Good.Name", S_OK},
        {u"Bad.Value.1", CO_E_CLASSSTRING},
        {u"Bad.CurVer", CO_E_CLASSSTRING},
        {u"Loop", CO_E_CLASSSTRING},
        {u"Missing.1", CO_E_CLASSSTRING},
        {u"../Good.Name.1", CO_E_CLASSSTRING},
        {u"Good..Name", CO_E_CLASSSTRING},
        {u"a/b", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
        {u"G\u00f6od", CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        // Narrows each UTF-16 unit to one char, which is good enough for a label in a failure
        // message.
        SCOPED_TRACE(
            std::string(c.progId, c.progId + std::char_traits<char16_t>::length(c.progId)));
        CLSID found{};
        EXPECT_EQ(CLSIDFromProgID(c.progId, &found), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(found, CLSID_ComTestCounter);
        }
    }
    CLSID found{};
    ASSERT_EQ(CLSIDFromString(u"Good.Name.1", &found), S_OK);  // a ProgID is a class string too
    EXPECT_EQ(found, CLSID_ComTestCounter);
}

TEST_F(Create, InvokeThroughDispatchAndCInterface) {
    RegisterServerByHand();
    IDispatch* counter = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    // Starts at 9 so that the zero below must have been written by the call.
    UINT typeInfos = 9;
    EXPECT_EQ(counter->GetTypeInfoCount(&typeInfos), S_OK);
    EXPECT_EQ(typeInfos, 0u);
    // A writable array, because LPOLESTR is a pointer to non-const text and cannot take a literal.
    OLECHAR name[] = u"Add";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(counter->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, kDispIdAdd);
    OLECHAR other[] = u"Subtract";
    names[0] = other;
    EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);

    // The counter keeps a running total through the whole test: 5, then 5 - 2 = 3, then 3 + 10 =
    // 13 from the C-style call. The failed calls in between must not change it.
    LONG total = 0;
    ASSERT_EQ(Add(counter, I4(5), &total), S_OK);
    EXPECT_EQ(total, 5);
    // Passed by reference and as a 16-bit value, so the server has to follow the pointer and widen
    // -2 with its sign before adding.
    SHORT byRef = -2;
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_I2;
    ref.piVal = &byRef;
    ASSERT_EQ(Add(counter, ref, &total), S_OK);
    EXPECT_EQ(total, 3);

    VARIANT text{};
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"seven");  // a text that is no number
    // Starts at 99 so that 0, the index of the only argument, is seen to be written.
    UINT argErr = 99;
    EXPECT_EQ(Add(counter, text, &total, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Frees the BSTR, which stayed with this test because Add only borrowed it.
    VariantClear(&text);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A known member with no argument is a count error, while the unknown member 9 with the same
    // empty list is reported as not found.
    EXPECT_EQ(
        counter->Invoke(kDispIdAdd, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
        DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(counter->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // The same call as a C client makes it: slot 6 of the table, object first.
    using InvokeFn = HRESULT (*)(void*, DISPID, const IID*, LCID, WORD, DISPPARAMS*, VARIANT*,
                                 EXCEPINFO*, UINT*);
    using ReleaseFn = ULONG (*)(void*);
    // The first word of the object points to the table. Slots 0 to 2 are IUnknown, 3 to 5 the type
    // information and name methods, and 6 is Invoke.
    void* const* table = *reinterpret_cast<void* const* const*>(counter);
    VARIANT arg = I4(10);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result{};
    ASSERT_EQ(
        reinterpret_cast<InvokeFn>(table[6])(counter, kDispIdAdd, &IID_NULL, 0, DISPATCH_METHOD,
                                             &params, &result, nullptr, nullptr),
        S_OK);
    // 13 and not 10 shows that the call reached the same object with its earlier total of 3.
    EXPECT_EQ(result.lVal, 13);
    // Slot 2 is Release. The test holds the only reference, so the count must drop to zero.
    EXPECT_EQ(reinterpret_cast<ReleaseFn>(table[2])(counter), 0u);
}

TEST_F(Create, EventsReachAdvisedSinksUntilUnadvised) {
    RegisterServerByHand();
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(
        object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
        S_OK);
    IConnectionPoint* point = nullptr;
    // Only the event interface has a connection point; the general IDispatch is not accepted in
    // its place.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(DIID_ComTestCounterEvents, &point), S_OK);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_ComTestCounterEvents);

    std::vector<LONG> log;
    Sink first, second, deaf;
    // Both sinks write to one log so that the order of delivery can be compared. deaf has no log
    // and depends on being refused.
    first.log = second.log = &log;
    first.id = 1;
    second.id = 2;
    deaf.answersEvents = false;
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
    ASSERT_EQ(point->Advise(&first, &cookie1), S_OK);
    ASSERT_EQ(point->Advise(&second, &cookie2), S_OK);
    // The sink does not answer the event interface, so the connection is refused.
    EXPECT_EQ(point->Advise(&deaf, &cookie3), CONNECT_E_CANNOTCONNECT);
    // Zero is reserved to mean no connection, so a valid cookie must differ from it.
    EXPECT_NE(cookie1, 0u);
    EXPECT_NE(cookie2, 0u);
    EXPECT_NE(cookie1, cookie2);
    EXPECT_EQ(first.refs, 2u);  // held while advised

    IDispatch* counter = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&counter)), S_OK);
    LONG total = 0;
    ASSERT_EQ(Add(counter, I4(4), &total), S_OK);
    // One call reaches both sinks with the total 4, in the order in which they were advised.
    EXPECT_EQ(log, (std::vector<LONG>{1004, 2004}));

    ASSERT_EQ(point->Unadvise(cookie1), S_OK);
    // A used cookie is dead. The second attempt must fail without releasing the sink again, which
    // the count of 1 below confirms.
    EXPECT_EQ(point->Unadvise(cookie1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(first.refs, 1u);
    log.clear();
    ASSERT_EQ(Add(counter, I4(1), &total), S_OK);
    // The total goes from 4 to 5 and only sink 2 hears of it, hence 2005 alone.
    EXPECT_EQ(log, (std::vector<LONG>{2005}));

    DWORD cookie4 = 0;  // a new cookie, not a reused one
    ASSERT_EQ(point->Advise(&first, &cookie4), S_OK);
    EXPECT_NE(cookie4, cookie1);

    // Every other interface pointer goes first, so that the last Release can report zero. Both
    // sinks are still advised then: the second from the start, the first through cookie4.
    point->Release();
    container->Release();
    counter->Release();
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(first.refs, 1u);  // sinks released with the object
    EXPECT_EQ(second.refs, 1u);
}

TEST_F(Create, ModuleLoadedOncePerProcessAndUnloadedWhenUnused) {
    RegisterServerByHand();
    CoFreeUnusedLibraries();  // start from an unloaded module
    // Fatal, because the counts below are only right if the module begins unloaded.
    ASSERT_FALSE(ServerLoaded());
    // Other modules may already be in the table, so later checks compare with this number and not
    // with zero.
    const int modulesBefore = OrxComLoadedModuleCount();

    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&a)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&b)),
              S_OK);
    // The count is kept inside the module, so two separate copies would each report 1.
    EXPECT_EQ(CountersCreated(), 2);  // both from one loaded copy
    EXPECT_EQ(OrxComLoadedModuleCount(), modulesBefore + 1);

    a->Release();
    CoFreeUnusedLibraries();  // b still alive: the module stays
    EXPECT_TRUE(ServerLoaded());
    b->Release();

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_ComTestCounter, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock must outlast the factory it was made through: with no object and no factory left,
    // it alone keeps the module loaded.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    CoFreeUnusedLibraries();  // locked
    EXPECT_TRUE(ServerLoaded());
    // The first factory is gone, so the lock is undone through a new one. It counts for the module
    // and not for a single factory.
    ASSERT_EQ(CoGetClassObject(CLSID_ComTestCounter, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(FALSE);
    factory->Release();

    CoFreeUnusedLibraries();
    // With no objects, factories or locks left, the module must really leave the process and its
    // entry must leave the table.
    EXPECT_FALSE(ServerLoaded());
    EXPECT_EQ(OrxComLoadedModuleCount(), modulesBefore);

    ASSERT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&a)),
              S_OK);
    // The module's count starts over. A copy that had stayed loaded would report 3.
    EXPECT_EQ(CountersCreated(), 1);  // a fresh load
    a->Release();
}

TEST_F(Create, ThreadsCreateAndCallConcurrently) {
    RegisterServerByHand();
    auto work = [] {
        // Initialisation is per thread, so the fixture's com_ does not cover the workers.
        ComScope com;
        for (int i = 0; i < 40; ++i) {
            IDispatch* counter = nullptr;
            ASSERT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IDispatch, reinterpret_cast<void**>(&counter)),
                      S_OK);
            LONG total = 0;
            EXPECT_EQ(Add(counter, I4(i), &total), S_OK);
            // Each new counter starts at zero, so its total equals the one value added. Anything
            // else would mean that objects share state.
            EXPECT_EQ(total, i);
            counter->Release();
            // Runs at i = 0, 8, 16, 24 and 32, after this thread has released its counter, so an
            // unload can fall between or during the other thread's creations.
            if (i % 8 == 0) CoFreeUnusedLibraries();
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
}

TEST_F(Create, RegsvrRegistersAndUnregistersAModule) {
    std::string output;
    // With -s a successful run prints nothing, which the next check relies on.
    ASSERT_EQ(RunRegsvr("-s " + Quote(kServer), &output), 0) << output;
    EXPECT_EQ(output, "");

    // The tool stores the resolved path, so the expected value must also have links and relative
    // parts removed.
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(kServer.c_str(), resolved), nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                            (ClsidKey(CLSID_ComTestCounter) + "\\InprocServer32").c_str(), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    char path[PATH_MAX] = {};
    // In and out: the buffer size going in, the stored size coming back. The null value name in
    // the query means the default value.
    DWORD size = sizeof path;
    ASSERT_EQ(
        RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(path, resolved);

    // The name without a version finds the class, while the reverse lookup gives the versioned
    // name.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(Utf16(kComTestProgIdNoVersion).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ComTestCounter);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_ComTestCounter, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), Utf16(kComTestProgId));
    // The string comes from the COM task allocator and belongs to the caller.
    CoTaskMemFree(progId);
    IDispatch* counter = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    counter->Release();

    // Without -s the tool reports success in its output.
    ASSERT_EQ(RunRegsvr("-u " + Quote(kServer), &output), 0) << output;
    EXPECT_NE(output.find("DllUnregisterServer succeeded"), std::string::npos) << output;
    // Unregistering must undo all of it: the ProgID, the class and, as checked last, the class
    // key's folder on disk.
    EXPECT_EQ(CLSIDFromProgID(Utf16(kComTestProgId).c_str(), &clsid), CO_E_CLASSSTRING);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ComTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(fs::exists(fs::path(registry_.dir()) / "CLSID" / GuidText(CLSID_ComTestCounter)));
}

TEST_F(Create, RegsvrReportsFailures) {
    const std::string textFile = registry_.dir() + "/plain.txt";
    std::ofstream(textFile) << "text\n";
    struct Case {
        std::string args;
        int exitCode;
        const char* message;
    };
    // The exit code names the stage that failed: 2 for bad arguments, 1 for a path that cannot be
    // loaded, 3 for a missing entry point, 4 for an entry point that returned an error.
    const Case cases[] = {
        {"", 2, "a MODULE (the path of a module such as ORX.so) is needed"},
        {"-x " + Quote(kServer), 2, "unknown option; options: -u, -s, --help: -x"},
        {Quote(kServer) + " " + Quote(kServer), 2, "one MODULE only, not also"},
        {"/nonexistent/module.so", 1, "/nonexistent/module.so: No such file or directory"},
        {Quote(registry_.dir()), 1, "is a folder, not a module"},
        {Quote(textFile), 1, "cannot load"},
        {Quote(kEmptyModule), 3, "no entry point DllRegisterServer"},
        {"-u " + Quote(kEmptyModule), 3, "no entry point DllUnregisterServer"},
        {"COMTEST_FAIL_REGISTER", 4, "failed: 0x80040201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string output;
        // This entry is a marker, not an argument list: the tool runs on the normal server with a
        // variable of that name set, which it inherits from this process.
        if (c.args == "COMTEST_FAIL_REGISTER") {
            ::setenv("COMTEST_FAIL_REGISTER", "1", 1);
            // A non-fatal check, so the variable is removed again even when it fails and cannot
            // affect later runs.
            EXPECT_EQ(RunRegsvr(Quote(kServer), &output), c.exitCode);
            ::unsetenv("COMTEST_FAIL_REGISTER");
        } else {
            EXPECT_EQ(RunRegsvr(c.args, &output), c.exitCode);
        }
        // Looks for the message anywhere in the output, so surrounding text such as a path may
        // vary.
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

}  // namespace
