// The control object in-process: the dispatch contract, properties,
// activation, notifications turned into events, record release, shared
// state, dialogs and the class factory.
#include <orxdialog.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control/control.h"
#include "interface/dispatch_table.h"
#include "control/routes.h"
#include "dialogue/dialogue.h"
#include "notify/notify.h"
#include "control_support.h"
#include "link/link.h"
#include "panel/validate.h"
#include "sim_board.h"

namespace {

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

IOleObject* OleOf(IDispatch* control) {
    IOleObject* ole = nullptr;
    EXPECT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    return ole;
}

HWND Activate(IDispatch* control, LONG verb = OLEIVERB_INPLACEACTIVATE) {
    IOleObject* ole = OleOf(control);
    EXPECT_EQ(ole->DoVerb(verb, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
    ole->Release();
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(GetLong(control, DispidOf("Handle"))));
}

// Correct arguments for every parameter of `m`, with storage that outlives
// the call. A short or long by reference is the first of an array with the
// room the array members write at most.
struct Arguments {
    explicit Arguments(const MemberDesc& m) {
        for (std::size_t k = 0; k < m.paramCount; ++k) {
            switch (m.params[k].type) {
                case ArgType::Short:
                    args.push_back(I2(0));
                    break;
                case ArgType::Long:
                    args.push_back(I4(0));
                    break;
                case ArgType::ShortRef:
                    args.push_back(I2Ref(shorts[k].data()));
                    break;
                case ArgType::LongRef:
                    args.push_back(I4Ref(longs[k].data()));
                    break;
                case ArgType::BufRef:
                case ArgType::TextRef:
                    texts[k] = SysAllocString(OLESTR("AB"));
                    args.push_back(BstrRef(&texts[k]));
                    break;
            }
        }
    }
    ~Arguments() {
        for (BSTR t : texts) SysFreeString(t);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    std::vector<VARIANTARG> args;
    std::array<std::array<std::int16_t, orx::kTempdtValuesMax>, kMaxParams> shorts{};
    std::array<AbnormalDutCells, kMaxParams> longs{};
    std::array<BSTR, kMaxParams> texts{};
};

VARTYPE DeclaredVt(ResultType r) {
    switch (r) {
        case ResultType::None:
            return VT_EMPTY;
        case ResultType::Short:
            return VT_I2;
        case ResultType::Long:
        case ResultType::ShortAsLong:
            return VT_I4;
    }
    return VT_NULL;
}

// Records the dialogs handed to the dialog service.
struct ShownDialogs {
    std::vector<const OrxDialogTemplate*> shown;
    static int Render(const OrxDialogTemplate* d, HWND, void* self) {
        static_cast<ShownDialogs*>(self)->shown.push_back(d);
        return IDOK;
    }
    ShownDialogs() { OrxSetDialogRenderer(&Render, this); }
    ~ShownDialogs() { OrxSetDialogRenderer(nullptr, nullptr); }
    ShownDialogs(const ShownDialogs&) = delete;
    ShownDialogs& operator=(const ShownDialogs&) = delete;
};

// A control, activated, with a recording sink.
class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = NewControl();
        ASSERT_NE(control_, nullptr);
        window_ = Activate(control_);
        ASSERT_NE(window_, nullptr);
        sink_ = new RecordingSink(IID_DOrxEvents);
        AdviseSink(control_, IID_DOrxEvents, sink_);
    }
    void TearDown() override {
        if (control_ != nullptr) control_->Release();
        sink_->Release();
        PumpMessages();
    }
    IDispatch* control_ = nullptr;
    HWND window_ = nullptr;
    RecordingSink* sink_ = nullptr;
};

// ---- the dispatch contract -----------------------------------------------------

// Once the control has installed its areas, every routine slot the catalogue
// names holds a routine: no page, key or after-change hook is left empty or
// answers "not built".
TEST(Areas, EveryCataloguedRoutineIsPluggedIn) {
    RoutesInstallAreas();
    std::vector<std::string> empty;
    for (const orx::EmptyRoutine& r : orx::PanelEmptyRoutines())
        empty.push_back(orx::PanelRoutineName(r));
    EXPECT_EQ(empty, std::vector<std::string>{});
}

TEST(DispatchContract, NamesResolveToIdsAndParameterPositions) {
    IDispatch* control = NewControl();
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        SCOPED_TRACE(m.name);
        std::vector<OleText> names;
        std::string lower = m.name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.emplace_back(lower.begin(), lower.end());  // names are case-insensitive
        for (std::size_t k = 0; k < m.paramCount; ++k)
            names.emplace_back(m.params[k].name, m.params[k].name + std::strlen(m.params[k].name));
        std::vector<LPOLESTR> pointers;
        for (auto& n : names) pointers.push_back(n.data());
        std::vector<DISPID> ids(names.size(), 12345);
        ASSERT_EQ(control->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(names.size()),
                                         LOCALE_USER_DEFAULT, ids.data()),
                  S_OK);
        EXPECT_EQ(ids[0], m.dispid);
        for (std::size_t k = 0; k < m.paramCount; ++k)
            EXPECT_EQ(ids[k + 1], static_cast<DISPID>(k));
    }
    OleText unknown = OLESTR("NoSuchMember"), member = OLESTR("PrmtGetCall"),
            param = OLESTR("nosuch");
    LPOLESTR one[] = {unknown.data()};
    DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, one, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    LPOLESTR two[] = {member.data(), param.data()};
    DISPID ids[2] = {};
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, two, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 19);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    control->Release();
}

// A wrong count or a wrong type gets the COM error with the argument's
// index, and no caller string is changed.
TEST(DispatchContract, WrongCountsAndTypesAreRefused) {
    IDispatch* control = NewControl();
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        if (m.kind != MemberKind::Method) continue;
        SCOPED_TRACE(m.name);
        VARIANT r;
        {
            Arguments a(m);
            a.args.push_back(I4(0));
            EXPECT_EQ(Call(control, m.dispid, a.args, &r), DISP_E_BADPARAMCOUNT);
        }
        if (m.paramCount > 0) {
            EXPECT_EQ(Call(control, m.dispid, {}, &r), DISP_E_BADPARAMCOUNT);
        }
        for (std::size_t k = 0; k < m.paramCount; ++k) {
            SCOPED_TRACE(m.params[k].name);
            Arguments a(m);
            BSTR wrongText = SysAllocString(OLESTR("x"));
            VARIANTARG wrong{};
            switch (m.params[k].type) {
                case ArgType::Short:
                case ArgType::Long:
                    wrong.vt = VT_BSTR;  // a text that is no number where a number belongs
                    wrong.bstrVal = wrongText;
                    break;
                case ArgType::ShortRef:
                    wrong = I4Ref(a.longs[k].data());  // a long where a short belongs
                    break;
                case ArgType::LongRef:
                    wrong = I2Ref(a.shorts[k].data());
                    break;
                case ArgType::BufRef:
                case ArgType::TextRef:
                    wrong.vt = VT_BSTR;  // by value where by reference belongs
                    wrong.bstrVal = wrongText;
                    break;
            }
            a.args[k] = wrong;
            UINT argErr = 99;
            EXPECT_EQ(Call(control, m.dispid, a.args, &r, DISPATCH_METHOD, &argErr),
                      DISP_E_TYPEMISMATCH);
            EXPECT_EQ(argErr, m.paramCount - 1 - k);
            for (BSTR t : a.texts)
                if (t != nullptr) {
                    EXPECT_EQ(OleText(t), OLESTR("AB"));
                }
            SysFreeString(wrongText);
        }
    }
    control->Release();
}

TEST(DispatchContract, ValuesAreCoercedOnlyWhenTheyFit) {
    IDispatch* control = NewControl();
    VARIANT r;
    // A short parameter takes a long that fits, and refuses one that does not.
    EXPECT_EQ(Call(control, DispidOf("DtmgrFuncCall"), {I2(7)}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 0);
    UINT argErr = 99;
    EXPECT_EQ(Call(control, DispidOf("PageGetCall"), {I4(70000)}, &r, DISPATCH_METHOD, &argErr),
              DISP_E_OVERFLOW);
    EXPECT_EQ(argErr, 0u);
    // Flags, ids and interfaces that name no member.
    EXPECT_EQ(Call(control, 99, {}, &r), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(control, DispidOf("DtmgrFuncCall"), {I4(1)}, &r, DISPATCH_PROPERTYGET),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(control, DispidOf("Message"), {}, &r, DISPATCH_METHOD), DISP_E_MEMBERNOTFOUND);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const IID other = IID_IUnknown;
    EXPECT_EQ(control->Invoke(1, other, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // Named arguments by parameter position.
    AbnormalDutCells dt{};
    VARIANTARG named[3] = {I4Ref(dt.data()), I4(0), BstrRef(nullptr)};
    BSTR buf = nullptr;
    named[2] = BstrRef(&buf);
    DISPID positions[3] = {1, 2, 0};
    DISPPARAMS p{named, positions, 3, 3};
    VariantInit(&r);
    EXPECT_EQ(control->Invoke(30, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
    control->Release();
}

// Every member with arguments of the declared types answers S_OK with a
// result of the declared type, or E_NOTIMPL while its routine is not part
// of the module. The test clock runs fast so any wait ends at once.
TEST(DispatchContract, ResultsHaveTheDeclaredTypes) {
    ShownDialogs dialogs;
    OrxClockUseTest(TRUE, 1000, 1000);
    IDispatch* control = NewControl();
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        SCOPED_TRACE(m.name);
        Arguments a(m);
        VARIANT r;
        const WORD flags = m.kind == MemberKind::Property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
        const HRESULT hr = Call(control, m.dispid, a.args, &r, flags);
        if (hr == E_NOTIMPL) {
            EXPECT_EQ(r.vt, VT_EMPTY);
            for (BSTR t : a.texts)
                if (t != nullptr) {
                    EXPECT_EQ(OleText(t), OLESTR("AB"));  // nothing converted
                }
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(r.vt, DeclaredVt(m.result));
    }
    // The members this module owns itself always answer.
    for (DISPID id : {1, 2, 3, 28, 30, kDispidAboutBox}) {
        const MemberDesc& m = *FindMember(id);
        Arguments a(m);
        VARIANT r;
        EXPECT_EQ(Call(control, id, a.args, &r,
                       m.kind == MemberKind::Property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD),
                  S_OK)
            << m.name;
    }
    control->Release();
    OrxClockUseTest(FALSE, 0, 0);
    PumpMessages();
}

TEST(DispatchContract, TextArgumentsAreNarrowedInPlaceBeforeTheRoutine) {
    IDispatch* control = NewControl();
    const MemberDesc& lotstt = *FindMember(10);
    ASSERT_EQ(lotstt.params[1].type, ArgType::TextRef);
    Bstr buf(OLESTR("")), lot(OLESTR("AB"));  // bytes 41 00 42 00 00 00
    VARIANT r;
    // The link is down: the request refuses at once, after the conversion.
    ASSERT_EQ(Call(control, DispidOf("LotsttRequestCall"),
                   {BstrRef(buf.ref()), BstrRef(lot.ref()), I4(7), I4(0)}, &r),
              S_OK);
    EXPECT_EQ(r.vt, VT_I2);
    EXPECT_EQ(r.iVal, 1);
    EXPECT_EQ(std::memcmp(lot.get(), "AB\0", 3), 0);
    // A null text is passed on unconverted.
    BSTR none = nullptr;
    ASSERT_EQ(Call(control, DispidOf("LotsttRequestCall"),
                   {BstrRef(buf.ref()), BstrRef(&none), I4(7), I4(0)}, &r),
              S_OK);
    EXPECT_EQ(none, nullptr);
    control->Release();
}

// ---- properties and activation ------------------------------------------------

TEST(Properties, MessageReadsTheNotificationNumberWhateverIsWritten) {
    IDispatch* control = NewControl();
    EXPECT_EQ(GetLong(control, DispidOf("Message")), 1124);
    for (std::int32_t v : {0, 5, -1, 1125}) {
        EXPECT_EQ(PutProperty(control, DispidOf("Message"), I4(v)), S_OK);
        EXPECT_EQ(GetLong(control, DispidOf("Message")), 1124);
    }
    EXPECT_TRUE(static_cast<COrxCtrl*>(control)->Modified());
    VARIANTARG text{};
    text.vt = VT_BSTR;
    EXPECT_EQ(PutProperty(control, DispidOf("Message"), text), DISP_E_TYPEMISMATCH);
    VARIANT r;
    EXPECT_EQ(Call(control, DispidOf("Message"), {I4(5)}, &r, DISPATCH_PROPERTYPUT),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(Call(control, DispidOf("Message"), {I4(5)}, &r, DISPATCH_PROPERTYGET),
              DISP_E_BADPARAMCOUNT);
    control->Release();
}

TEST(Properties, HandleIsZeroUntilActivationThenTheWindowOfTheCallingThread) {
    IDispatch* control = NewControl();
    EXPECT_EQ(GetLong(control, DispidOf("Handle")), 0);
    // DtmgrInitCall with that 0 stops the link instead of starting it.
    VARIANT r;
    linkStop.store(0);
    EXPECT_EQ(
        Call(control, DispidOf("DtmgrInitCall"), {I4(GetLong(control, DispidOf("Handle")))}, &r),
        S_OK);
    EXPECT_EQ(linkStop.load(), 1);

    const HWND window = Activate(control);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_EQ(PutProperty(control, DispidOf("Handle"), I4(0)), S_OK);
    EXPECT_EQ(Activate(control, OLEIVERB_SHOW), window);  // already active: the same window

    IOleObject* ole = OleOf(control);
    EXPECT_EQ(ole->DoVerb(-2, nullptr, nullptr, 0, nullptr, nullptr), OLEOBJ_E_INVALIDVERB);
    DWORD status = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 0x20591u);
    EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetLong(control, DispidOf("Handle")), 0);
    ole->Release();
    control->Release();
}

// ---- notifications become events -------------------------------------------------

struct EventCase {
    const char* name;
    std::function<void(HWND)> post;
    std::vector<std::pair<DISPID, std::vector<std::int32_t>>> expected;  // empty: nothing fired
};

LPARAM Record(std::initializer_list<NotifyCell> cells) {
    auto* r = static_cast<NotifyCell*>(std::malloc(sizeof(NotifyCell) * cells.size()));
    std::copy(cells.begin(), cells.end(), r);
    return reinterpret_cast<LPARAM>(r);
}

std::vector<EventCase> EventCases() {
    auto raw = [](UINT code, std::function<LPARAM()> lParam) {
        return [code, lParam](HWND w) { PostMessageA(w, kNotifyMessage, code, lParam()); };
    };
    auto zero = [] { return LPARAM{0}; };
    return {
        {"link status 1", [](HWND w) { NotifyLinkStatus(1, w); }, {{4, {1, 1, 1, 1, 0}}}},
        {"link status 2", [](HWND w) { NotifyLinkStatus(2, w); }, {{4, {2, 2, 2, 2, 0}}}},
        {"link status 4", [](HWND w) { NotifyLinkStatus(4, w); }, {{4, {4, 4, 4, 4, 0}}}},
        {"link status 5", [](HWND w) { NotifyLinkStatus(5, w); }, {{4, {5, 5, 5, 5, 0}}}},
        {"322 identification",
         [](HWND w) { NotifyRecord4(0, 0, 322, 12345, w, 322); },
         {{4, {0, 0, 322, 12345, 0}}}},
        {"617 start, byte zero-extended", [](HWND w) { NotifyByte(0xFF, w, 617); }, {{1, {255}}}},
        {"619 stop", [](HWND w) { NotifyByte(3, w, 619); }, {{8, {3}}}},
        {"629 lot end", [](HWND w) { NotifyLotend(0xFF, 0xFFFF, 5, w, 629); }, {{6, {255, -1, 5}}}},
        {"629 with lParam 0", raw(629, zero), {}},
        {"647 temperature alarm", [](HWND w) { NotifyByte(1, w, 647); }, {{9, {1}}}},
        {"663 display",
         [](HWND w) { NotifyDisplay(3, 601, 2, 1, 70000, -1, w, 663); },
         {{3, {3, 601, 2, 1, 70000, -1}}}},
        {"663 with lParam 0", raw(663, zero), {}},
        {"667 page set from 0xFFFF", [](HWND w) { NotifyShort(-1, w, 667); }, {{7, {-1}}}},
        {"1381 alarm",
         [](HWND w) { NotifyAlarm(-1, 2, 300, 100000, 7, w, 1381); },
         {{2, {-1, 2, 300, 100000, 7}}}},
        {"1381 with lParam 0", raw(1381, zero), {}},
        {"1383 abnormal devices",
         [](HWND w) {
             const std::int16_t report[] = {2, 1, 5, 7, 2, 6, 8};
             NotifyAbnormal(report, w, 1383);
         },
         {{5, {0}}}},
        {"1641 statistics",
         [](HWND w) { NotifySttdt(1, -2, 3000, 4000, w, 1641); },
         {{10, {1, -2, 3000, 4000}}}},
        {"1641 with lParam 0", raw(1641, zero), {}},
        {"unknown code with a record",
         raw(999,
             [] {
                 return Record({9, 8, 7, 6});
             }),
         {{4, {9, 8, 7, 6, 0}}}},
        {"unknown code with lParam 0", raw(999, zero), {}},
        {"1125 is not handled by the window",
         [](HWND w) { PostMessageA(w, kMsgLinkStatus, 4, 0); },
         {}},
    };
}

class NotificationEvents : public ControlTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NotificationEvents, FireTheirEventWithTypedArguments) {
    const EventCase c = EventCases()[GetParam()];
    SCOPED_TRACE(c.name);
    c.post(window_);
    PumpMessages();
    ASSERT_EQ(sink_->events.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const FiredEvent& e = sink_->events[i];
        EXPECT_EQ(e.dispid, c.expected[i].first);
        EXPECT_EQ(e.values, c.expected[i].second);
        const EventDesc& desc = kEventTable[static_cast<std::size_t>(e.dispid - 1)];
        ASSERT_EQ(e.types.size(), desc.paramCount);
        for (std::size_t k = 0; k < desc.paramCount; ++k)
            EXPECT_EQ(e.types[k], desc.params[k].type == ArgType::Short ? VT_I2 : VT_I4) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, NotificationEvents,
                         ::testing::Range<std::size_t>(0, EventCases().size()));

TEST_F(ControlTest, FstopArrivesWithTheAbnormalTableAlreadyStored) {
    AbnormalDutCells dt;  // the room the type library asks of a host
    dt.fill(-7);
    HRESULT inside = E_FAIL;
    sink_->onEvent = [&](const FiredEvent& e) {
        if (e.dispid != 5) return;
        BSTR buf = nullptr;
        VARIANT r;
        inside = Call(control_, DispidOf("AbnormalDutCall"),
                      {BstrRef(&buf), I4Ref(dt.data()), I4(0)}, &r);
        EXPECT_EQ(r.vt, VT_I4);
        EXPECT_EQ(r.lVal, 0);
    };
    const std::int16_t report[] = {2, 1, 5, 7, 2, 6, 8};
    NotifyAbnormal(report, window_, kNotifyFstop);
    PumpMessages();
    EXPECT_EQ(inside, S_OK);
    // The whole report, read from inside the event, and nothing past it.
    EXPECT_EQ(std::vector<std::int32_t>(dt.begin(), dt.begin() + 8),
              (std::vector<std::int32_t>{2, 1, 5, 7, 2, 6, 8, -7}));
}

// Records of notifications still queued when the window goes away are freed
// (the leak checker of the sanitizer build fails the test otherwise).
TEST_F(ControlTest, QueuedRecordsAreFreedWhenTheWindowCloses) {
    NotifyDisplay(1, 2, 3, 4, 5, 6, window_, kNotifyDisplay);
    NotifyAlarm(1, 2, 3, 4, 5, window_, kNotifyAlarm);
    NotifyLotend(1, 2, 3, window_, kNotifyLotend);
    NotifySttdt(1, 2, 3, 4, window_, kNotifySttdt);
    NotifyRecord4(0, 0, 322, 1, window_, kNotifyIdentification);
    PostMessageA(window_, kNotifyMessage, 999, Record({1, 2, 3, 4}));
    NotifyByte(1, window_, kNotifyStart);
    IOleObject* ole = OleOf(control_);
    EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
    ole->Release();
    PumpMessages();
    EXPECT_TRUE(sink_->events.empty());
    // Posting to the closed window frees the record at once.
    NotifyDisplay(1, 2, 3, 4, 5, 6, window_, kNotifyDisplay);
}

TEST_F(ControlTest, QueuedRecordsAreFreedWhenTheControlIsReleased) {
    NotifyDisplay(1, 2, 3, 4, 5, 6, window_, kNotifyDisplay);
    NotifySttdt(1, 2, 3, 4, window_, kNotifySttdt);
    control_->Release();
    control_ = nullptr;
    EXPECT_FALSE(IsWindow(window_));
    PumpMessages();
    EXPECT_TRUE(sink_->events.empty());
}

TEST_F(ControlTest, AnEventHandlerMayReleaseTheLastReference) {
    sink_->onEvent = [&](const FiredEvent&) {
        if (control_ != nullptr) control_->Release();
        control_ = nullptr;
    };
    NotifyDisplay(1, 2, 3, 4, 5, 6, window_, kNotifyDisplay);
    NotifyDisplay(1, 2, 3, 4, 5, 6, window_, kNotifyDisplay);  // queued behind: freed at destroy
    PumpMessages();
    EXPECT_EQ(sink_->events.size(), 1u);
}

// The link thread posts while the host thread fires: every notification
// becomes its event, in posting order (run under the thread sanitizer too).
TEST_F(ControlTest, NotificationsFromAnotherThreadFireInOrder) {
    constexpr int kCount = 2000;
    std::thread link([w = window_] {
        for (int i = 0; i < kCount; ++i) {
            if (i % 2 == 0)
                NotifyDisplay(1, 2, 3, 4, i, 0, w, kNotifyDisplay);
            else
                NotifyByte(static_cast<std::uint8_t>(i), w, kNotifyStart);
        }
    });
    while (sink_->events.size() < static_cast<std::size_t>(kCount)) {
        if (PumpMessages() == 0) OrxWaitMessage(100);
    }
    link.join();
    for (int i = 0; i < kCount; ++i) {
        const FiredEvent& e = sink_->events[static_cast<std::size_t>(i)];
        if (i % 2 == 0) {
            ASSERT_EQ(e.dispid, kEventDisplay);
            ASSERT_EQ(e.values[4], i);
        } else {
            ASSERT_EQ(e.dispid, kEventStart);
            ASSERT_EQ(e.values[0], i & 0xFF);
        }
    }
}

// End to end: DtmgrInitCall with the control's window starts the real link
// thread on the simulated board; a link-status flag raised by the machine
// comes back as the Dtmgr event on this thread.
TEST_F(ControlTest, LinkStartedWithTheHandleDeliversLinkStatusAsEvents) {
    sim::BoardPowerOn();
    VARIANT r;
    ASSERT_EQ(
        Call(control_, DispidOf("DtmgrInitCall"), {I4(GetLong(control_, DispidOf("Handle")))}, &r),
        S_OK);
    const DWORD deadline = GetTickCount() + 5000;  // a guard against a hang only
    // The link thread resets the board (clearing its flags) once it runs.
    while (sim::BoardResetCount() == 0 && GetTickCount() < deadline) OrxWaitMessage(1);
    ASSERT_EQ(sim::BoardResetCount(), 1u);
    sim::MachineRaiseFlags(0x0010);  // link status 4
    while (sink_->events.empty() && GetTickCount() < deadline) {
        if (PumpMessages() == 0) OrxWaitMessage(20);
    }
    ASSERT_EQ(Call(control_, DispidOf("DtmgrInitCall"), {I4(0)}, &r), S_OK);
    LinkShutdown();
    ASSERT_EQ(sink_->events.size(), 1u);
    EXPECT_EQ(sink_->events[0].dispid, kEventDtmgr);
    EXPECT_EQ(sink_->events[0].values, (std::vector<std::int32_t>{4, 4, 4, 4, 0}));
    EXPECT_EQ(linkDown.load(), 1);
}

// ---- module-wide state -------------------------------------------------------------

TEST(SharedState, TwoControlsShareOneTableAndOneStatus) {
    IDispatch* a = NewControl();
    IDispatch* b = NewControl();
    const HWND wa = Activate(a);
    const HWND wb = Activate(b);
    ASSERT_NE(wa, wb);
    auto* sinkA = new RecordingSink(IID_DOrxEvents);
    auto* sinkB = new RecordingSink(IID_DOrxEvents);
    AdviseSink(a, IID_DOrxEvents, sinkA);
    AdviseSink(b, IID_DOrxEvents, sinkB);

    const std::int16_t report[] = {1, 4, 5, 6};
    NotifyAbnormal(report, wa, kNotifyFstop);  // the link window is a's
    PumpMessages();
    EXPECT_EQ(sinkA->events.size(), 1u);
    EXPECT_TRUE(sinkB->events.empty());  // events go to the link window's control only
    AbnormalDutCells table{};
    BSTR buf = nullptr;
    VARIANT r;
    ASSERT_EQ(Call(b, DispidOf("AbnormalDutCall"), {BstrRef(&buf), I4Ref(table.data()), I4(0)}, &r),
              S_OK);
    EXPECT_EQ(table[0], 1);  // but the table is one

    // One set of status words: a bit set through a is read through b.
    if (Call(a, DispidOf("StatusReadCall"), {I2(0), I4(0x10), I2(1)}, &r) == S_OK) {
        ASSERT_EQ(Call(b, DispidOf("StatusReadCall"), {I2(0), I4(0), I2(0)}, &r), S_OK);
        EXPECT_NE(r.lVal & 0x10, 0);
        ASSERT_EQ(Call(a, DispidOf("StatusReadCall"), {I2(0), I4(0x10), I2(2)}, &r), S_OK);
    }
    // One link: stopping it through b is seen by a's link state.
    linkStop.store(0);
    ASSERT_EQ(Call(b, DispidOf("DtmgrInitCall"), {I4(0)}, &r), S_OK);
    EXPECT_EQ(linkStop.load(), 1);

    a->Release();
    b->Release();
    sinkA->Release();
    sinkB->Release();
}

// ---- dialogs -----------------------------------------------------------------------

TEST(Dialogs, AboutBoxAndPropertyPageReachTheRenderer) {
    IDispatch* control = NewControl();
    {
        ShownDialogs dialogs;
        VARIANT r;
        ASSERT_EQ(Call(control, kDispidAboutBox, {}, &r), S_OK);
        IOleObject* ole = OleOf(control);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
        ole->Release();
        ASSERT_EQ(dialogs.shown.size(), 2u);

        const OrxDialogTemplate& about = *dialogs.shown[0];
        EXPECT_EQ(about.templateId, 1);
        EXPECT_EQ(about.kind, ORX_DLG_MODAL);
        EXPECT_STREQ(about.caption, "About Orx Control");
        EXPECT_EQ(about.width, 260);
        EXPECT_EQ(about.height, 55);
        EXPECT_STREQ(about.fontName, "ＭＳ Ｐゴシック");
        EXPECT_EQ(about.fontPoints, 9);
        bool version = false, ok = false, icon = false;
        for (int i = 0; i < about.controlCount; ++i) {
            const OrxDialogControl& c = about.controls[i];
            version |=
                c.kind == ORX_DLGCTL_STATIC && std::strcmp(c.text, "Orx Control, Version 1.0") == 0;
            ok |= (c.kind == ORX_DLGCTL_DEFBUTTON || c.kind == ORX_DLGCTL_BUTTON) && c.id == IDOK;
            icon |= c.kind == ORX_DLGCTL_ICON;
        }
        EXPECT_TRUE(version && ok && icon);

        const OrxDialogTemplate& page = *dialogs.shown[1];
        EXPECT_EQ(page.templateId, 100);
        EXPECT_EQ(page.kind, ORX_DLG_PROPERTY_PAGE);
        EXPECT_STREQ(page.caption, "General");
        EXPECT_EQ(page.width, 250);
        EXPECT_EQ(page.height, 62);
        ASSERT_EQ(page.controlCount, 1);
        EXPECT_STREQ(page.controls[0].text, "TODO: Orx Control のﾌﾟﾛﾊﾟﾃｨを処理するｺﾝﾄﾛｰﾙを配置");
    }
#ifndef _WIN32  // on Windows the system shows the dialog resource itself
    // Without a renderer the call still returns, and says why nothing showed.
    ::testing::internal::CaptureStderr();
    VARIANT r;
    EXPECT_EQ(Call(control, kDispidAboutBox, {}, &r), S_OK);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no dialog"), std::string::npos);
#endif
    control->Release();
}

// ---- factory and interfaces ----------------------------------------------------------

TEST(Factory, ObjectsAndLocksKeepTheModuleLoaded) {
    EXPECT_EQ(OrxCanUnloadNow(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        OrxGetClassObject(CLSID_OrxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    EXPECT_EQ(OrxCanUnloadNow(), S_FALSE);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(OrxGetClassObject(CLSID_OrxPropPage, IID_IClassFactory, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &none),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(OrxCanUnloadNow(), S_FALSE);  // the lock keeps the module
    ASSERT_EQ(
        OrxGetClassObject(CLSID_OrxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ(OrxCanUnloadNow(), S_OK);
}

// The link runs until DtmgrInitCall(0) whether or not a control is left, and
// the module stays while it runs. On the simulated board the link starts the
// handler the module plays (here a counting stand-in) on its thread before
// its reset, and stops it as the link thread ends.
std::atomic<int> peerStarts{0};
std::atomic<int> peerStops{0};

TEST(Factory, TheRunningLinkKeepsTheModuleAndItsSimulatedHandler) {
    const char* board = std::getenv("ORX_BOARD");
    if (board != nullptr && std::strcmp(board, "sim") != 0) GTEST_SKIP() << "ORX_BOARD=" << board;
    peerStarts = 0;
    peerStops = 0;
    ASSERT_EQ(LinkRegisterBoard(
                  "sim", sim::SimBoardBackend(), [] { ++peerStarts; }, [] { ++peerStops; }),
              0);
    IDispatch* control = NewControl();
    (void)Activate(control);
    VARIANT r;
    ASSERT_EQ(
        Call(control, DispidOf("DtmgrInitCall"), {I4(GetLong(control, DispidOf("Handle")))}, &r),
        S_OK);
    EXPECT_TRUE(LinkRunning());
    // The new link thread starts the handler before it resets the board.
    for (int i = 0; i < 5000 && peerStarts.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // real time: a bound only
    EXPECT_EQ(peerStarts.load(), 1);
    control->Release();  // no DtmgrInitCall(0)
    EXPECT_EQ(OrxCanUnloadNow(), S_FALSE);
    LinkStart(nullptr);  // what DtmgrInitCall(0) does
    for (int i = 0; i < 5000 && LinkRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // real time: a bound only
    EXPECT_FALSE(LinkRunning());
    EXPECT_EQ(peerStops.load(), 1);
    EXPECT_EQ(OrxCanUnloadNow(), S_OK);
    LinkShutdown();
    (void)LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);
}

TEST(Factory, TheControlAnswersItsInterfaces) {
    IDispatch* control = NewControl();
    EXPECT_EQ(OrxCanUnloadNow(), S_FALSE);
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_DOrx, &IID_IOleObject,
                           &IID_IConnectionPointContainer}) {
        IUnknown* p = nullptr;
        EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        p->Release();
    }
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(control->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(
        control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)),
        S_OK);
    IConnectionPoint* cp = nullptr;
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, &cp), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(cpc->FindConnectionPoint(IID_DOrxEvents, &cp), S_OK);
    IID iid{};
    EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(iid == IID_DOrxEvents);
    cp->Release();
    cpc->Release();
    control->Release();
    EXPECT_EQ(OrxCanUnloadNow(), S_OK);
}

}  // namespace
