// The console, headless: the form's layout, the buttons' members, the error of
// a non-number argument, events from the control's window, the About box,
// the idle hook of a reply wait, and the program itself (tour, missing
// registration). The real control is registered into a temporary registry.
#include "console/dialog_renderer.h"
#include "console/layout/form_layout.h"
#include "console/form_main.h"
#include "console/trace_view.h"
#include "sim/handler/handler_sim.h"

#include <objbase.h>
#include <sim_board.h>
#include <windows.h>

#include "tests/console/console_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using orxconsole::TfrmOCXMain;

// Drives the console's form with the real control inside it, and the finished console program as a
// child process. ConsoleTest builds a form for each test; tests click its buttons through Press or
// post kNotifyMessage to the control's window, then read the results from the form's edits. The
// ConsoleTrace tests need no control: they write a file and watch a TraceWindow follow it. The
// ConsoleProgram tests start the program with its own environment and judge its exit code, output
// and pictures. The control is registered once, before the first test, in a registry that the form
// tests and most child runs share.
constexpr UINT kNotifyMessage = WM_USER + 100;
// Real-time bound for a posted message to travel through Qt's event loop.
constexpr int kDeliveryMs = 5000;

using console_test::gRegistry;
using console_test::kProcessMs;
using console_test::RegistryEnvironment;

// Pumps the queue, with Qt's events, until `done` holds or the bound passes.
using orxhost::PumpUntil;

// Each test gets a new form with its own control, so the result edits start empty. Tests rely on
// that when they wait for an edit to fill or check that it was left alone.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form_ = std::make_unique<TfrmOCXMain>();
        form_->SetErrorOutput(orxconsole::ErrorOutput::Stderr);
        QObject::connect(form_.get(), &TfrmOCXMain::ErrorShown,
                         [this](const QString& text) { errors_.push_back(text); });
        // Without a control the later calls mean nothing, so the test ends here and prints the
        // creation's HRESULT in hex.
        ASSERT_TRUE(form_->Orx->Created()) << std::hex << form_->Orx->CreateResult();
        orxconsole::InstallDialogRenderer(form_.get());
        form_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The renderer was installed with the form, so it is removed while the form still exists.
        orxconsole::RemoveDialogRenderer();
        // The form goes here and not with the members: errors_ is declared after form_ and would
        // be destroyed first, while the form could still emit ErrorShown into it.
        form_.reset();
    }

    QString Text(const char* edit) const { return form_->Edit(QString::fromLatin1(edit))->text(); }
    void SetTemp(const char* text) {
        form_->Edit(QStringLiteral("edtTemp"))->setText(QString::fromLatin1(text));
    }

    // Clicks a button of the third sheet. True when the control answered
    // E_NOTIMPL (a member it does not provide): the console has then shown
    // the failure.
    bool Press(const char* button) {
        // Only the errors of this click are kept, so a caller can check errors_ right after the
        // press.
        errors_.clear();
        // The sheet has to be in front, because a click needs a visible button.
        form_->PageControl1->setCurrentWidget(form_->SheetWidget(QStringLiteral("TabSheet1")));
        QTest::mouseClick(form_->Button(QString::fromLatin1(button)), Qt::LeftButton);
        QCoreApplication::processEvents();
        for (const QString& e : errors_)
            if (e.contains(QLatin1String("E_NOTIMPL"))) return true;
        // False covers success and every other failure alike, so callers also look at errors_ to
        // tell them apart.
        return false;
    }

    HWND ControlWindow() {
        // The control gives its window handle as a number, which is widened to pointer size before
        // it becomes an HWND.
        const auto handle = form_->Orx->Call("Handle");
        EXPECT_TRUE(handle.ok());
        return reinterpret_cast<HWND>(static_cast<intptr_t>(handle.value));
    }

    std::unique_ptr<TfrmOCXMain> form_;
    std::vector<QString> errors_;
};

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
TEST_F(ConsoleTest, FormPageControlAndControlPlace) {
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Velquora"));
    EXPECT_EQ(form_->size(), QSize(267, 221));
    EXPECT_EQ(form_->font().pointSize(), 8);
    EXPECT_EQ(form_->PageControl1->geometry(), QRect(0, 0, 257, 185));
    EXPECT_EQ(form_->Orx->geometry(), QRect(224, 0, 25, 25));
    EXPECT_EQ(form_->Orx->parentWidget(), form_.get());

    // Object name and caption differ: the sheet named TabSheet1 is the third tab and reads ITEM3.
    // Press therefore asks for it by object name, not by position.
    const char* const kTabs[][2] = {{"ITEM1", "ITEM1"},
                                    {"TabSheet2", "ITEM2"},
                                    {"TabSheet1", "ITEM3"},
                                    {"TabSheet3", "TabSheet3"}};
    // The loop below dereferences widget(i), so a wrong count has to end the test first.
    ASSERT_EQ(form_->PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kTabs[i][0]);
        EXPECT_EQ(form_->PageControl1->widget(i)->objectName(), QLatin1String(kTabs[i][0]));
        EXPECT_EQ(form_->PageControl1->tabText(i), QLatin1String(kTabs[i][1]));
    }
    EXPECT_EQ(form_->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(form_->SheetWidget(QStringLiteral("TabSheet3"))->children().isEmpty());

    // Label10 lies on the form beneath the page control.
    auto* label10 = form_->findChild<QLabel*>(QStringLiteral("Label10"));
    ASSERT_NE(label10, nullptr);
    EXPECT_EQ(label10->parentWidget(), form_.get());
    EXPECT_EQ(label10->pos(), QPoint(80, 91));
    EXPECT_EQ(label10->text(), QStringLiteral("Stop"));
    // childAt gives the topmost child at a point. The label starts at (80, 91), inside the page
    // control's 257 by 185 area, so something other than the label must be found there.
    EXPECT_NE(form_->childAt(label10->geometry().center()), label10);
}

TEST_F(ConsoleTest, ControlsSitOnTheirSheetsAtTheirPlaces) {
    struct Case {
        const char* name;
        const char* sheet;
        QRect rect;
        const char* text;
    };
    // A sample from each sheet that has controls, with positions relative to the sheet. The text
    // is what the widget holds before anything is pressed.
    const Case kCases[] = {
        {"Alarm_1", "ITEM1", {32, 0, 97, 21}, ""},
        {"Alarm_5", "ITEM1", {151, 24, 98, 21}, ""},
        {"Display_3", "ITEM1", {192, 46, 57, 21}, ""},
        {"Dtmgr_4", "ITEM1", {80, 118, 98, 21}, ""},
        {"Start", "TabSheet2", {160, 43, 89, 21}, ""},
        {"Sttdt4", "TabSheet2", {152, 113, 98, 21}, ""},
        {"Tmpalm", "TabSheet2", {56, 136, 193, 21}, ""},
        {"Button3", "TabSheet1", {2, 4, 111, 25}, "TempdtRequestCall"},
        {"Button2", "TabSheet1", {0, 100, 81, 25}, "About"},
        {"edtTemp", "TabSheet1", {80, 56, 25, 21}, "70"},
        {"edt_3", "TabSheet1", {112, 30, 137, 21}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* widget = form_->findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.sheet));
        EXPECT_EQ(widget->geometry(), c.rect);
        // Whatever is no line edit is taken for a push button, so a case added to this table must
        // name one of the two; for a label the second cast would give null.
        const QString text = qobject_cast<QLineEdit*>(widget) != nullptr
                                 ? qobject_cast<QLineEdit*>(widget)->text()
                                 : qobject_cast<QPushButton*>(widget)->text();
        EXPECT_EQ(text, QLatin1String(c.text));
    }

    // Every row of the layout was built where it says, labels with their text.
    int built = 0;
    // The table has no length of its own: a row of kind End closes it. The names are passed on
    // with their sizes, so they need no terminating zero.
    for (const orxconsole::ControlDesc* c = orxconsole::kControls; c->kind != orxconsole::Kind::End;
         ++c) {
        const QString name =
            QString::fromLatin1(c->name.data(), static_cast<qsizetype>(c->name.size()));
        SCOPED_TRACE(name.toStdString());
        auto* widget = form_->findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->pos(), QPoint(c->x, c->y));
        // A label is compared by its text and not by its size; for the other kinds the layout's
        // width and height must hold exactly.
        if (c->kind == orxconsole::Kind::Label) {
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(),
                      QString::fromLatin1(c->text.data(), static_cast<qsizetype>(c->text.size())));
        } else {
            EXPECT_EQ(widget->size(), QSize(c->w, c->h));
        }
        ++built;
    }
    // The sum is 50 rows. It catches a table that ends too early, which the loop alone would pass,
    // and it has to change whenever a row is added or removed.
    EXPECT_EQ(built, 1 + 3 + 16 + 7 + 12 + 5 + 6);
}

// ---------------------------------------------------------------------------
// Buttons (the link is not started)
// ---------------------------------------------------------------------------
TEST_F(ConsoleTest, TempdtRequestWithoutLinkShowsZeroAndOne) {
    // edt_1 shows the first value of the console's temperature array and edt_2 the result of the
    // call. Without the link the request is refused with 1 and the array stays at 0;
    // LinkAgainstTheSimulatedHandler expects 250 and 0 in the same edits.
    ASSERT_FALSE(Press("Button3"));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Text("edt_1"), QStringLiteral("0"));
    EXPECT_EQ(Text("edt_2"), QStringLiteral("1"));
}

TEST_F(ConsoleTest, SeventyGivesZeroFromPageGetAndDtmgrFunc) {
    // The layout itself puts 70 into edtTemp, so the test sets nothing and fails here if that
    // default changes.
    ASSERT_EQ(Text("edtTemp"), QStringLiteral("70"));
    ASSERT_FALSE(Press("Button7"));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Text("edt_3"), QStringLiteral("0"));
    ASSERT_FALSE(Press("Button4"));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Text("edt_4"), QStringLiteral("0"));
}

TEST_F(ConsoleTest, ZeroGivesTheCurrentPage) {
    SetTemp("0");
    ASSERT_FALSE(Press("Button4"));
    EXPECT_TRUE(errors_.empty());
    // The control is asked directly with the same argument, so the test does not have to know
    // which page is current.
    const auto current = form_->Orx->Call("PageGetCall", {Orxlib_tlb::I2(0)});
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(Text("edt_4"), QString::number(current.value));
}

TEST_F(ConsoleTest, PageMemShowsAMemberWordOfTheCurrentPage) {
    for (const char* which : {"0", "1", "2", "3", "70"}) {
        SCOPED_TRACE(which);
        SetTemp(which);
        ASSERT_FALSE(Press("Button5"));
        EXPECT_TRUE(errors_.empty());
        // The expected word comes from the same call made directly, with the edit's text converted
        // to a short as the argument.
        const auto word = form_->Orx->Call(
            "PageMemCall", {Orxlib_tlb::I2(static_cast<short>(QByteArray(which).toShort()))});
        ASSERT_TRUE(word.ok());
        EXPECT_EQ(Text("edt_5"), QString::number(word.value));
    }
}

// The wrapper's array helpers pass the caller's values as a SAFEARRAY: the
// empty abnormal-device table gives its single 0; without the link the
// temperature request is refused and leaves the values alone.
TEST_F(ConsoleTest, ArrayHelpersGoThroughTheArrayForm) {
    Orxlib_tlb::OrxBstr buf(u"");
    // The -9 cells show what the call wrote: one that still holds -9 afterwards was not touched.
    std::array<std::int32_t, 4> table{-9, -9, -9, -9};
    // The middle argument is left empty for the array; the index 1 passed to CallWithArray says
    // where it goes.
    std::array<VARIANTARG, 3> abnormalArgs{Orxlib_tlb::BstrRef(buf.Ref()), {}, Orxlib_tlb::I4(0)};
    const auto abnormal = form_->Orx->CallWithArray("AbnormalDutCall", abnormalArgs, 1, table);
    ASSERT_TRUE(abnormal.ok()) << std::hex << abnormal.hr;
    EXPECT_EQ(abnormal.value, 0);
    // One entry was written, the 0 in the first cell, and the other three keep their -9.
    EXPECT_EQ(table, (std::array<std::int32_t, 4>{0, -9, -9, -9}));

    std::array<short, 3> temperatures{-5, -5, -5};
    std::array<VARIANTARG, 3> tempdtArgs{Orxlib_tlb::BstrRef(buf.Ref()), {}, Orxlib_tlb::I4(0)};
    const auto tempdt = form_->Orx->CallWithArray("TempdtRequestCall", tempdtArgs, 1, temperatures);
    ASSERT_TRUE(tempdt.ok()) << std::hex << tempdt.hr;
    // The refusal comes as the value 1 while the HRESULT still reports success, so a caller has to
    // check both.
    EXPECT_EQ(tempdt.value, 1);
    EXPECT_EQ(temperatures, (std::array<short, 3>{-5, -5, -5}));
}

TEST_F(ConsoleTest, NonNumberShowsAnErrorAndTheConsoleGoesOn) {
    struct Case {
        const char* text;
        const char* button;
        const char* edit;
        const char* error;
    };
    // The first three texts fail as numbers. 70000 is a valid integer but lies above 32767, the
    // largest short, and so fails with another message.
    const Case kCases[] = {
        {"abc", "Button4", "edt_4", "'abc' is not a valid integer value"},
        {"", "Button5", "edt_5", "'' is not a valid integer value"},
        {"7x", "Button7", "edt_3", "'7x' is not a valid integer value"},
        {"70000", "Button4", "edt_4", "out of range"},  // PageGetCall takes a short
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        SetTemp(c.text);
        EXPECT_FALSE(Press(c.button));
        // Exactly one error for each press; the assertion also guards the errors_[0] below.
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_TRUE(errors_[0].contains(QLatin1String(c.error))) << errors_[0].toStdString();
        // The edit must stay empty after a failed conversion. This holds for edt_4 in two cases
        // because neither of them writes to it.
        EXPECT_EQ(Text(c.edit), QString());
    }
    // The console goes on.
    SetTemp("70");
    // Same form, after four failed presses: a valid number must work again and leave no error
    // behind.
    ASSERT_FALSE(Press("Button7"));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Text("edt_3"), QStringLiteral("0"));
}

TEST_F(ConsoleTest, AboutShowsTheControlsAboutBox) {
    QString caption;
    QStringList texts;
    // The observer is set before the press because the dialog opens during the click. It copies
    // the caption and texts while the dialog exists, then clicks its button to close it so that
    // Press can return.
    orxconsole::SetDialogObserver([&](QDialog& dialog, const OrxDialogTemplate&) {
        caption = dialog.windowTitle();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        auto* ok = dialog.findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    ASSERT_FALSE(Press("Button2"));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(caption, QStringLiteral("About Orx Control"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Orx Control, Version 1.0")));
}

// ---------------------------------------------------------------------------
// Events: notifications posted to the control's window reach the edits
// ---------------------------------------------------------------------------
struct EventCase {
    const char* what;
    // Sent as the wParam of kNotifyMessage; it selects the event that the control raises.
    WPARAM code;
    LPARAM plain;                      // the value, when `record` is empty
    std::vector<std::int32_t> record;  // cells of a payload record
    // Edit names with the text each must show. The test waits for the last pair only, so that one
    // must end up with a text that is not empty.
    std::vector<std::pair<const char*, const char*>> shows;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.what;
}

// Building on ConsoleTest gives each case a new form. Its edits start empty, without which the
// wait for a filled edit would end at once.
class ConsoleEventTest : public ConsoleTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ConsoleEventTest, PostedNotificationShowsInItsEdits) {
    const EventCase& c = GetParam();
    LPARAM lParam = c.plain;
    // A case with a record sends a pointer to a copy of its cells as lParam, and plain is ignored.
    // Four cells, for example, make a block of 16 bytes.
    if (!c.record.empty()) {
        const std::size_t bytes = c.record.size() * sizeof(std::int32_t);
        void* record = std::malloc(bytes);  // the control frees it after the event
        ASSERT_NE(record, nullptr);
        std::memcpy(record, c.record.data(), bytes);
        lParam = reinterpret_cast<LPARAM>(record);
    }
    ASSERT_TRUE(PostMessageA(ControlWindow(), kNotifyMessage, c.code, lParam));
    const auto& [lastEdit, lastText] = c.shows.back();
    // Waiting for one edit is enough, since the event that fills it fills the others of the case
    // as well; their texts are compared afterwards.
    EXPECT_TRUE(PumpUntil([&] { return !Text(lastEdit).isEmpty(); }));
    for (const auto& [edit, text] : c.shows) EXPECT_EQ(Text(edit), QLatin1String(text)) << edit;
}

// The values probe widths and signs: 0xFF shows as 255 for Start, 0xFFFF as -1 for Pgset because
// it is read as a signed 16-bit number, and 70000 in Display_5 needs more than 16 bits. LinkStatus
// and Identification write to the same edits and differ in where their values come from. The first
// field of a case becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Notifications, ConsoleEventTest,
    ::testing::Values(
        EventCase{"Start", 617, 5, {}, {{"Start", "5"}}},
        EventCase{"StartByte", 617, 0xFF, {}, {{"Start", "255"}}},
        EventCase{"Stop", 619, 7, {}, {{"Stop", "7"}}},
        EventCase{"Tmpalm", 647, 3, {}, {{"Tmpalm", "3"}}},
        EventCase{"Pgset", 667, 0xFFFF, {}, {{"Pgset", "-1"}}},
        EventCase{"Fstop", 1383, 0, {}, {{"Fstop", "0"}}},
        EventCase{"LinkStatus",
                  4,
                  4,
                  {},
                  {{"Dtmgr_1", "4"},
                   {"Dtmgr_2", "4"},
                   {"Dtmgr_3", "4"},
                   {"Dtmgr_4", "4"},
                   {"Dtmgr_5", "0"}}},
        EventCase{"Identification",
                  322,
                  0,
                  {0, 0, 322, 12345},
                  {{"Dtmgr_1", "0"},
                   {"Dtmgr_2", "0"},
                   {"Dtmgr_3", "322"},
                   {"Dtmgr_4", "12345"},
                   {"Dtmgr_5", "0"}}},
        EventCase{"Lotend",
                  629,
                  0,
                  {1, 20, 30},
                  {{"Lotend1", "1"}, {"Lotend2", "20"}, {"Lotend3", "30"}}},
        EventCase{"Display",
                  663,
                  0,
                  {3, 500, 2, 1, 70000, -5},
                  {{"Display_1", "3"},
                   {"Display_2", "500"},
                   {"Display_3", "2"},
                   {"Display_4", "1"},
                   {"Display_5", "70000"},
                   {"Display_6", "-5"}}},
        EventCase{"Alarm",
                  1381,
                  0,
                  {-1, 2, 300, 100000, 7},
                  {{"Alarm_1", "-1"},
                   {"Alarm_2", "2"},
                   {"Alarm_3", "300"},
                   {"Alarm_4", "100000"},
                   {"Alarm_5", "7"}}},
        EventCase{"Sttdt",
                  1641,
                  0,
                  {1, 2, 123456, -654321},
                  {{"Sttdt1", "1"}, {"Sttdt2", "2"}, {"Sttdt3", "123456"}, {"Sttdt4", "-654321"}}}),
    [](const ::testing::TestParamInfo<EventCase>& param) { return std::string(param.param.what); });

// ---------------------------------------------------------------------------
// The idle hook a reply wait runs
// ---------------------------------------------------------------------------
TEST_F(ConsoleTest, IdleHookRunsQtEventsButLeavesTheQueueToTheWait) {
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    // Posted before the hook runs, so that the hook has a message it could wrongly take.
    ASSERT_TRUE(PostMessageA(ControlWindow(), kNotifyMessage, 617, 9));
    OrxRunIdleHook();
    EXPECT_TRUE(timerRan);                // the console stays responsive
    EXPECT_EQ(Text("Start"), QString());  // the queue is the waiting loop's
    MSG msg{};
    // PM_NOREMOVE leaves the message in the queue, because the pump below still has to deliver it.
    // The range holds just this one message number, so no other message can satisfy the check.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, kNotifyMessage, kNotifyMessage, PM_NOREMOVE));
    // Back in Qt's own loop the queue is pumped again.
    EXPECT_TRUE(PumpUntil([&] { return !Text("Start").isEmpty(); }));
    EXPECT_EQ(Text("Start"), QStringLiteral("9"));
}

// While a request waits for its reply, the trace window still shows what the
// control writes: the request itself. The handler here withholds the reply
// until the window shows the request, so the request ends with 0 only when
// the window showed it during the wait (a window that stood still would let
// the request time out after 50 s).
TEST_F(ConsoleTest, TheTraceWindowShowsARequestWhileItWaitsForItsReply) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString trace = dir.filePath(QStringLiteral("trace.sml"));
    // The control and the window meet at this path: the variable names it to the control, the
    // constructor to the window. It is set before the link starts.
    ASSERT_EQ(setenv("ORX_TRACE", QFile::encodeName(trace).constData(), 1), 0);
    orxconsole::TraceWindow window(trace);
    sim::BoardPowerOn();
    sim::HandlerStart();
    // Set before the request is made; otherwise the reply could go out at once and the request
    // would end before the window had shown anything.
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F141, sim::ReplyFault::Withhold));
    const LONG handle = form_->Orx->Handle();
    ASSERT_EQ(form_->Orx->Call("DtmgrInitCall", {Orxlib_tlb::I4(handle)}).hr, S_OK);
    // 322 in Dtmgr_3 comes from the handler's identification event and shows that the link is up.
    // The request below needs that.
    ASSERT_TRUE(PumpUntil([&] { return Text("Dtmgr_3") == QStringLiteral("322"); }))
        << Text("Dtmgr_3").toStdString();

    bool shownDuringTheWait = false;
    QTimer watch;
    // This runs while the call below is still waiting on the same thread, which works only because
    // the wait processes Qt's events. The flag makes sure that the reply is released once, at the
    // first sight of the request.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (shownDuringTheWait || !window.Text().contains(QLatin1String("S2F141 W"))) return;
        shownDuringTheWait = true;
        sim::HandlerReleaseHeld(sim::kS2F141);
    });
    watch.start(5);
    Orxlib_tlb::OrxBstr buf(u"");
    const auto retest = form_->Orx->Call("RetestRequestCall",
                                         {Orxlib_tlb::BstrRef(buf.Ref()), Orxlib_tlb::I4(handle)});
    watch.stop();
    EXPECT_TRUE(shownDuringTheWait);
    ASSERT_TRUE(retest.ok());
    EXPECT_EQ(retest.value, 0) << "the request waited out its timeout";

    // The link is given 0 in place of the window handle before the handler stops.
    EXPECT_EQ(form_->Orx->Call("DtmgrInitCall", {Orxlib_tlb::I4(0)}).hr, S_OK);
    sim::HandlerStop();
    // The handler's settings and the variable belong to the whole process, so they are put back
    // for later tests. Child consoles would inherit ORX_TRACE as well.
    sim::HandlerDefaults();
    unsetenv("ORX_TRACE");
}

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------
struct ConsoleRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs the console to its end and collects what it printed. The child gets a copy of this
// process's environment with the given registry and no need for a display; simulatedBoard drops
// ORX_BOARD so that no other board is named to it.
ConsoleRun RunConsole(const QStringList& args, const QString& registry,
                      bool simulatedBoard = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (simulatedBoard) env.remove(QStringLiteral("ORX_BOARD"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORX_COM_REGISTRY"), registry);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORX_TEST_CONSOLE), args);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished(kProcessMs));
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(ConsoleProgram, TourPressesEveryButtonAndPicturesEverySheet) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // The folder does not exist yet, so the tour has to create it.
    const QString dir = out.filePath(QStringLiteral("tour"));
    const ConsoleRun run = RunConsole({QStringLiteral("--tour"), dir}, gRegistry->path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* line :
         {"press: TempdtRequestCall", "press: About", "edtTemp: 70", "Start: ", "edt_5: "})
        EXPECT_TRUE(run.out.contains(QLatin1String(line))) << line << "\n" << run.out.toStdString();
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // A picture that is missing or unreadable loads as a null image of size 0 by 0, so the
        // size check finds that too. The size is that of the whole form, as in the layout test.
        const QImage picture(QDir(dir).filePath(QStringLiteral("sheet-%1.png").arg(i)));
        EXPECT_EQ(picture.size(), QSize(267, 221));
    }
    // The page browser, statistics and event log windows beside them.
    for (const char* name : {"page-browser.png", "statistics.png", "event-log.png"}) {
        SCOPED_TRACE(name);
        const QImage picture(QDir(dir).filePath(QLatin1String(name)));
        EXPECT_FALSE(picture.isNull());
    }
    // The tour ran without --link, so the statistics request gets no answer and the output has to
    // say so.
    EXPECT_TRUE(run.out.contains(QLatin1String("statistics: 1: refused, or no reply in time")))
        << run.out.toStdString();
}

// A second tour in the same folder removes the pictures of the first (and
// nothing else) before it takes its own.
TEST(ConsoleProgram, ATourRemovesTheEarlierTourPicturesFirst) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QDir dir(out.path());
    // The first tour leaves its pictures and the list of their names that is extended below.
    ASSERT_EQ(RunConsole({QStringLiteral("--tour"), out.path()}, gRegistry->path()).exitCode, 0);
    ASSERT_TRUE(dir.exists(QStringLiteral("sheet-1.png")));
    const auto touch = [&](const char* name) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch("earlier.png");  // as if an earlier tour had taken it
    touch("mine.png");     // the user's own
    {
        // Appending keeps the first tour's own entries. The added lines claim earlier.png as a
        // tour picture and name a path outside the folder; mine.png is in no list. The enclosing
        // block closes the file, and so writes it out, before the second tour reads it.
        QFile list(dir.filePath(QStringLiteral(".orx-tour-pictures")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write("earlier.png\n../outside.png\n");
    }
    const ConsoleRun run = RunConsole({QStringLiteral("--tour"), out.path()}, gRegistry->path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The listed picture is gone, the unlisted one is kept, and sheet-1.png was removed with the
    // first tour's pictures and taken again.
    EXPECT_FALSE(dir.exists(QStringLiteral("earlier.png")));
    EXPECT_TRUE(dir.exists(QStringLiteral("mine.png")));
    EXPECT_TRUE(dir.exists(QStringLiteral("sheet-1.png")));
}

TEST(ConsoleProgram, LinkAgainstTheSimulatedHandler) {
    // The handler simulator announces itself and answers three temperatures;
    // they go into the console's array, whose first one it shows.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ConsoleRun run =
        RunConsole({QStringLiteral("--link"), QStringLiteral("--tour"), out.path()},
                   gRegistry->path(), /*simulatedBoard=*/true);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The line end in each text pins the whole value: "edt_1: 250" alone would also match 2500.
    // 322 and 12345 are what the Identification event case shows in the same edits.
    for (const char* line : {"Dtmgr_3: 322\n", "Dtmgr_4: 12345\n", "edt_1: 250\n", "edt_2: 0\n"})
        EXPECT_TRUE(run.out.contains(QLatin1String(line))) << line << "\n" << run.out.toStdString();
}

// The tour's lines with the link up, pictures aside, are those of
// tour-link.txt, which the Windows console's tour must give as well, its
// title among them. The lines of what only this console has (the page
// browser, statistics and event log windows) are left out.
TEST(ConsoleProgram, LinkTourGivesTheSharedTourLines) {
    QFile expectedFile(QStringLiteral(ORX_TEST_TOUR_EXPECTED));
    // Text mode turns CR LF into LF, so the file may have either kind of line end.
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString expected = QString::fromUtf8(expectedFile.readAll());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ConsoleRun run =
        RunConsole({QStringLiteral("--link"), QStringLiteral("--tour"), out.path()},
                   gRegistry->path(), /*simulatedBoard=*/true);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Blank lines are dropped and each kept line ends with one LF, so the expected file must have
    // no blank lines and must end with a line end.
    QString lines;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("picture: ")) &&
            !line.startsWith(QLatin1String("page browser: ")) &&
            !line.startsWith(QLatin1String("statistics: ")) &&
            !line.startsWith(QLatin1String("event log: ")))
            lines += line + QLatin1Char('\n');
    EXPECT_EQ(lines.toStdString(), expected.toStdString());
}

TEST(ConsoleTrace, TheWindowShowsWhatIsAppendedAndStartsAfreshWithTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.sml"));
    orxconsole::TraceWindow window(path);  // the file does not exist yet
    EXPECT_EQ(window.Text(), QString());
    // The file is closed when the lambda returns, so the text is on disk before the window is
    // asked. Truncate in place of Append starts the file again from nothing.
    auto append = [&](const char* text, QIODevice::OpenMode mode = QIODevice::Append) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
        file.write(text);
    };
    // Nobody calls Poll in this test: the window has to notice the change by itself while Qt's
    // events are processed.
    auto shows = [&](const char* text) {
        return PumpUntil([&] { return window.Text() == QLatin1String(text); });
    };
    // The text stops in the middle of a line. The window must hold back the unfinished "S2F", and
    // it shows no line end after its last line.
    append("// 12:00:00.000 handler -> host  tx 0x0001\nS1F67\n.\nS2F");
    EXPECT_TRUE(shows("// 12:00:00.000 handler -> host  tx 0x0001\nS1F67\n."))
        << window.Text().toStdString();
    // The rest of the line arrives, and the two pieces must appear as the single line "S2F105 W".
    append("105 W\n<B[1] 0x01>\n.\n");
    EXPECT_TRUE(
        shows("// 12:00:00.000 handler -> host  tx 0x0001\nS1F67\n.\nS2F105 W\n"
              "<B[1] 0x01>\n."))
        << window.Text().toStdString();
    // The file is now shorter than what was already read, so the earlier text must go and only the
    // new line be shown.
    append("S1F1\n", QIODevice::Truncate);
    EXPECT_TRUE(shows("S1F1")) << window.Text().toStdString();
}

// The window follows the end of the trace as it grows past what it shows,
// until the reader scrolls back; scrolled to the end again, it follows again.
TEST(ConsoleTrace, TheWindowFollowsTheEndUntilScrolledBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.sml"));
    orxconsole::TraceWindow window(path);
    // The window is shown so that its view gets a real size and the scroll bar a range.
    window.show();
    auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("TraceText"));
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    // Counts over all calls of append, so each message carries its own number and the newest can
    // be told from the rest.
    int written = 0;
    auto append = [&](int messages) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        for (int i = 0; i < messages; ++i, ++written)
            file.write(QStringLiteral("// handler -> host  tx 0x%1\nS2F151\n<L[2]\n"
                                      "  <I2[4] 2 0 4 1>\n  <I4[2] %1 0>\n>\n.\n")
                           .arg(written)
                           .toLatin1());
    };
    // The end of the newest message as the window shows it, without the final line end. After 40
    // messages it looks for the one numbered 39.
    auto last = [&] { return QStringLiteral("<I4[2] %1 0>\n>\n.").arg(written - 1); };
    // The maximum must be above 0: in a window not yet full, value and maximum are both 0 and
    // would pass for the end.
    auto atEnd = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    // A message at a time, as a lot run writes them, well past a screenful;
    // a line wider than the window comes when the window is full.
    for (int round = 0; round < 40; ++round) {
        if (round == 12) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
            file.write("// 2027-01-04 07:57:07.923 link: " + QByteArray(300, 'x') + "\n");
        }
        append(1);
        // Polling after each message makes the window read them one by one instead of several at a
        // time.
        window.Poll();
        QApplication::processEvents();
    }
    EXPECT_TRUE(PumpUntil([&] { return window.Text().endsWith(last()) && atEnd(); }))
        << bar->value() << " of " << bar->maximum();

    bar->setValue(0);
    append(5);
    // The new text must have arrived before the bar is looked at, or a bar still at 0 would prove
    // nothing. The events processed next give a late scroll its chance to happen.
    EXPECT_TRUE(PumpUntil([&] { return window.Text().endsWith(last()); }));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "the window left where its reader scrolled to";

    // Back at the end, as a reader would scroll; the next five messages must move the bar along
    // again.
    bar->setValue(bar->maximum());
    for (int round = 0; round < 5; ++round) {
        append(1);
        window.Poll();
        QApplication::processEvents();
    }
    EXPECT_TRUE(PumpUntil([&] { return window.Text().endsWith(last()) && atEnd(); }))
        << bar->value() << " of " << bar->maximum();
}

// A FIFO (or anything else that is no regular file) in the trace file's place
// is not read, does not hold the console, and is named once in the window.
TEST(ConsoleTrace, AFifoInTheTracesPlaceIsNamedAndNotRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.sml"));
    // Opening a FIFO to read blocks until somebody opens it to write, and nobody does here. The
    // window must therefore look at the kind of file before it opens it, or this test would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    orxconsole::TraceWindow window(path);
    window.Poll();
    // The whole text is compared, so a notice repeated by a later poll would fail here.
    EXPECT_EQ(window.Text(),
              QStringLiteral("// the trace file is not shown: it is a FIFO (named pipe), not a "
                             "regular file"));
}

TEST(ConsoleProgram, UnregisteredControlNamesTheRegistryAndTheTool) {
    // An empty folder serves as the registry, so the class cannot be found there. The error must
    // name the tool that registers it, the folder searched and where that folder's name came from.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const ConsoleRun run =
        RunConsole({QStringLiteral("--tour"), empty.filePath(QStringLiteral("t"))}, empty.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains(QLatin1String("orx-regsvr"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(empty.path())) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("REGDB_E_CLASSNOTREG"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("(from ORX_COM_REGISTRY)")))
        << run.err.toStdString();
}

// The registry's folder is said to come from ORX_COM_REGISTRY only when it did.
TEST(ConsoleProgram, TheDefaultRegistryIsNamedWithoutTheVariable) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The registry environment has set this variable in the test process, and the child would
    // inherit it. RunConsole always sets it, so this test starts the program itself.
    env.remove(QStringLiteral("ORX_COM_REGISTRY"));
    // The default registry lies under this folder. An empty temporary one keeps a control
    // registered on the user's machine from being found.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORX_TEST_CONSOLE),
                  {QStringLiteral("--tour"), data.filePath(QStringLiteral("t"))});
    ASSERT_TRUE(process.waitForFinished(kProcessMs));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("Class registry: %1/orx/com-registry.\n").arg(data.path())))
        << err.toStdString();
    // The closing parenthesis limits the search to the "(from ORX_COM_REGISTRY)" note, so the
    // message may still mention the variable elsewhere.
    EXPECT_FALSE(err.contains(QLatin1String("ORX_COM_REGISTRY)"))) << err.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the QApplication is built, so this comes first. A platform that
    // the caller has chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the first widget and outlive the tests.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
    // The registry environment is set up inside this call, so the control is registered after the
    // QApplication exists and before the first test.
    return RUN_ALL_TESTS();
}
