// Members through IDispatch::Invoke: the panel model's read members (value
// texts written only within the caller's string), and the arrays of
// TempdtRequestCall, AbnormalDutCall and AllprmtSetCall in both their forms -
// a short or long by reference (the first element of the caller's array,
// which has the room the type library states) and a one-dimensional
// SAFEARRAY (as many values as it holds) - end to end through the simulated
// board and the handler simulator; the statistics members and the Sttdt
// event.
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control/control.h"
#include "dialogue/dialogue.h"
#include "notify/notify.h"
#include "control_support.h"
#include "host/control_host.h"
#include "datamgr/report.h"
#include "datamgr/statistics.h"
#include "link/link.h"
#include "panel/panel.h"
#include "panel/text_slots.h"
#include "sim/handler/handler_parameters.h"
#include "sim/handler/handler_sim.h"
#include "sim/handler/handler_transfer.h"
#include "sim_board.h"

namespace {

constexpr DISPID kSttdtClear = 15, kAllprmtSet = 16, kPrmtSet = 17, kPageSet = 18, kPrmtGet = 19,
                 kPfldGet = 20, kPageGet = 21, kPageMem = 22, kPageFnc = 23, kTempdt = 25,
                 kDcmndExec = 26, kSttdtRequest = 27, kAbnormalDut = 30;

IDispatch* NewControl() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(
        OrxGetClassObject(CLSID_OrxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    IDispatch* control = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)),
              S_OK);
    factory->Release();
    return control;
}

// A SAFEARRAY owned by the test, filled with `fill`.
template <class T>
class Array {
  public:
    Array(VARTYPE vt, ULONG count, T fill) : psa_(SafeArrayCreateVector(vt, 1, count)) {
        EXPECT_NE(psa_, nullptr);
        for (ULONG i = 0; i < count; ++i) Data()[i] = fill;
    }
    ~Array() { EXPECT_EQ(SafeArrayDestroy(psa_), S_OK); }  // also: no lock left behind
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    T* Data() { return static_cast<T*>(psa_->pvData); }
    std::vector<T> Values() { return {Data(), Data() + psa_->rgsabound[0].cElements}; }
    SAFEARRAY* get() { return psa_; }
    SAFEARRAY** ref() { return &psa_; }

  private:
    SAFEARRAY* psa_;
};

VARIANTARG ArrayArg(VARTYPE vt, SAFEARRAY* psa) {
    VARIANTARG a{};
    a.vt = VT_ARRAY | vt;
    a.parray = psa;
    return a;
}
VARIANTARG ArrayRefArg(VARTYPE vt, SAFEARRAY** ppsa) {
    VARIANTARG a{};
    a.vt = VT_BYREF | VT_ARRAY | vt;
    a.pparray = ppsa;
    return a;
}

// ---- panel members -------------------------------------------------------------

class PanelMembers : public ::testing::Test {
  protected:
    void SetUp() override {
        orx::PanelReset();
        control_ = NewControl();
        ASSERT_NE(control_, nullptr);
    }
    void TearDown() override {
        control_->Release();
        orx::PanelReset();
    }
    std::int32_t CallLong(DISPID id, std::vector<VARIANTARG> args, VARTYPE type) {
        VARIANT r;
        EXPECT_EQ(Call(control_, id, std::move(args), &r), S_OK);
        EXPECT_EQ(r.vt, type);
        return type == VT_I2 ? r.iVal : r.lVal;
    }
    IDispatch* control_ = nullptr;
};

// A read writes its value text as 8-bit text into the caller's string, cut
// to what the string owns (its bytes and the two of its terminator).
TEST_F(PanelMembers, ReadsWriteTheirValueTextWithinTheCallersString) {
    ASSERT_EQ(orx::PanelStorePrmt(810, 3, 9, "-30.5", false), 0);
    ASSERT_EQ(orx::PanelSetField(1, 5, -1234), 0);
    struct Case {
        const char* name;
        DISPID id;
        std::int16_t pg, fld, sw;
        const OLECHAR* string;  // nullptr: a null string
        std::int32_t result;
        const char* text;  // the string's bytes after the call (nullptr: stays null)
    };
    const Case kCases[] = {
        {"value and its text", kPrmtGet, 810, 3, 1, OLESTR("ABCDEFGH"), -305, "-30.5"},
        {"mode 0: the type, text only narrowed", kPrmtGet, 810, 3, 0, OLESTR("ABCDEFGH"), 9,
         "ABCDEFGH"},
        {"text parameter", kPrmtGet, 116, 1, 1, OLESTR("ABCDEFGH"), 7, "LOTNAME"},
        {"text parameter filling the string exactly", kPrmtGet, 116, 1, 1, OLESTR("ABC"), 7,
         "LOTNAME"},
        {"number cut to a one-character string", kPrmtGet, 810, 3, 1, OLESTR("A"), -305, "-30"},
        {"number cut to an empty string", kPrmtGet, 810, 3, 1, OLESTR(""), -305, "-"},
        {"text cut to a two-character string", kPrmtGet, 116, 1, 1, OLESTR("AB"), 7, "LOTNA"},
        {"null string: the result only", kPrmtGet, 810, 3, 1, nullptr, -305, nullptr},
        {"field value and its text", kPfldGet, 1, 5, 1, OLESTR("ABCDEFGH"), -1234, "-123.4"},
        {"field type", kPfldGet, 1, 5, 0, OLESTR("ABCDEFGH"), 9, "ABCDEFGH"},
        {"text field cut", kPfldGet, 1, 90, 1, OLESTR("AB"), 29, "1   2"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BSTR string = c.string != nullptr ? SysAllocString(c.string) : nullptr;
        const std::size_t owned = c.string != nullptr ? SysStringByteLen(string) + 2 : 0;
        const std::int32_t result =
            CallLong(c.id, {I2(c.pg), I2(c.fld), BstrRef(&string), I2(c.sw)}, VT_I4);
        EXPECT_EQ(result, c.result);  // a text's full length, however much fits
        if (c.text == nullptr) {
            EXPECT_EQ(string, nullptr);
            continue;
        }
        const auto* bytes = reinterpret_cast<const char*>(string);
        ASSERT_LE(std::strlen(c.text) + 1, owned);
        EXPECT_EQ(std::string(bytes), c.text);  // terminated within the string
        SysFreeString(string);
    }
}

// What late-bound callers pass: numbers of another type or as texts, and
// variables as variants by reference, whose own storage the member writes.
TEST_F(PanelMembers, LateBoundArgumentsAreCoercedAndVariablesWrittenInPlace) {
    BSTR five = SysAllocString(OLESTR(" 116 ")), notNumber = SysAllocString(OLESTR("x"));
    auto text = [](BSTR value) {
        VARIANTARG a{};
        a.vt = VT_BSTR;
        a.bstrVal = value;
        return a;
    };
    auto r8 = [](double value) {
        VARIANTARG a{};
        a.vt = VT_R8;
        a.dblVal = value;
        return a;
    };
    VARIANT pageVariable{};  // a script's variable holding the page number
    pageVariable.vt = VT_I4;
    pageVariable.lVal = 116;
    VARIANTARG pageByRef{};
    pageByRef.vt = VT_BYREF | VT_VARIANT;
    pageByRef.pvarVal = &pageVariable;
    struct Case {
        const char* name;
        VARIANTARG page;  // PrmtGetCall's short pg
        HRESULT hr;
    };
    const Case kCases[] = {
        {"long literal (.NET)", I4(116), S_OK},
        {"text holding the number", text(five), S_OK},
        {"floating value, rounded", r8(116.4), S_OK},
        {"variable by reference (script, VB)", pageByRef, S_OK},
        {"long beyond a short", I4(70000), DISP_E_OVERFLOW},
        {"text that is no number", text(notNumber), DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The value text goes into a variant's string, reached by reference.
        VARIANT ptrVariable{};
        ptrVariable.vt = VT_BSTR;
        ptrVariable.bstrVal = SysAllocString(OLESTR("ABCDEFGH"));
        VARIANTARG ptrByRef{};
        ptrByRef.vt = VT_BYREF | VT_VARIANT;
        ptrByRef.pvarVal = &ptrVariable;
        VARIANT r;
        UINT argErr = 99;
        EXPECT_EQ(Call(control_, kPrmtGet, {c.page, I2(1), ptrByRef, I2(1)}, &r, DISPATCH_METHOD,
                       &argErr),
                  c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(r.lVal, 7);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(ptrVariable.bstrVal)), "LOTNAME");
        } else {
            EXPECT_EQ(argErr, 3u) << "the page is the first argument";
            EXPECT_EQ(OleText(ptrVariable.bstrVal), OLESTR("ABCDEFGH")) << "nothing converted";
        }
        VariantClear(&ptrVariable);
    }
    SysFreeString(five);
    SysFreeString(notNumber);
}

// A by-reference argument must come with its own type: a variant by
// reference holding another type is refused, not written through a copy.
// (An array argument refuses a variant holding one value whatever its type:
// see ArrayArgumentsInEveryFormAHostPassesThem.)
TEST_F(PanelMembers, ByReferenceVariablesOfAnotherTypeAreRefused) {
    VARIANT holder{};
    holder.vt = VT_I2;  // a short where AbnormalDutCall's long* belongs
    holder.iVal = 77;
    VARIANTARG byRef{};
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &holder;
    BSTR buf = SysAllocString(OLESTR("AB"));
    VARIANT r;
    EXPECT_EQ(Call(control_, DispidOf("AbnormalDutCall"), {BstrRef(&buf), byRef, I4(0)}, &r),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(holder.iVal, 77);
    // The right type, written in the caller's variant: DcmndExecCall's
    // result word (one long, no array).
    holder.vt = VT_I4;
    holder.lVal = 77;
    Bstr command(OLESTR("A007"));
    EXPECT_EQ(Call(control_, DispidOf("DcmndExecCall"),
                   {BstrRef(&buf), BstrRef(command.ref()), I2(0), byRef, I4(0)}, &r),
              S_OK);
    EXPECT_EQ(holder.vt, VT_I4);
    SysFreeString(buf);
}

TEST_F(PanelMembers, PagesMembersAndKeys) {
    orx::PanelSetCurrentPage(500);
    orx::PanelSetCurrentPage(810);
    struct Case {
        const char* name;
        DISPID id;
        std::vector<std::int16_t> args;
        std::int16_t result;
    };
    const std::vector<Case> kCases{
        {"current page", kPageGet, {0}, 810},
        {"previous page", kPageGet, {1}, 500},
        {"another selector", kPageGet, {70}, 0},
        {"member word 1", kPageMem, {1}, static_cast<std::int16_t>(orx::PanelPageMember(1))},
        {"member word 2", kPageMem, {2}, static_cast<std::int16_t>(orx::PanelPageMember(2))},
        {"member word 3", kPageMem, {3}, static_cast<std::int16_t>(orx::PanelPageMember(3))},
        {"no member word 0", kPageMem, {0}, 0},
        {"key past the end of page 810's three", kPageFnc, {810, 3}, 0},
        {"page without keys", kPageFnc, {11, 0}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<VARIANTARG> args;
        for (std::int16_t a : c.args) args.push_back(I2(a));
        EXPECT_EQ(CallLong(c.id, args, VT_I2), c.result);
    }
}

// A key really runs: with MachineConfig word 11 set, page 810's key 1 settles
// the lock into ActiveConfig word 11, which key 2 returns.
TEST_F(PanelMembers, PageFncRunsTheKey) {
    EXPECT_EQ(CallLong(kPageFnc, {I2(810), I2(2)}, VT_I2), 0);
    ASSERT_EQ(orx::PanelStorePrmt(810, 11, 3, "1", false), 0);
    EXPECT_EQ(CallLong(kPageFnc, {I2(810), I2(1)}, VT_I2), 0);
    EXPECT_EQ(orx::PanelActiveConfig(11), 1);
    EXPECT_EQ(CallLong(kPageFnc, {I2(810), I2(2)}, VT_I2), 1);
}

// The page families' routines are in place once a control exists: sort
// assignment (page 123's layout check), test sites (page 105) and the slot
// capacity (page 106).
TEST_F(PanelMembers, PageFamilyKeysAnswerThroughTheControl) {
    EXPECT_EQ(CallLong(kPageFnc, {I2(123), I2(2)}, VT_I2), 0);  // slot 7 holds the default
    orx::SlotFirst[7] = 1;
    EXPECT_EQ(CallLong(kPageFnc, {I2(123), I2(2)}, VT_I2), 22);
    ASSERT_EQ(orx::PanelStorePrmt(102, 2, 3, "5", false), 0);  // 8 sites, 0..7 on
    ASSERT_EQ(orx::PanelStorePrmt(105, 7, 3, "0", false), 0);
    EXPECT_EQ(CallLong(kPageFnc, {I2(105), I2(0)}, VT_I2), 0);
    for (int s = 0; s < 7; ++s) ASSERT_EQ(orx::PanelStorePrmt(105, s, 3, "0", false), 0);
    EXPECT_EQ(CallLong(kPageFnc, {I2(105), I2(0)}, VT_I2), 1);
    ASSERT_EQ(orx::PanelStorePrmt(103, 3, 6, "12.0", false), 0);
    EXPECT_EQ(CallLong(kPageFnc, {I2(106), I2(0)}, VT_I2), 0);
    EXPECT_EQ(orx::PanelReadField(106, 0, {}, 1), 11);  // 1365 / 120
}

// ---- array arguments, end to end ---------------------------------------------------

// A control with its window, the real link thread on the simulated board and
// the handler simulator answering. Protocol time stands still: no wait here
// can time out.
class ArrayMembers : public ::testing::Test {
  protected:
    void SetUp() override {
        OrxClockUseTest(TRUE, 1000000, 0);
        sim::BoardPowerOn();
        sim::HandlerDefaults();
        const std::int16_t none[] = {0};
        (void)AbnormalDutStore(none);
        control_ = NewControl();
        ASSERT_NE(control_, nullptr);
        IOleObject* ole = nullptr;
        ASSERT_EQ(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr),
                  S_OK);
        ole->Release();
    }
    void TearDown() override {
        if (linked_) {
            VARIANT r;
            EXPECT_EQ(Call(control_, DispidOf("DtmgrInitCall"), {I4(0)}, &r), S_OK);
            LinkShutdown();
            sim::HandlerStop();
        }
        control_->Release();
        PumpMessages();
        OrxClockUseTest(FALSE, 0, 0);
    }
    // DtmgrInitCall with the control's window; returns once the handler's
    // identification has brought the link up.
    void StartLink() {
        sim::HandlerStart();
        VARIANT r;
        ASSERT_EQ(Call(control_, DispidOf("DtmgrInitCall"),
                       {I4(GetLong(control_, DispidOf("Handle")))}, &r),
                  S_OK);
        linked_ = true;
        ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F66).has_value()) << "no S1F66 answer";
        // The link opens right after the answer has gone out.
        ASSERT_TRUE(orxhost::PumpUntil([] { return linkDown.load() == 0; }));
    }
    std::int16_t Tempdt(VARIANTARG dt) {
        BSTR buf = nullptr;
        VARIANT r;
        EXPECT_EQ(Call(control_, kTempdt, {BstrRef(&buf), dt, I4(0)}, &r), S_OK);
        EXPECT_EQ(r.vt, VT_I2);
        return r.iVal;
    }
    HRESULT Abnormal(VARIANTARG dt) {
        BSTR buf = nullptr;
        VARIANT r;
        const HRESULT hr = Call(control_, kAbnormalDut, {BstrRef(&buf), dt, I4(0)}, &r);
        if (hr == S_OK) {
            EXPECT_EQ(r.vt, VT_I4);
            EXPECT_EQ(r.lVal, 0);
        }
        return hr;
    }
    IDispatch* control_ = nullptr;
    bool linked_ = false;
};

TEST_F(ArrayMembers, TemperaturesFillAnArrayAsFarAsItReaches) {
    StartLink();  // the handler answers S2F131 with 250, -100, 300
    struct Case {
        const char* name;
        ULONG size;
        bool byRef;
        std::vector<std::int16_t> after;
    };
    const Case kCases[] = {
        {"room for more", 5, false, {250, -100, 300, -7, -7}},
        {"by reference", 5, true, {250, -100, 300, -7, -7}},
        {"room for two", 2, false, {250, -100}},
        {"room for none", 0, true, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Array<std::int16_t> dt(VT_I2, c.size, -7);
        EXPECT_EQ(Tempdt(c.byRef ? ArrayRefArg(VT_I2, dt.ref()) : ArrayArg(VT_I2, dt.get())), 0);
        EXPECT_EQ(dt.Values(), c.after);
    }
}

// A host's array passed as its first short by reference (VT_BYREF|VT_I2), as
// a VB host passes dt(0) ByRef: every temperature goes in, and never more
// than the room the type library states (guards after it stay).
TEST_F(ArrayMembers, TemperaturesThroughAShortByReferenceFillTheHostsArray) {
    StartLink();
    using Bytes = std::vector<std::uint8_t>;
    auto i2 = [](Bytes& out, std::int16_t v) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    // L,1 { I2[119] 1..119 }: the fullest reply one block carries.
    Bytes fullest{0x01, 0x01, 0x69, 119};
    for (int v = 1; v <= 119; ++v) i2(fullest, static_cast<std::int16_t>(v));
    // L,119 { 118 empty U2, I2 -5 }: the highest index an element reaches.
    Bytes lastIndex{0x01, 119};
    for (int k = 0; k < 118; ++k) lastIndex.insert(lastIndex.end(), {0xA9, 0x00});
    lastIndex.insert(lastIndex.end(), {0x69, 0x01});
    i2(lastIndex, -5);
    // L,255 naming more elements than the block holds: 60 I2 and a cut one.
    Bytes more{0x01, 0xFF};
    for (int k = 0; k < 60; ++k) {
        more.insert(more.end(), {0x69, 0x01});
        i2(more, static_cast<std::int16_t>(1000 + k));
    }
    more.push_back(0x69);
    ASSERT_EQ(fullest.size(), 242u);
    ASSERT_EQ(lastIndex.size(), 242u);
    ASSERT_EQ(more.size(), 243u);

    constexpr std::size_t kRoom = orx::kTempdtValuesMax;
    using Host = std::array<std::int16_t, kRoom + 8>;  // the room, then guards
    auto expect = [](std::size_t first, std::vector<std::int16_t> values) {
        Host h;
        h.fill(-7);
        for (std::size_t k = 0; k < values.size(); ++k) h[first + k] = values[k];
        return h;
    };
    std::vector<std::int16_t> oneTo119(119), from1000(60);
    for (std::size_t k = 0; k < 119; ++k) oneTo119[k] = static_cast<std::int16_t>(k + 1);
    for (std::size_t k = 0; k < 60; ++k) from1000[k] = static_cast<std::int16_t>(1000 + k);
    struct Case {
        const char* name;
        const Bytes* reply;  // nullptr: the simulator's own L,3 { I2 250, I2 -100, I2 300 }
        Host after;
    };
    const Case kCases[] = {
        {"three temperatures", nullptr, expect(0, {250, -100, 300})},
        {"the fullest reply", &fullest, expect(0, oneTo119)},
        {"an element at the last index", &lastIndex, expect(118, {-5})},
        {"a list naming more than its block holds", &more, expect(0, from1000)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::thread answer;
        if (c.reply != nullptr) {
            ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F131, sim::ReplyFault::Withhold));
            sim::HandlerClearReceived();
            answer = std::thread([reply = *c.reply] {
                const auto m = sim::HandlerWaitFor(sim::kS2F131);
                if (!m) return;
                sim::HandlerSend send{static_cast<std::uint16_t>(sim::kS2F131 + 1)};
                send.transaction = m->transaction;
                (void)sim::HandlerSendMessage(send, reply);
            });
        }
        Host host;
        host.fill(-7);
        EXPECT_EQ(Tempdt(I2Ref(host.data())), 0);
        if (answer.joinable()) answer.join();
        EXPECT_EQ(host, c.after);
        ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F131, sim::ReplyFault::None));
    }
}

// What a host's window sees of the array while the request waits: run by a
// message posted before the call, which the reply wait dispatches.
struct DuringWait {
    SAFEARRAY* array = nullptr;
    ULONG locks = 0;
    HRESULT destroy = S_OK;
    bool ran = false;
};
DuringWait gDuringWait;
constexpr UINT kDuringWaitMessage = WM_USER + 7;

LRESULT CALLBACK DuringWaitProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kDuringWaitMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
    gDuringWait.ran = true;
    gDuringWait.locks = gDuringWait.array->cLocks;
    gDuringWait.destroy = SafeArrayDestroy(gDuringWait.array);
    // The request is out; let the handler's held answer go.
    EXPECT_TRUE(sim::HandlerWaitFor(sim::kS2F131).has_value());
    EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS2F131), 1u);
    return 0;
}

TEST_F(ArrayMembers, ArrayIsLockedWhileTheRequestWaits) {
    StartLink();
    Array<std::int16_t> dt(VT_I2, 3, 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DuringWaitProc;
    wc.lpszClassName = "OrxDuringWait";
    static const ATOM registered = RegisterClassA(&wc);
    ASSERT_NE(registered, 0);
    const HWND window =
        CreateWindowExA(0, "OrxDuringWait", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    gDuringWait = DuringWait{dt.get()};
    sim::HandlerClearReceived();
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F131, sim::ReplyFault::Withhold));
    ASSERT_TRUE(PostMessageA(window, kDuringWaitMessage, 0, 0));

    EXPECT_EQ(Tempdt(ArrayArg(VT_I2, dt.get())), 0);
    EXPECT_TRUE(gDuringWait.ran);
    EXPECT_EQ(gDuringWait.locks, 1u);
    EXPECT_EQ(gDuringWait.destroy, DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(dt.get()->cLocks, 0u);  // unlocked again after the call
    EXPECT_EQ(dt.Values(), (std::vector<std::int16_t>{250, -100, 300}));
    DestroyWindow(window);
}

// The abnormal table of a handler report: count 2, triples (1, 5, 7), (2, 6, 8).
TEST_F(ArrayMembers, AbnormalTableGoesIntoAnArrayCutToItsSize) {
    StartLink();
    const std::int16_t report[] = {2, 1, 5, 7, 2, 6, 8};
    (void)sim::HandlerReportAbnormal(report);
    // The link thread stores the table, then posts Fstop to the control.
    ASSERT_TRUE(orxhost::PumpUntil([] {
        AbnormalDutCells table{};
        return AbnormalDutCopy(table) == 7u;
    }));
    struct Case {
        const char* name;
        ULONG size;
        bool byRef;
        std::vector<std::int32_t> after;
    };
    const Case kCases[] = {
        {"exactly seven", 7, false, {2, 1, 5, 7, 2, 6, 8}},
        {"room for more, by reference", 9, true, {2, 1, 5, 7, 2, 6, 8, -9, -9}},
        {"three: count and first triple cut", 3, false, {2, 1, 5}},
        {"none", 0, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Array<std::int32_t> dt(VT_I4, c.size, -9);
        EXPECT_EQ(Abnormal(c.byRef ? ArrayRefArg(VT_I4, dt.ref()) : ArrayArg(VT_I4, dt.get())),
                  S_OK);
        EXPECT_EQ(dt.Values(), c.after);
    }
}

// A host's array passed as its first long by reference (VT_BYREF|VT_I4): the
// count and its triples, 3n + 1 values, never more than 193 (guards after
// them stay), also when the report names more than 64 devices.
TEST_F(ArrayMembers, AbnormalTableThroughALongByReferenceFillsTheHostsArray) {
    StartLink();
    std::vector<std::int16_t> seventy{70};
    for (std::int16_t d = 1; d <= 70; ++d) seventy.insert(seventy.end(), {d, 1, 2});
    using Host = std::array<std::int32_t, kAbnormalDutCells + 4>;
    auto expect = [](std::vector<std::int32_t> values) {
        Host h;
        h.fill(-9);
        std::copy(values.begin(), values.end(), h.begin());
        return h;
    };
    std::vector<std::int32_t> first64{64};
    for (std::int32_t d = 1; d <= 64; ++d) first64.insert(first64.end(), {d, 1, 2});
    struct Case {
        const char* name;
        std::vector<std::int16_t> report;
        Host after;
    };
    const Case kCases[] = {
        {"two devices", {2, 1, 5, 7, 2, 6, 8}, expect({2, 1, 5, 7, 2, 6, 8})},
        {"seventy devices named: the first 64", seventy, expect(first64)},
        {"none", {0}, expect({0})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)sim::HandlerReportAbnormal(c.report);
        // The link thread stores the table, then posts Fstop to the control.
        static std::int32_t wanted;
        wanted = c.after[0];
        ASSERT_TRUE(orxhost::PumpUntil([] {
            AbnormalDutCells table{};
            (void)AbnormalDutCopy(table);
            return table[0] == wanted && (sim::BoardFlags() & kFlagHandlerExchange) == 0;
        }));
        Host host;
        host.fill(-9);
        EXPECT_EQ(Abnormal(I4Ref(host.data())), S_OK);
        EXPECT_EQ(host, c.after);
    }
}

TEST_F(ArrayMembers, EmptyAbnormalTableWritesTheSingleZero) {
    Array<std::int32_t> dt(VT_I4, 4, -9);
    EXPECT_EQ(Abnormal(ArrayArg(VT_I4, dt.get())), S_OK);  // no link needed
    EXPECT_EQ(dt.Values(), (std::vector<std::int32_t>{0, -9, -9, -9}));
    std::int32_t count = -9;
    EXPECT_EQ(Abnormal(I4Ref(&count)), S_OK);
    EXPECT_EQ(count, 0);
}

// Arrays of another element type or shape, or no array at all, are refused
// before anything runs; an array already locked by its owner is taken.
TEST_F(ArrayMembers, ArraysOfTheWrongKindAreRefused) {
    const std::int16_t report[] = {1, 4, 5, 6};
    ASSERT_EQ(AbnormalDutStore(report), 1);
    Array<std::int16_t> shorts(VT_I2, 4, -9);
    Array<std::int32_t> unsignedLongs(VT_UI4, 4, 0);
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_I4, 2, bounds);
    SAFEARRAY* none = nullptr;
    struct Case {
        const char* name;
        VARIANTARG dt;
        HRESULT hr;
    };
    const Case kCases[] = {
        {"shorts for longs", ArrayArg(VT_I2, shorts.get()), DISP_E_TYPEMISMATCH},
        {"unsigned longs (same size, another type)", ArrayArg(VT_I4, unsignedLongs.get()),
         DISP_E_TYPEMISMATCH},
        {"two dimensions", ArrayArg(VT_I4, square), DISP_E_TYPEMISMATCH},
        {"null array", ArrayArg(VT_I4, nullptr), E_POINTER},
        {"null array by reference", ArrayRefArg(VT_I4, &none), E_POINTER},
        {"null reference", ArrayRefArg(VT_I4, nullptr), E_POINTER},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Abnormal(c.dt), c.hr);
    }
    EXPECT_EQ(shorts.Values(), (std::vector<std::int16_t>(4, -9)));
    EXPECT_EQ(shorts.get()->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(square), S_OK);

    // Members whose by-reference arguments are single values take no array
    // (DcmndExecCall's result word `dt`; rgvarg holds it at index 1).
    Array<std::int32_t> word(VT_I4, 1, 0);
    BSTR buf = nullptr;
    Bstr command(OLESTR("A007"));
    VARIANT r;
    UINT argErr = 99;
    EXPECT_EQ(
        Call(control_, DispidOf("DcmndExecCall"),
             {BstrRef(&buf), BstrRef(command.ref()), I2(0), ArrayArg(VT_I4, word.get()), I4(0)}, &r,
             DISPATCH_METHOD, &argErr),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);

    // The owner's own lock does not keep the member out; its count is kept.
    Array<std::int32_t> locked(VT_I4, 2, -9);
    ASSERT_EQ(SafeArrayLock(locked.get()), S_OK);
    EXPECT_EQ(Abnormal(ArrayArg(VT_I4, locked.get())), S_OK);
    EXPECT_EQ(locked.get()->cLocks, 1u);
    EXPECT_EQ(locked.Values(), (std::vector<std::int32_t>{1, 4}));
    ASSERT_EQ(SafeArrayUnlock(locked.get()), S_OK);
}

// ---- parameter, page and direct-command members, end to end -----------------------

class SetMembers : public ArrayMembers {
  protected:
    void SetUp() override {
        ArrayMembers::SetUp();
        orx::PanelReset();
    }
    void TearDown() override {
        ArrayMembers::TearDown();
        orx::PanelReset();
    }
};

// PrmtSetCall: the text is narrowed, stored, sent, and the stored value's
// text comes back in it; the first device change also sends the flag.
TEST_F(SetMembers, PrmtSetSendsTheValueAndWritesItsTextBack) {
    StartLink();
    BSTR buf = nullptr;
    Bstr txt(OLESTR("-1.57"));
    VARIANT r;
    ASSERT_EQ(
        Call(control_, kPrmtSet, {BstrRef(&buf), I2(810), I2(3), BstrRef(txt.ref()), I4(0)}, &r),
        S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(txt.get())), "-1.5");
    EXPECT_EQ(sim::HandlerKeptParameter(810, 3), (sim::KeptParameter{9, "", -15}));
    EXPECT_EQ(sim::HandlerKeptParameter(70, 0), (sim::KeptParameter{3, "", 1}));
    // A text of 64 characters is refused before anything is stored.
    Bstr tooLong(OleText(64, OLECHAR('1')));
    ASSERT_EQ(Call(control_, kPrmtSet,
                   {BstrRef(&buf), I2(810), I2(3), BstrRef(tooLong.ref()), I4(0)}, &r),
              S_OK);
    EXPECT_EQ(r.lVal, 13);
}

// PageSetCall's dtp: all five values, into a SAFEARRAY or through a short by
// reference to the first of the caller's five (and never past them).
TEST_F(SetMembers, PageSetFillsDtpAsFarAsItReaches) {
    StartLink();
    const std::int16_t m1 = static_cast<std::int16_t>(orx::PanelMemberWord(100, 1)->load());
    const std::int16_t m2 = static_cast<std::int16_t>(orx::PanelMemberWord(100, 2)->load());
    const std::int16_t m3 = static_cast<std::int16_t>(orx::PanelMemberWord(100, 3)->load());
    BSTR buf = nullptr;
    VARIANT r;
    Array<std::int16_t> dtp(VT_I2, 5, -7);
    ASSERT_EQ(
        Call(control_, kPageSet, {BstrRef(&buf), ArrayArg(VT_I2, dtp.get()), I2(100), I4(0)}, &r),
        S_OK);
    EXPECT_EQ(r.vt, VT_I2);
    EXPECT_EQ(r.iVal, 0);
    EXPECT_EQ(dtp.Values(), (std::vector<std::int16_t>{0, 100, m1, m2, m3}));
    EXPECT_EQ(orx::PanelPageGet(0), 100);

    const std::int16_t n1 = static_cast<std::int16_t>(orx::PanelMemberWord(0, 1)->load());
    const std::int16_t n2 = static_cast<std::int16_t>(orx::PanelMemberWord(0, 2)->load());
    const std::int16_t n3 = static_cast<std::int16_t>(orx::PanelMemberWord(0, 3)->load());
    std::array<std::int16_t, 7> guarded{-7, -7, -7, -7, -7, -7, -7};
    ASSERT_EQ(Call(control_, kPageSet, {BstrRef(&buf), I2Ref(guarded.data()), I2(0), I4(0)}, &r),
              S_OK);
    EXPECT_EQ(r.iVal, 0);
    EXPECT_EQ(guarded, (std::array<std::int16_t, 7>{0, 0, n1, n2, n3, -7, -7}));
    EXPECT_EQ(orx::PanelPageGet(0), 0);
}

// DcmndExecCall: the status line as 8-bit text in `buf`, cut to the string's
// storage; the result word in `dt`.
TEST_F(SetMembers, DcmndExecWritesItsLineWithinTheString) {
    StartLink();
    sim::HandlerSetPointResult("A007", 0x13000000);
    struct Case {
        const char* name;
        const OLECHAR* buf;
        const char* line;
    };
    const Case kCases[] = {
        {"sixteen characters hold the line", OLESTR("................"),
         "PUSHER 1        A007      ON    "},
        {"four characters hold nine bytes and the NUL", OLESTR("...."), "PUSHER 1 "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Bstr buf{OleText(c.buf)};
        Bstr command(OLESTR("A007"));
        std::int32_t dt = -1;
        VARIANT r;
        ASSERT_EQ(Call(control_, kDcmndExec,
                       {BstrRef(buf.ref()), BstrRef(command.ref()), I2(0), I4Ref(&dt), I4(0)}, &r),
                  S_OK);
        EXPECT_EQ(r.vt, VT_I4);
        EXPECT_EQ(r.lVal, 0);
        EXPECT_EQ(dt, 0x13000000);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.get())), c.line);
    }
}

// A remote set of a device parameter: the control's window sends the flag
// once, after the S7F68.
TEST_F(SetMembers, RemoteSetSendsTheFlagThroughTheControlsWindow) {
    StartLink();
    sim::HandlerClearReceived();
    (void)sim::HandlerRemoteSet(810, 3, "12.5");
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F68).has_value());
    ASSERT_TRUE(orxhost::PumpUntil([] { return sim::HandlerKeptParameter(70, 0).has_value(); }));
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F65).has_value());  // recorded after its answer
    std::vector<std::uint16_t> codes;
    for (const sim::HandlerMessage& m : sim::HandlerReceived()) codes.push_back(m.code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{sim::kS7F68, sim::kS7F65}));
    EXPECT_EQ(orx::PanelPrmtText(810, 3), "12.5");
}

// ---- statistics and the full parameter transfer ------------------------------------

class TransferMembers : public ArrayMembers {
  protected:
    void SetUp() override {
        ArrayMembers::SetUp();
        orx::PanelReset();
        orx::TextSlotsReset();
        orx::SttdtStoreReset();
    }
    void TearDown() override {
        ArrayMembers::TearDown();
        orx::PanelReset();
        orx::TextSlotsReset();
    }
    // AllprmtSetCall (buf, name, data, type, dt, hwnd); the result (VT_I2).
    HRESULT Allprmt(VARIANTARG data, std::int32_t dt, std::int32_t hwnd, std::int16_t& result,
                    const OLECHAR* name = OLESTR(""), VARIANTARG* type = nullptr) {
        BSTR buf = nullptr;
        Bstr text(name);
        std::int16_t typeValue = 0;
        VARIANT r;
        const HRESULT hr = Call(control_, kAllprmtSet,
                                {BstrRef(&buf), BstrRef(text.ref()), data,
                                 type != nullptr ? *type : I2Ref(&typeValue), I4(dt), I4(hwnd)},
                                &r);
        if (hr == S_OK) {
            EXPECT_EQ(r.vt, VT_I2);
            result = r.iVal;
        }
        return hr;
    }
    std::int16_t Statistics(DISPID id, std::int16_t dt, std::int16_t kind) {
        Bstr buf(OleText(32, OLECHAR(' ')));
        Bstr lot(OLESTR("IGNORED"));
        VARIANT r;
        EXPECT_EQ(Call(control_, id,
                       {BstrRef(buf.ref()), BstrRef(lot.ref()), I2(dt), I2(kind),
                        I4(GetLong(control_, DispidOf("Handle")))},
                       &r),
                  S_OK);
        EXPECT_EQ(r.vt, VT_I2);
        return r.iVal;
    }
};

TEST_F(TransferMembers, StatisticsMembersAndTheDownloadAnswer) {
    StartLink();
    const std::vector<std::int32_t> values{5, 6, 7};
    ASSERT_TRUE(sim::HandlerSetStatistics(1, 3, values));
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS6F101, 2));
    EXPECT_EQ(Statistics(kSttdtClear, 1, 3), 2);
    EXPECT_EQ(sim::HandlerStatistics(1, 3), std::vector<std::int32_t>(3, 0));
    ASSERT_TRUE(sim::HandlerSetStatistics(1, 3, values));
    EXPECT_EQ(Statistics(kSttdtRequest, 1, 3), 0);
    EXPECT_EQ(orx::SttdtGet(1, 3, 2), 7);
    EXPECT_EQ(orx::TextSlotText(static_cast<int>(orx::TextSlot::LotName)), "LOT-A");

    std::int32_t unused = 0;
    std::int16_t result = -1;
    ASSERT_EQ(
        Allprmt(I4Ref(&unused), 0, GetLong(control_, DispidOf("Handle")), result, OLESTR("SET42")),
        S_OK);
    EXPECT_EQ(result, 0);
    const auto set = sim::HandlerDownloadedSet();
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->first, "SET42");  // narrowed to 8-bit text before it is sent
    EXPECT_EQ(set->types.size(), 4114u);
    EXPECT_EQ(orx::TextSlotText(static_cast<int>(orx::TextSlot::FileName)), "SET42");
}

TEST_F(TransferMembers, SttdtEventCarriesTheNotice) {
    auto* sink = new RecordingSink(IID_DOrxEvents);
    AdviseSink(control_, IID_DOrxEvents, sink);
    StartLink();
    sink->events.clear();
    (void)sim::HandlerReportSttdt(3, 7, 100, 200);
    static RecordingSink* watched = nullptr;
    watched = sink;
    ASSERT_TRUE(orxhost::PumpUntil([] {
        for (const FiredEvent& e : watched->events)
            if (e.dispid == kEventSttdt) return true;
        return false;
    }));
    const FiredEvent& e = sink->events.back();
    EXPECT_EQ(e.dispid, kEventSttdt);
    EXPECT_EQ(e.types, (std::vector<VARTYPE>{VT_I2, VT_I2, VT_I4, VT_I4}));
    EXPECT_EQ(e.values, (std::vector<std::int32_t>{3, 7, 200, 0x00070003}));
    sink->Release();
}

// The local forms with hwnd 0 write only within a SAFEARRAY; through a long
// by reference the report never passes its 28,000 bytes.
TEST_F(TransferMembers, LocalFormsKeepToTheCallersArray) {
    std::int16_t result = -1;
    // The report: cut to a 40-byte array, NUL-terminated inside it.
    Array<std::int32_t> small(VT_I4, 10, -1);
    ASSERT_EQ(Allprmt(ArrayArg(VT_I4, small.get()), 20, 0, result), S_OK);
    EXPECT_EQ(result, 39);
    const auto* text = reinterpret_cast<const char*>(small.Data());
    EXPECT_EQ(std::strlen(text), 39u);
    EXPECT_EQ(std::string(text, 22), "OPERATION DATA :12345;");

    // Through a long by reference: the widest report, within 28,000 bytes.
    for (int set = 1; set <= 2; ++set)
        for (int item = 1; item <= 8; ++item)
            for (std::size_t w = 0; w < orx::SttdtItemWords(set, item); ++w)
                (void)orx::SttdtPut(set, item, w, INT32_MIN);
    orx::PanelPrmtWord(102, 2)->store(6);
    std::vector<std::int32_t> block(orx::kReportSizeMax / 4 + 16, 0x5A5A5A5A);
    ASSERT_EQ(Allprmt(I4Ref(block.data()), 29, 0, result), S_OK);
    EXPECT_GT(result, 27000);
    const auto* report = reinterpret_cast<const char*>(block.data());
    EXPECT_EQ(std::strlen(report), static_cast<std::size_t>(result));
    for (std::size_t i = orx::kReportSizeMax / 4; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0x5A5A5A5A);

    // Size query by reference; export into an array with room for two records.
    std::int32_t bytes = 0;
    ASSERT_EQ(Allprmt(I4Ref(&bytes), 0, 0, result), S_OK);
    EXPECT_EQ(result, static_cast<std::int16_t>(bytes & 0xFFFF));
    EXPECT_GT(bytes, 40000);
    Array<std::int32_t> two(VT_I4, 8, -1);
    ASSERT_EQ(Allprmt(ArrayRefArg(VT_I4, two.ref()), 13, 0, result), S_OK);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(two.Values()[0], 2);
    EXPECT_EQ(two.Values()[7], -1);

    // Import from an array: form 2 also sets the change marker.
    EXPECT_EQ(orx::PanelPrmtWordValue(70, 0), 0);
    ASSERT_EQ(Allprmt(ArrayArg(VT_I4, two.get()), 2, 0, result), S_OK);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(orx::PanelPrmtWordValue(70, 0), 1);

    // Only `data` takes an array: `type` stays one short by reference.
    Array<std::int16_t> type(VT_I2, 1, 0);
    VARIANTARG typeArray = ArrayArg(VT_I2, type.get());
    std::int32_t word = 0;
    EXPECT_EQ(Allprmt(I4Ref(&word), 0, 0, result, OLESTR(""), &typeArray), DISP_E_TYPEMISMATCH);
}

// Each array argument in each form a host passes it: its first element by
// reference with the documented room (VB's dt(0) of a typed array), a
// SAFEARRAY of the element type, a script's dt(0) (a variant by reference
// holding one value, where the room is one VARIANT of the script's array:
// refused, that array untouched) and a script's whole array (a variant by
// reference holding a SAFEARRAY of VARIANTs: the values come back as the
// element type). Guards after the room stay as they were.
TEST_F(TransferMembers, ArrayArgumentsInEveryFormAHostPassesThem) {
    StartLink();  // the handler answers S2F131 with 250, -100, 300
    const std::int16_t report[] = {2, 1, 5, 7, 2, 6, 8};
    ASSERT_EQ(AbnormalDutStore(report), 2);
    std::int32_t figure = 0;
    std::int16_t sizeResult = 0;
    ASSERT_EQ(Allprmt(I4Ref(&figure), 0, 0, sizeResult), S_OK);  // the size query's figure
    const std::int32_t m1 = orx::PanelMemberWord(100, 1)->load();
    const std::int32_t m2 = orx::PanelMemberWord(100, 2)->load();
    const std::int32_t m3 = orx::PanelMemberWord(100, 3)->load();

    enum class Form { FirstElement, Array, ScriptElement, ScriptArray };
    struct Member {
        const char* name;
        DISPID id;
        VARTYPE type;
        std::size_t room;                    // documented, from the first element
        std::vector<std::int32_t> written;   // what the member writes from element 0
        UINT argErr;                         // rgvarg index of the array argument
    };
    const Member kMembers[] = {
        {"TempdtRequestCall", kTempdt, VT_I2, orx::kTempdtValuesMax, {250, -100, 300}, 1},
        {"AbnormalDutCall", kAbnormalDut, VT_I4, kAbnormalDutCells, {2, 1, 5, 7, 2, 6, 8}, 1},
        {"PageSetCall", kPageSet, VT_I2, orx::kPageSetValues, {0, 100, m1, m2, m3}, 2},
        {"AllprmtSetCall, size query", kAllprmtSet, VT_I4, 1, {figure}, 3},
    };
    constexpr std::int32_t kGuard = -7;
    constexpr std::size_t kGuards = 4;
    auto call = [&](const Member& m, VARIANTARG dt, UINT& argErr) {
        BSTR buf = nullptr;
        Bstr name(OLESTR(""));
        std::int16_t type = 0;
        VARIANT r;
        std::vector<VARIANTARG> args;
        if (m.id == kAllprmtSet)
            args = {BstrRef(&buf), BstrRef(name.ref()), dt, I2Ref(&type), I4(0), I4(0)};
        else if (m.id == kPageSet)
            args = {BstrRef(&buf), dt, I2(100), I4(0)};
        else
            args = {BstrRef(&buf), dt, I4(0)};
        return Call(control_, m.id, std::move(args), &r, DISPATCH_METHOD, &argErr);
    };
    for (const Member& m : kMembers) {
        for (const Form form :
             {Form::FirstElement, Form::Array, Form::ScriptElement, Form::ScriptArray}) {
            SCOPED_TRACE(std::string(m.name) + ", form " + std::to_string(static_cast<int>(form)));
            UINT argErr = 99;
            std::vector<std::int32_t> expected = m.written;
            switch (form) {
                case Form::FirstElement: {  // the room, then guards
                    expected.resize(m.room + kGuards, kGuard);
                    std::vector<std::int16_t> shorts(m.room + kGuards, kGuard);
                    std::vector<std::int32_t> longs(m.room + kGuards, kGuard);
                    ASSERT_EQ(call(m, m.type == VT_I2 ? I2Ref(shorts.data()) : I4Ref(longs.data()),
                                   argErr),
                              S_OK);
                    if (m.type == VT_I2) longs.assign(shorts.begin(), shorts.end());
                    EXPECT_EQ(longs, expected);
                    break;
                }
                case Form::Array: {  // two elements more than written
                    expected.resize(m.written.size() + 2, kGuard);
                    const auto count = static_cast<ULONG>(expected.size());
                    if (m.type == VT_I2) {
                        Array<std::int16_t> dt(VT_I2, count, kGuard);
                        ASSERT_EQ(call(m, ArrayArg(VT_I2, dt.get()), argErr), S_OK);
                        const auto values = dt.Values();
                        EXPECT_EQ(std::vector<std::int32_t>(values.begin(), values.end()),
                                  expected);
                    } else {
                        Array<std::int32_t> dt(VT_I4, count, kGuard);
                        ASSERT_EQ(call(m, ArrayArg(VT_I4, dt.get()), argErr), S_OK);
                        EXPECT_EQ(dt.Values(), expected);
                    }
                    break;
                }
                case Form::ScriptElement: {  // dt(0) of a script's array of VARIANTs
                    std::vector<VARIANT> script(1 + kGuards);
                    for (VARIANT& e : script) {
                        e.vt = m.type;
                        if (m.type == VT_I2)
                            e.iVal = static_cast<SHORT>(kGuard);
                        else
                            e.lVal = kGuard;
                    }
                    const std::vector<VARIANT> before = script;
                    VARIANTARG element{};
                    element.vt = VT_BYREF | VT_VARIANT;
                    element.pvarVal = &script[0];
                    EXPECT_EQ(call(m, element, argErr), DISP_E_TYPEMISMATCH);
                    EXPECT_EQ(argErr, m.argErr);
                    EXPECT_EQ(std::memcmp(script.data(), before.data(),
                                          script.size() * sizeof(VARIANT)),
                              0)
                        << "the script's array is untouched";
                    break;
                }
                case Form::ScriptArray: {  // the whole array (Dim dt(n): empty elements)
                    expected.resize(m.written.size() + 2, 0);
                    SAFEARRAY* psa =
                        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(expected.size()));
                    ASSERT_NE(psa, nullptr);
                    VARIANT whole{};
                    whole.vt = VT_ARRAY | VT_VARIANT;
                    whole.parray = psa;
                    VARIANTARG byRef{};
                    byRef.vt = VT_BYREF | VT_VARIANT;
                    byRef.pvarVal = &whole;
                    ASSERT_EQ(call(m, byRef, argErr), S_OK);
                    EXPECT_EQ(psa->cLocks, 0u);
                    const auto* e = static_cast<const VARIANT*>(psa->pvData);
                    for (std::size_t i = 0; i < expected.size(); ++i) {
                        SCOPED_TRACE(i);
                        EXPECT_EQ(e[i].vt, m.type);
                        EXPECT_EQ(m.type == VT_I2 ? e[i].iVal : e[i].lVal, expected[i]);
                    }
                    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
                    break;
                }
            }
        }
    }
}

// A script's array whose element is no number is refused whole, before the
// member runs; an array of VARIANTs is taken only through an array argument.
TEST_F(TransferMembers, ScriptArraysWithAnElementThatIsNoNumberAreRefused) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(psa, nullptr);
    auto* e = static_cast<VARIANT*>(psa->pvData);
    e[0].vt = VT_I4;
    e[0].lVal = 5;
    e[2].vt = VT_BSTR;
    e[2].bstrVal = SysAllocString(OLESTR("no number"));
    BSTR buf = nullptr;
    VARIANT r;
    UINT argErr = 99;
    EXPECT_EQ(Call(control_, kAbnormalDut, {BstrRef(&buf), ArrayArg(VT_VARIANT, psa), I4(0)}, &r,
                   DISPATCH_METHOD, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    EXPECT_EQ(e[0].vt, VT_I4);
    EXPECT_EQ(e[0].lVal, 5);
    EXPECT_EQ(e[1].vt, VT_EMPTY);
    EXPECT_EQ(e[2].vt, VT_BSTR);
    EXPECT_EQ(psa->cLocks, 0u);

    Bstr command(OLESTR("A007"));
    argErr = 99;
    EXPECT_EQ(
        Call(control_, DispidOf("DcmndExecCall"),
             {BstrRef(&buf), BstrRef(command.ref()), I2(0), ArrayArg(VT_VARIANT, psa), I4(0)},
             &r, DISPATCH_METHOD, &argErr),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

}  // namespace
