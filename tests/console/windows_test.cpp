// The console's page browser, statistics and event log models, driven through
// the real control (registered into a temporary class registry) with the
// handler simulator on the simulated board, without their windows.
#include "console/console_windows.h"
#include "console/event_log.h"
#include "console/form_main.h"
#include "console/page_browser_model.h"
#include "console/page_browser_window.h"
#include "console/page_catalogue.h"
#include "console/result_text.h"
#include "console/statistics_model.h"

#include "sim/handler/handler_parameters.h"
#include "sim/handler/handler_sim.h"
#include "sim/handler/handler_transfer.h"

#include <objbase.h>

#include "tests/console/console_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using orxconsole::EventLog;
using orxconsole::LinkChange;
using orxconsole::PageBrowserModel;
using orxconsole::StatisticsModel;
using orxconsole::TfrmOCXMain;

// Real-time bound for an event to travel from the simulator to the log (a
// bound on a lost event, not a protocol time).
constexpr std::uint32_t kEventMs = 10000;

using console_test::gRegistry;
using console_test::kProcessMs;
using orxhost::PumpUntil;

// ---------------------------------------------------------------------------
// The log's ring on its own
// ---------------------------------------------------------------------------
TEST(EventLogRing, KeepsTheLastRowsBehindOneMarkerRow) {
    // Capacity 5 with 12 appends: values 0 to 6 fall out and 7 to 11 stay. Size counts the marker
    // row as well, so it is 5 + 1 = 6, while Total still counts all 12 appends.
    EventLog log(5);
    for (int i = 0; i < 12; ++i) log.Append(kEventStart, {i}, 1000 + i);
    EXPECT_EQ(log.Total(), 12u);
    EXPECT_EQ(log.Dropped(), 7u);
    ASSERT_EQ(log.Size(), 6u);
    const orxconsole::LogRow marker = log.Row(0);
    EXPECT_EQ(marker.event, orxconsole::kLogDropped);
    EXPECT_EQ(EventLog::ArgsText(marker), QStringLiteral("7 older rows dropped"));
    for (std::size_t i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.Row(i).event, kEventStart);
        // Row 0 is the marker, so the oldest kept event is row 1 with 6 + 1 = 7 and the newest is
        // row 5 with 6 + 5 = 11.
        EXPECT_EQ(log.Row(i).args[0], static_cast<std::int32_t>(6 + i));
    }
}

TEST(EventLogRing, HoldsAHundredThousandRows) {
    // The default capacity is 100 000. The 100 001st append pushes out value 0 alone, and since
    // the marker takes row 0, the row number and the value stay equal from row 1 to row 100 000.
    EventLog log;
    for (int i = 0; i < 100001; ++i) log.Append(kEventStop, {i}, i);
    EXPECT_EQ(log.Size(), 100001u);  // 100 000 rows and the marker
    EXPECT_EQ(log.Dropped(), 1u);
    EXPECT_EQ(log.Row(1).args[0], 1);
    EXPECT_EQ(log.Row(100000).args[0], 100000);
}

TEST(EventLogRing, MarksTheLinksChanges) {
    struct Case {
        std::array<std::int32_t, 5> args;
        LinkChange link;
        const char* text;
    };
    // In the status cases the first four arguments repeat the status. A 4 reads as the link going
    // down, while 2 and 5 are reported by number. The last case has differing leading values and
    // must not be taken for a link change.
    const Case kCases[] = {
        {{0, 0, 322, 12345, 0}, LinkChange::Up, "link up"},
        {{4, 4, 4, 4, 0}, LinkChange::Down, "link down"},
        {{2, 2, 2, 2, 0}, LinkChange::Status, "link status 2"},
        {{5, 5, 5, 5, 0}, LinkChange::Status, "link status 5"},
        {{1, 2, 0, 0, 0}, LinkChange::None, ""},  // a data manager answer
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EventLog log;
        const auto& a = c.args;
        // A new log for each case keeps the event at row 0: nothing has been dropped, so no marker
        // row stands in front of it.
        log.Append(kEventDtmgr, {a[0], a[1], a[2], a[3], a[4]});
        EXPECT_EQ(log.Row(0).link, c.link);
        EXPECT_EQ(EventLog::LinkText(log.Row(0)), QLatin1String(c.text));
    }
    // Only Dtmgr tells the link's state.
    EventLog log;
    // These are the same arguments as in the "link down" case above, so the event id alone makes
    // the difference.
    log.Append(kEventAlarm, {4, 4, 4, 4, 0});
    EXPECT_EQ(log.Row(0).link, LinkChange::None);
}

TEST(EventLogRing, FilterAndCsvTakeTheChosenEvents) {
    // After four appends to a ring of three, the rows are: 0 the marker, 1 Display, 2 Dtmgr, 3
    // Stop.
    EventLog log(3);
    log.Append(kEventStart, {1}, 0);
    log.Append(kEventDisplay, {2, 0, 4, 1, 125, 6}, 0);
    log.Append(kEventDtmgr, {4, 4, 4, 4, 0}, 0);
    log.Append(kEventStop, {2}, 0);  // drops Start
    // A filter is a mask with one bit for each event id, so an id must stay below 32 to fit.
    const std::uint32_t displayAndDtmgr =
        (1u << static_cast<unsigned>(kEventDisplay)) | (1u << static_cast<unsigned>(kEventDtmgr));
    // The marker row comes through although the mask names just Display and Dtmgr, so a filtered
    // view still tells that rows are lost. Stop at row 3 is left out.
    EXPECT_EQ(log.Matching(displayAndDtmgr), (std::vector<std::size_t>{0, 1, 2}));
    QBuffer csv;
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    ASSERT_TRUE(log.WriteCsv(csv, displayAndDtmgr));
    const QList<QByteArray> lines = csv.data().split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, marker, two rows, the final empty part
    EXPECT_EQ(lines[0], "time,event,arg1,arg2,arg3,arg4,arg5,arg6,link");
    // The lines are compared from the event column on, which leaves the time column out of the
    // test. The marker puts its count, 1, in arg1, leaves arg2 to arg6 empty and writes "dropped"
    // in the link column.
    EXPECT_TRUE(lines[1].endsWith(",(dropped),1,,,,,,dropped")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",Display,2,0,4,1,125,6,")) << lines[2].toStdString();
    // Dtmgr was logged with five arguments, so arg6 stays empty and the link text still lands in
    // the ninth column.
    EXPECT_TRUE(lines[3].endsWith(",Dtmgr,4,4,4,4,0,,link down")) << lines[3].toStdString();
}

// ---------------------------------------------------------------------------
// The result codes
// ---------------------------------------------------------------------------
TEST(ResultText, NamesTheCodeWithItsMeaningOnItsPage) {
    struct Case {
        std::int16_t page;
        long code;
        const char* limits;
        const char* text;
    };
    // The same code can read differently by page: 17 has a general text on page 610 and a longer
    // one on 500, 123 and 640, and 19 means a step taken on page 500 but a refusal on 123. The
    // limits are appended for codes 3 and 4. Code 77 on page 810 gets the general wording for a
    // routine's refusal.
    const Case kCases[] = {
        {610, 0, "", "0: accepted"},
        {610, 2, "", "2: refused: access level too low"},
        {610, 3, "1..30", "3: below the minimum 1..30"},
        {610, 4, "1..30", "4: above the maximum 1..30"},
        {610, 13, "", "13: no text, or the link is down"},
        {610, 17, "", "17: refused by the page's check"},
        {500, 17, "", "17: refused by the page's check: the password matches no usable slot"},
        {500, 19, "", "19: first entry of the new password taken; enter it again"},
        {123, 19, "", "19: refused by the page's check: the category would have two places"},
        {640, 17, "",
         "17: refused by the page's check: level 1 is refused while the operator "
         "lock holds"},
        {810, 32767, "", "32767: this key's routine is not built into the control"},
        {810, 77, "", "77: refused by the page's routine"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(orxconsole::ResultText(c.page, c.code, QLatin1String(c.limits)),
                  QLatin1String(c.text));
    }
}

// ---------------------------------------------------------------------------
// Through the control
// ---------------------------------------------------------------------------
class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form_ = std::make_unique<TfrmOCXMain>();
        form_->SetErrorOutput(orxconsole::ErrorOutput::Stderr);
        // A fatal failure here keeps the test body from running, but TearDown still runs, which is
        // why it looks at linked_ before it touches the simulator.
        ASSERT_TRUE(form_->Orx->Created()) << std::hex << form_->Orx->CreateResult();
        form_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The link is stopped before the simulator that answers it, and the form goes last because
        // the link is reached through its control. The simulator's settings live in the process
        // rather than in the fixture, so they are put back for the next test.
        if (linked_) {
            static_cast<void>(form_->Orx->Host().StopLink());
            sim::HandlerStop();
            sim::HandlerDefaults();
        }
        form_.reset();
    }

    // Starts the link with the simulator and waits for its announcement.
    void StartLink() {
        // The simulator must be running before the link starts, as its announcement is what the
        // wait below looks for. linked_ is set before the first check that can fail, so TearDown
        // also stops a simulator whose link did not come up.
        sim::HandlerDefaults();
        sim::HandlerStart();
        linked_ = true;
        ASSERT_TRUE(SUCCEEDED(form_->Orx->Host().StartLink()));
        ASSERT_TRUE(PumpUntil([&] { return LinkUp(); }, kEventMs)) << "no announcement";
    }
    // True once an Up row is in the log, and a later Down row does not turn it false. It tells
    // that the link has come up, not that it is up now.
    bool LinkUp() const {
        const EventLog& log = form_->Windows().Log();
        for (std::size_t i = 0; i < log.Size(); ++i)
            if (log.Row(i).link == LinkChange::Up) return true;
        return false;
    }
    // Matching also returns the marker row once rows have been dropped, so this is the exact
    // number of events only while the log's Dropped() is 0.
    std::size_t Count(std::int32_t event) const {
        const EventLog& log = form_->Windows().Log();
        return log.Matching(1u << static_cast<unsigned>(event)).size();
    }

    std::unique_ptr<TfrmOCXMain> form_;
    bool linked_ = false;
};

// The page browser's directory and tables agree with the catalogue.
TEST_F(ControlTest, DirectoryHoldsEveryCataloguePageOnce) {
    const std::vector<std::int16_t> all = PageBrowserModel::Directory();
    EXPECT_EQ(all.size(), 225u);  // 226 entries, page 127 twice
    EXPECT_EQ(std::set<std::int16_t>(all.begin(), all.end()).size(), all.size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // The filter works on the digits of the page number rather than on its value: "81" finds 810
    // and 811.
    EXPECT_EQ(PageBrowserModel::Directory(QStringLiteral("81")),
              (std::vector<std::int16_t>{810, 811}));
    EXPECT_EQ(PageBrowserModel::Directory(QStringLiteral("9")), (std::vector<std::int16_t>{99}));

    struct Sizes {
        std::int16_t page;
        int fields, prmts, keys;
        std::int32_t level;
    };
    const Sizes kSizes[] = {
        {0, 6, 0, 0, 0},    {1, 191, 0, 0, 0},  {131, 2, 1703, 13, 2}, {310, 0, 1480, 0, 0},
        {500, 8, 2, 12, 0}, {810, 0, 34, 3, 5}, {700, 0, 0, 0, 4},
    };
    // One model shows all the pages in turn, so each Show has to replace the rows of the page
    // before: page 310 must give 1480 parameters right after the 1703 of page 131.
    PageBrowserModel model(*form_->Orx);
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(s.page);
        ASSERT_TRUE(model.Show(s.page));
        EXPECT_EQ(model.Fields().size(), static_cast<std::size_t>(s.fields));
        EXPECT_EQ(model.Parameters().size(), static_cast<std::size_t>(s.prmts));
        EXPECT_EQ(model.Keys(), s.keys);
        EXPECT_EQ(model.EntryLevel(), s.level);
    }
    EXPECT_FALSE(model.Show(9999));
    EXPECT_TRUE(model.Parameters().empty());
}

TEST_F(ControlTest, PageRowsShowTypeValueLimitsAndLevel) {
    PageBrowserModel model(*form_->Orx);
    ASSERT_TRUE(model.Show(810));
    struct Row {
        int index;
        std::int32_t type;
        const char* text;
        const char* limits;
        std::int32_t level;
    };
    // The index is the parameter's place on the page. In these rows type 3 prints whole numbers
    // and type 9 one decimal, and the limits are printed in the same form as the value.
    const Row kRows[] = {
        {0, 3, "0", "0..1", 5},
        {1, 3, "0", "0..2", 5},
        {3, 9, "-30.0", "-55.0..60.0", 5},
        {4, 9, "125.0", "100.0..150.0", 5},
        {9, 3, "1", "0..1", 5},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.index);
        const orxconsole::PrmtRow& row = model.Parameters()[static_cast<std::size_t>(r.index)];
        EXPECT_EQ(row.type, r.type);
        EXPECT_EQ(row.text, QLatin1String(r.text));
        EXPECT_EQ(row.limits, QLatin1String(r.limits));
        EXPECT_EQ(row.level, r.level);
        EXPECT_FALSE(row.masked);
    }
    // A text parameter: page 70's handler name.
    ASSERT_TRUE(model.Show(70));
    EXPECT_EQ(model.Parameters()[1].type, 2);
    EXPECT_EQ(model.Parameters()[1].text, QStringLiteral("HDLNAME"));
    // For a text parameter the limits bound the length and not a value: HDLNAME has 7 characters,
    // which lies within 3..8.
    EXPECT_EQ(model.Parameters()[1].limits, QStringLiteral("3..8 chars"));
    // Page 1's field 90 holds a text of 29 characters.
    ASSERT_TRUE(model.Show(1));
    EXPECT_EQ(model.Fields()[90].text, QStringLiteral("1   2   3   4   5   6   7   8"));
    // For a text field the value holds the text's length: 8 digits and 7 gaps of 3 spaces make 8 +
    // 21 = 29.
    EXPECT_EQ(model.Fields()[90].value, 29);
}

TEST_F(ControlTest, PasswordPageTextsAreNeverShown) {
    PageBrowserModel model(*form_->Orx);
    ASSERT_TRUE(model.Show(orxconsole::kMaskedPage));
    int maskedFields = 0;
    for (const orxconsole::FieldRow& row : model.Fields()) {
        SCOPED_TRACE(row.index);
        // Type 2 is text. On this page each text field must be masked, while the other fields keep
        // their plain value.
        if (row.type == 2) {
            EXPECT_TRUE(row.masked);
            EXPECT_EQ(row.text, QStringLiteral("****"));
            ++maskedFields;
        } else {
            EXPECT_FALSE(row.masked);
        }
    }
    // The count also guards the loop: with no text field among the rows, the mask checks above
    // would pass without having run.
    EXPECT_EQ(maskedFields, 3);  // fields 3, 5 and 7 stand for password slots
    const orxconsole::PrmtRow& entry = model.Parameters()[1];
    EXPECT_TRUE(entry.masked);
    EXPECT_EQ(entry.text, QStringLiteral("****"));
    // A wrong password is refused by the page's check; the entry stays masked.
    const orxconsole::CallOutcome refused = model.Set(1, QStringLiteral("WRONGPW"), false);
    EXPECT_EQ(refused.code, 17);
    EXPECT_EQ(refused.text, orxconsole::ResultText(500, 17));
    EXPECT_EQ(model.Parameters()[1].text, QStringLiteral("****"));
}

TEST_F(ControlTest, SetShowsTheCodeAndItsMeaningWithoutTheLink) {
    PageBrowserModel model(*form_->Orx);
    ASSERT_TRUE(model.Show(610));
    // None of the three cases below is accepted, so this one reading serves as the expected value
    // after each of them.
    const QString before = model.Parameters()[0].text;
    struct Case {
        int index;
        const char* text;
        bool levelTest;
        long code;
        const char* shows;
    };
    const Case kCases[] = {
        {0, "99", false, 4, "4: above the maximum 1..30"},
        {0, "0", false, 3, "3: below the minimum 1..30"},
        {0, "", false, 13, "13: no text, or the link is down"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shows);
        const orxconsole::CallOutcome out = model.Set(c.index, QLatin1String(c.text), c.levelTest);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.text, QLatin1String(c.shows));
        EXPECT_EQ(model.Parameters()[0].text, before);
    }
    // The level test: page 810 wants level 5, the control is at 0.
    ASSERT_TRUE(model.Show(810));
    // The text "1" lies within this parameter's limits 0..1, so the level alone can refuse it.
    // With the last argument true, level 0 against the wanted 5 gives code 2.
    const orxconsole::CallOutcome level = model.Set(0, QStringLiteral("1"), true);
    EXPECT_EQ(level.code, 2);
    EXPECT_EQ(level.text, QStringLiteral("2: refused: access level too low"));
    // A key: page 810 has three; key 3 is past the list.
    EXPECT_EQ(model.PressKey(3).text, QStringLiteral("0: accepted"));
    // Keys count from 0, so 2 is the last of the three. A key past the list answers 0 as well, so
    // that code does not show that a key exists.
    EXPECT_EQ(model.PressKey(2).code, 0);
}

TEST_F(ControlTest, SetGoesToTheHandlerAndHandlerChangesShowAsTheyCome) {
    // A fatal check inside StartLink returns from StartLink alone. This wrapper ends the test as
    // well, so it does not run on without a link.
    ASSERT_NO_FATAL_FAILURE(StartLink());
    PageBrowserModel model(*form_->Orx);
    // The model learns of the handler's changes through this connection. The first three Display
    // arguments say what changed: (3, 610, 1) is parameter 1 of page 610, and (2, 0, 4) is field 4
    // of page 0.
    QObject::connect(form_->Orx, &Orxlib_tlb::TOrx::OrxEvent, form_.get(),
                     [&model](int id, const QList<qint32>& v) {
                         if (id == kEventDisplay)
                             model.OnDisplay(static_cast<short>(v[0]), static_cast<short>(v[1]),
                                             static_cast<short>(v[2]));
                     });
    ASSERT_TRUE(model.Show(610));
    const orxconsole::CallOutcome set = model.Set(5, QStringLiteral("123"), true);
    EXPECT_EQ(set.code, 0) << set.text.toStdString();
    EXPECT_EQ(set.text, QStringLiteral("0: accepted"));
    EXPECT_EQ(model.Parameters()[5].text, QStringLiteral("123"));
    // Asks the simulator itself, so the test shows that the value reached the handler and not just
    // the control. The has_value check must be fatal because the result is dereferenced next.
    const auto kept = sim::HandlerKeptParameter(610, 5);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value, 123);

    // The handler sets a value (S7F67): Display (3, 610, 1, ...) rereads it.
    sim::HandlerRemoteSet(610, 1, "42");
    EXPECT_TRUE(
        PumpUntil([&] { return model.Parameters()[1].text == QLatin1String("42"); }, kEventMs))
        << model.Parameters()[1].text.toStdString();

    // A field report on the shown page: page 0's field 4.
    ASSERT_TRUE(model.Show(0));
    // The fifth argument is the field's value. 99 fits the field's single byte, whereas 322 would
    // show as its low byte, 322 - 256 = 66.
    sim::HandlerReportDisplay(2, 0, 4, 1, 99, 0);
    EXPECT_TRUE(PumpUntil([&] { return model.Fields()[4].text == QLatin1String("99"); }, kEventMs))
        << model.Fields()[4].text.toStdString();
    // The handler refuses a change: the old value stays, its code is shown.
    ASSERT_TRUE(model.Show(610));
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F65, 1));
    const orxconsole::CallOutcome refused = model.Set(5, QStringLiteral("7"), true);
    // The 1 is the handler's own answer set just above, passed through as the result. Parameter 5
    // still reads 123 from the first Set, as the handler's change in between touched parameter 1.
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(model.Parameters()[5].text, QStringLiteral("123"));
}

// The window passes an edit to the model and shows the answer; on the
// password page the typed text is masked and never lands in the table.
TEST_F(ControlTest, BrowserWindowEditsShowTheAnswerAndMaskThePassword) {
    orxconsole::PageBrowserWindow window(*form_->Orx);
    window.show();
    // Types into the value column as a user would: it opens the cell's editor, finds the line edit
    // inside the table's viewport, fills it and commits with Return. It hands back the echo mode,
    // which tells whether the typing was masked.
    const auto edit = [&](int row, const char* text) {
        QTableWidget* table = window.ParameterTable();
        QTableWidgetItem* item = table->item(row, 2);
        // These checks are EXPECT because an ASSERT returns without a value, which a lambda with a
        // result does not allow. A missing editor therefore needs the explicit return below.
        EXPECT_NE(item, nullptr);
        table->editItem(item);
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        EXPECT_NE(editor, nullptr);
        if (editor == nullptr) return QLineEdit::Normal;
        // Read before Return is sent, since committing closes the editor and it may be gone
        // afterwards.
        const QLineEdit::EchoMode mode = editor->echoMode();
        editor->setText(QLatin1String(text));
        QTest::keyClick(editor, Qt::Key_Return);
        return mode;
    };
    window.ShowPage(610);
    EXPECT_EQ(edit(0, "99"), QLineEdit::Normal);
    EXPECT_TRUE(
        PumpUntil([&] { return window.ResultLine().contains(QLatin1String("4: ")); }, kEventMs));
    // The line names the call, then page and parameter as 610.0, then the code with its meaning
    // and limits.
    EXPECT_EQ(window.ResultLine(),
              QStringLiteral("PrmtSetCall 610.0 -> 4: above the maximum 1..30"));

    window.ShowPage(orxconsole::kMaskedPage);
    EXPECT_EQ(edit(1, "WRONGPW"), QLineEdit::Password);
    EXPECT_EQ(window.ParameterTable()->item(1, 2)->text(), QStringLiteral("****"));
    // The line still holds the answer for page 610 at first. That text has no "17: " in it, so the
    // wait cannot end on the old answer.
    EXPECT_TRUE(
        PumpUntil([&] { return window.ResultLine().contains(QLatin1String("17: ")); }, kEventMs));
    EXPECT_TRUE(window.ResultLine().endsWith(orxconsole::ResultText(500, 17)))
        << window.ResultLine().toStdString();
    EXPECT_EQ(window.ParameterTable()->item(1, 2)->text(), QStringLiteral("****"));
    for (int row = 0; row < window.FieldTable()->rowCount(); ++row)
        EXPECT_FALSE(window.FieldTable()->item(row, 2)->text().contains(QLatin1String("WRONGPW")));
}

// A burst of 1000 field reports, which the link takes one block per poll:
// the log has every one, in order.
TEST_F(ControlTest, LogKeepsEveryReportOfABurst) {
    ASSERT_NO_FATAL_FAILURE(StartLink());
    constexpr int kBurst = 1000;
    // Display events logged before the burst are counted first, so the burst's own rows start at
    // this offset.
    const std::size_t before = Count(kEventDisplay);
    // The handler queues the whole burst at once, from a thread of its own.
    std::thread handler([] {
        // The loop counter travels as the report's value, so each logged row shows its place in
        // the burst.
        for (int i = 0; i < kBurst; ++i) sim::HandlerReportDisplay(2, 0, 4, 1, i, 0);
    });
    const bool all = PumpUntil([&] { return Count(kEventDisplay) == before + kBurst; }, 60000);
    // The join comes before the fatal check: an early return with the thread still joinable would
    // end the whole program through std::terminate.
    handler.join();
    ASSERT_TRUE(all) << Count(kEventDisplay) - before << " of " << kBurst;
    const EventLog& log = form_->Windows().Log();
    const auto rows = log.Matching(1u << static_cast<unsigned>(kEventDisplay));
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(log.Row(rows[before + static_cast<std::size_t>(i)]).args[4], i) << i;
    // With nothing dropped there is no marker among the matched rows, which is what makes the row
    // offsets used above line up.
    EXPECT_EQ(log.Dropped(), 0u);
}

TEST_F(ControlTest, LogMarksTheLinkGoingDown) {
    ASSERT_NO_FATAL_FAILURE(StartLink());
    sim::HandlerRaiseFlags(0x0010);  // link status 4
    // A reference to the live log, so the predicate below sees rows as they arrive. Its Size() > 0
    // test keeps Size() - 1 from wrapping around on an empty log.
    const EventLog& log = form_->Windows().Log();
    ASSERT_TRUE(PumpUntil(
        [&] { return log.Size() > 0 && log.Row(log.Size() - 1).link == LinkChange::Down; },
        kEventMs));
    EXPECT_EQ(EventLog::ArgsText(log.Row(log.Size() - 1)), QStringLiteral("4, 4, 4, 4, 0"));
}

TEST(StatisticsReport, CountersAndCodesAreReadFromTheReportsEnd) {
    // The header's texts may hold separators of their own.
    const QByteArray report20 =
        "OPERATION DATA :12345;Tue Dec 15 19:35:37 2026;x;R3290 ;D;L;o;t,1;H;F;3.0;"
        "1,2,3;4;5;6;7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24;";
    // The 24 counters are the last five groups, of 3, 1, 1, 1 and 18 numbers. Counting from the
    // end makes the extra separators in the header's texts harmless.
    const std::vector<std::int32_t> counters = orxconsole::ParseCounters(report20);
    ASSERT_EQ(counters.size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(counters[static_cast<std::size_t>(i)], i + 1);
    EXPECT_TRUE(orxconsole::ParseCounters("OPERATION DATA :1;2;").empty());
    // Five groups stand at the end here, but the first and the last hold two numbers each instead
    // of 3 and 18, so nothing is returned rather than a partial list.
    EXPECT_TRUE(orxconsole::ParseCounters("a;1,2;3;4;5;1,2;").empty());

    const QByteArray report22 = "OPERATION DATA :1;t;t;R;d;l;f;h;p;5;3,AL005;2,JM018;";
    // Each entry is a count followed by its code. The 5 in front of them equals 3 + 2 and yields
    // no entry of its own.
    const auto codes = orxconsole::ParseCodeCounts(report22);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].code, QStringLiteral("AL005"));
    EXPECT_EQ(codes[0].count, 3);
    EXPECT_EQ(codes[1].code, QStringLiteral("JM018"));
    EXPECT_EQ(codes[1].count, 2);
    EXPECT_TRUE(orxconsole::ParseCodeCounts("OPERATION DATA :1;t;t;R;d;l;f;h;p;0;").empty());
}

TEST_F(ControlTest, StatisticsWithoutTheLinkAreRefused) {
    StatisticsModel model(*form_->Orx);
    const orxconsole::CallOutcome out = model.Request(1);
    EXPECT_EQ(out.code, 1);
    // A refused request leaves no sample in the history.
    EXPECT_TRUE(model.History().empty());
}

TEST_F(ControlTest, StatisticsComeBackThroughTheReport) {
    ASSERT_NO_FATAL_FAILURE(StartLink());
    const std::vector<std::int32_t> h{322, 300, 4, 22, 2, 1};
    const std::vector<std::int32_t> g{500, 322, 178};
    std::vector<std::int32_t> v(18);
    for (int i = 0; i < 18; ++i) v[static_cast<std::size_t>(i)] = 100 + i;
    // Pairs of a packed code and its count. The upper two bytes are the letters and the lower half
    // the number: 0x414C is "AL" and 0x0005 gives AL005, while 0x4A4D is "JM" and 0x0012, which is
    // 18, gives JM018.
    const std::vector<std::int32_t> codes{0x414C0005, 3, 0x4A4D0012, 2};
    ASSERT_TRUE(sim::HandlerSetStatistics(2, 1, h));
    ASSERT_TRUE(sim::HandlerSetStatistics(2, 3, g));
    ASSERT_TRUE(sim::HandlerSetStatistics(2, 8, v));
    ASSERT_TRUE(sim::HandlerSetStatistics(2, 6, codes));

    StatisticsModel model(*form_->Orx);
    QObject::connect(form_->Orx, &Orxlib_tlb::TOrx::OrxEvent, form_.get(),
                     [&model](int id, const QList<qint32>& a) {
                         if (id == kEventSttdt)
                             model.OnSttdt(static_cast<short>(a[0]), static_cast<short>(a[1]), a[2],
                                           a[3]);
                     });
    // The results are read right after this call without another wait, so Request must have taken
    // the report in by the time it returns 0.
    const orxconsole::CallOutcome out = model.Request(2);
    ASSERT_EQ(out.code, 0) << out.text.toStdString();
    EXPECT_EQ(model.Set(), 2);
    // The order is the three counts of g, then h[0], h[1] and h[3], then the 18 of v, 24 in all.
    // The 4, 2 and 1 of h do not appear among the counters.
    const std::vector<std::int32_t> expected{500, 322, 178, 322, 300, 22,  100, 101,
                                             102, 103, 104, 105, 106, 107, 108, 109,
                                             110, 111, 112, 113, 114, 115, 116, 117};
    EXPECT_EQ(model.Counters(), expected);
    ASSERT_EQ(model.CodeCounts().size(), 2u);
    EXPECT_EQ(model.CodeCounts()[0].code, QStringLiteral("AL005"));
    EXPECT_EQ(model.CodeCounts()[1].count, 2);
    ASSERT_EQ(model.History().size(), 1u);
    EXPECT_EQ(model.History()[0].values, expected);

    // A second request adds a sample with the handler's new counts.
    const std::vector<std::int32_t> h2{400, 380, 4, 20, 2, 1};
    ASSERT_TRUE(sim::HandlerSetStatistics(2, 1, h2));
    ASSERT_EQ(model.Request(2).code, 0);
    ASSERT_EQ(model.History().size(), 2u);
    // Index 3 is h[0], since the three counts of g come first.
    EXPECT_EQ(model.History()[1].values[3], 400);

    QBuffer csv;
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    ASSERT_TRUE(model.WriteCsv(csv));
    // The file holds the newest counts, so H0 is 400 and no longer 322. The counters come first
    // and the codes with their counts close the file.
    EXPECT_TRUE(csv.data().startsWith("set,name,value\n2,G0,500\n")) << csv.data().toStdString();
    EXPECT_TRUE(csv.data().contains("\n2,H0,400\n"));
    EXPECT_TRUE(csv.data().endsWith("\n2,AL005,3\n2,JM018,2\n"));

    // The handler's notice.
    sim::HandlerReportSttdt(3, 7, 100, 200);
    ASSERT_TRUE(PumpUntil([&] { return !model.Notices().empty(); }, kEventMs));
    EXPECT_EQ(model.Notices()[0].kind, 3);
    EXPECT_EQ(model.Notices()[0].num, 7);
    EXPECT_EQ(model.Notices()[0].lotd, 200);
}

}  // namespace

int main(int argc, char** argv) {
    // Must run before the application object is made, because Qt picks its platform plugin there.
    // A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The simulated board inside this process, which the simulator plays.
    ::testing::AddGlobalTestEnvironment(new console_test::RegistryEnvironment(true));
    // The tests run inside Qt's event loop, where a hosting program calls the
    // control from.
    int rc = 1;
    // The zero timer fires once exec() is running. rc starts at 1, so a loop that ends before the
    // tests have run still reports failure, and the program returns rc because exec() itself
    // yields the 0 given to exit.
    QTimer::singleShot(0, &app, [&rc] {
        rc = RUN_ALL_TESTS();
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    return rc;
}
