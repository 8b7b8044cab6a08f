// The console's GEM interface (--gem): its model driven through the real
// control (registered into a temporary class registry) with the handler
// simulator on the simulated board, a GEM host of the tests' own on a thread
// of its own (its frames and items written and read by the tests' coders);
// the GEM window as a view of the model; the state kept across a restart of
// the GEM side; and the program served end to end.
#include "console/console_windows.h"
#include "console/form_main.h"
#include "console/gem_model.h"
#include "console/gem_window.h"
#include "console/page_browser_window.h"

#include "gem/model/catalogue.h"
#include "sim/handler/handler_sim.h"

#include "tests/console/console_fixture.h"
#include "tests/gem_model/wire.h"
#include "tests/hsms/host_client.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace m = gem::model;
using console_test::kProcessMs;
using hsms_test::Wire;
using orxconsole::GemModel;
using orxconsole::GemSwitch;
using orxconsole::TfrmOCXMain;
using orxhost::PumpUntil;
using wire::Bytes;

// Real-time bound for what the host or the console waits for (a bound on a
// lost message, never a protocol time).
constexpr std::uint32_t kWaitMs = 20000;

wire::Item Body(const Wire& w) {
    wire::Item item;
    EXPECT_TRUE(wire::ReadAll(w.text, item));
    return item;
}

// A GEM host: its transactions, and the equipment's primaries answered as
// they come (the events' CEIDs and the terminal texts kept). Its thread
// only; what the test's thread reads is behind `lock`.
class GemHost {
  public:
    bool Open(std::uint16_t port) {
        if (!host_.Connect(port)) return false;
        host_.Write(hsms_test::Control(1, ++system_));
        Wire w;
        return host_.Read(w) && w.stype == 2 && w.byte3 == 0;
    }
    std::optional<wire::Item> Ask(std::uint8_t stream, std::uint8_t function, const Bytes& body) {
        const std::uint32_t system = ++system_;
        host_.Write(hsms_test::Data(0, stream, function, true, system, body));
        Wire w;
        while (host_.Read(w)) {
            if (w.stype == 0 && w.system == system && (w.byte2 & 0x7F) == stream &&
                w.byte3 == function + 1)
                return Body(w);
            Serve(w);
        }
        ADD_FAILURE() << "no reply to S" << int{stream} << "F" << int{function};
        return std::nullopt;
    }
    // Separate.req: the host leaves.
    void Separate() { host_.Write(hsms_test::Control(9, ++system_)); }
    // Establishes communications and enables every event.
    bool Establish() {
        const auto s1f14 = Ask(1, 13, wire::List({}));
        const auto s2f38 = Ask(2, 37, wire::List({wire::Bool(true), wire::List({})}));
        return s1f14 && (*s1f14)[0].Int() == 0 && s2f38 && s2f38->Int() == 0;
    }
    // Reads until an S6F11 of `ceid` has come (since the last wait).
    bool WaitEvent(std::uint32_t ceid) {
        Wire w;
        while (true) {
            {
                const std::lock_guard<std::mutex> hold(lock);
                for (std::size_t i = seen_; i < events.size(); ++i)
                    if (events[i] == ceid) {
                        seen_ = i + 1;
                        return true;
                    }
            }
            if (!host_.Read(w)) return false;
            Serve(w);
        }
    }
    bool WaitTerminal(std::size_t n) {
        Wire w;
        while (true) {
            {
                const std::lock_guard<std::mutex> hold(lock);
                if (texts.size() >= n) return true;
            }
            if (!host_.Read(w)) return false;
            Serve(w);
        }
    }

    std::mutex lock;
    std::vector<std::uint32_t> events;  // the CEIDs of S6F11, in order
    // The last S6F11 of each CEID: its reports' RPTIDs, each with its first value.
    std::map<std::uint32_t, std::vector<std::pair<long long, long long>>> reports;
    std::vector<std::string> texts;     // S10F1 texts

  private:
    void Serve(const Wire& w) {
        if (w.stype == 5) {
            host_.Write(hsms_test::Control(6, w.system));
            return;
        }
        if (w.stype != 0 || (w.byte2 & 0x80) == 0) return;
        const std::uint8_t stream = w.byte2 & 0x7F;
        Bytes reply;
        if (stream == 1 && w.byte3 == 1) {
            reply = wire::List({});
        } else if (stream == 1 && w.byte3 == 13) {
            reply = wire::List({wire::Bin(0), wire::List({})});
        } else if (stream == 6 && w.byte3 == 11) {
            const wire::Item body = Body(w);
            const std::lock_guard<std::mutex> hold(lock);
            const auto ceid = static_cast<std::uint32_t>(body[1].Int());
            events.push_back(ceid);
            std::vector<std::pair<long long, long long>>& seen = reports[ceid];
            seen.clear();
            for (std::size_t i = 0; i < body[2].Count(); ++i) {
                const wire::Item& report = body[2][i];
                seen.emplace_back(report[0].Int(), report[1].Count() > 0 ? report[1][0].Int() : -1);
            }
            reply = wire::Bin(0);
        } else if (stream == 10 && w.byte3 == 1) {
            const wire::Item body = Body(w);
            const std::lock_guard<std::mutex> hold(lock);
            texts.push_back(body[1].Str());
            reply = wire::Bin(0);
        } else if (stream == 5 && w.byte3 == 1) {
            reply = wire::Bin(0);
        }
        const std::uint8_t function = reply.empty() ? 0 : static_cast<std::uint8_t>(w.byte3 + 1);
        host_.Write(hsms_test::Data(0, stream, function, false, w.system, reply));
    }

    hsms_test::Host host_;
    std::uint32_t system_ = 0;
    std::size_t seen_ = 0;
};

// The form with its control's link up on the simulator, the console's GEM
// model serving on a free port, and a host script on a thread of its own
// that steps through `phase` while the test's thread (the GUI thread, the
// control's) acts as the operator.
class ConsoleGem : public ::testing::Test {
  protected:
    void SetUp() override {
        form_ = std::make_unique<TfrmOCXMain>();
        form_->SetErrorOutput(orxconsole::ErrorOutput::Stderr);
        ASSERT_TRUE(form_->Orx->Created());
        form_->show();
        sim::HandlerDefaults();
        sim::HandlerStart();
        ASSERT_TRUE(SUCCEEDED(form_->Orx->Host().StartLink()));
        ASSERT_TRUE(PumpUntil([&] { return form_->Edit(QStringLiteral("Dtmgr_3"))->text() ==
                                           QLatin1String("322"); },
                              kWaitMs));
        ASSERT_NO_FATAL_FAILURE(ServeGem());
    }
    void TearDown() override {
        if (host_.joinable()) {
            EXPECT_TRUE(PumpUntil([&] { return done_.load(); }, kWaitMs));
            host_.join();
        }
        EndGem();
        static_cast<void>(form_->Orx->Host().StopLink());
        sim::HandlerStop();
        sim::HandlerDefaults();
        form_.reset();
    }

    // Starts the host's script; it opens and establishes first (phase 1).
    void Host(std::function<void(GemHost&)> script) {
        host_ = std::thread([this, script = std::move(script)] {
            if (gem.Open(gem_->Port()) && gem.Establish()) {
                phase = 1;
                script(gem);
            } else {
                ADD_FAILURE() << "the host could not select and establish";
            }
            done_ = true;
        });
    }
    bool Phase(int n) {
        return PumpUntil([&] { return phase.load() >= n || done_.load(); }, kWaitMs) &&
               phase.load() >= n;
    }
    bool Done() { return PumpUntil([&] { return done_.load(); }, kWaitMs); }

    // The console's GEM side on the form's control: on the state file
    // `statePath_` as --state opens it, or (none named) in memory.
    void ServeGem() {
        if (!statePath_.empty()) {
            std::string path;
            std::string said;
            ASSERT_EQ(gem::state::OpenStateFile("console_gem_test", statePath_,
                                                gem::state::kConsoleStateFile, path, store_, said),
                      gem::state::OpenResult::Ok)
                << said;
        }
        gem::hsms::ServerOptions options;
        options.port = 0;
        gem_ =
            std::make_unique<GemModel>(*form_->Orx, options, gem::Config{}, nullptr, store_.get());
        QString why;
        ASSERT_EQ(gem_->Start(&why), 0) << why.toStdString();
        form_->Windows().SetGem(gem_.get());
    }
    void EndGem() {
        form_->Windows().SetGem(nullptr);
        gem_.reset();
        store_.reset();
    }

    std::unique_ptr<TfrmOCXMain> form_;
    std::string statePath_;
    std::unique_ptr<gem::state::Store> store_;  // outlives gem_
    std::unique_ptr<GemModel> gem_;
    GemHost gem;
    std::atomic<int> phase{0};
    std::atomic<bool> done_{false};
    std::thread host_;
};

// The operator's switch through every position, each one's event at the
// host; going online from offline asks the host (S1F1) first.
TEST_F(ConsoleGem, TheOperatorsSwitchMovesTheControlStateAndTellsTheHost) {
    const struct {
        GemSwitch position;
        gem::ControlState state;
        std::uint32_t ceid;
    } kSteps[] = {
        {GemSwitch::Offline, gem::ControlState::EquipmentOffline, m::kCeControlStateOffline},
        {GemSwitch::OnlineLocal, gem::ControlState::OnlineLocal, m::kCeControlStateLocal},
        {GemSwitch::OnlineRemote, gem::ControlState::OnlineRemote, m::kCeControlStateRemote},
        {GemSwitch::OnlineLocal, gem::ControlState::OnlineLocal, m::kCeControlStateLocal},
    };
    Host([&](GemHost& host) {
        for (const auto& step : kSteps) {
            if (!host.WaitEvent(step.ceid)) return;
            ++phase;
        }
    });
    ASSERT_TRUE(Phase(1));
    EXPECT_EQ(gem_->Comm(), gem::CommState::Communicating);
    EXPECT_EQ(gem_->Control(), gem::ControlState::OnlineRemote);
    int n = 1;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(n);
        EXPECT_EQ(gem_->Switch(step.position), gem::SwitchResult::Ok);
        ASSERT_TRUE(Phase(++n)) << "no event " << step.ceid;
        EXPECT_EQ(gem_->Control(), step.state);
        EXPECT_EQ(gem_->SwitchPosition(), step.position);
    }
    EXPECT_EQ(gem_->Switch(GemSwitch::Offline), gem::SwitchResult::Ok);
    EXPECT_EQ(gem_->Switch(GemSwitch::Offline), gem::SwitchResult::NotAllowed);
}

// The host's terminal text shows until the operator acknowledges it, which
// the host hears as MessageRecognition; the operator's text goes out as S10F1.
// Driven through the GEM window's widgets.
TEST_F(ConsoleGem, TerminalTextsAreAcknowledgedAndAnsweredFromTheWindow) {
    Host([&](GemHost& host) {
        const auto s10f4 = host.Ask(10, 3, wire::List({wire::Bin(0), wire::Text("load lot 42")}));
        if (!s10f4 || s10f4->Int() != 0) return;
        phase = 2;
        if (!host.WaitEvent(m::kCeMessageRecognition)) return;
        phase = 3;
        if (!host.WaitTerminal(1)) return;
        phase = 4;
    });
    orxconsole::GemWindow& window = form_->Windows().GemView();
    window.show();
    ASSERT_TRUE(Phase(2));
    ASSERT_TRUE(PumpUntil([&] { return gem_->Unacknowledged() == 1; }, kWaitMs));
    ASSERT_EQ(gem_->Terminal().size(), 1u);
    EXPECT_EQ(gem_->Terminal()[0].text, QStringLiteral("load lot 42"));
    EXPECT_TRUE(window.AcknowledgeButton()->isEnabled());
    window.AcknowledgeButton()->click();
    EXPECT_EQ(gem_->Unacknowledged(), 0);
    EXPECT_FALSE(window.AcknowledgeButton()->isEnabled());
    EXPECT_FALSE(gem_->Acknowledge());  // nothing left
    ASSERT_TRUE(Phase(3));
    window.TextToHost()->setText(QStringLiteral("lot 42 loaded"));
    window.SendButton()->click();
    ASSERT_TRUE(Phase(4));
    {
        const std::lock_guard<std::mutex> hold(gem.lock);
        ASSERT_EQ(gem.texts.size(), 1u);
        EXPECT_EQ(gem.texts[0], "lot 42 loaded");
    }
    // The switch's buttons are the model's.
    window.SwitchButton(GemSwitch::OnlineLocal)->click();
    EXPECT_EQ(gem_->Control(), gem::ControlState::OnlineLocal);
    EXPECT_TRUE(window.SwitchButton(GemSwitch::OnlineLocal)->isChecked());
    EXPECT_TRUE(window.StateLine().contains(QStringLiteral("online local")));
    EXPECT_TRUE(window.StateLine().contains(QStringLiteral("spooling inactive, 0 spooled (0 in all)")));
}

// The host goes away after establishing: what the operator's switch then
// reports is spooled, and the window's spool line counts it.
TEST_F(ConsoleGem, EventsWhileTheHostIsAwayAreSpooledAndCounted) {
    Host([&](GemHost& host) { host.Separate(); });  // establishes, then leaves
    ASSERT_TRUE(Done());
    host_.join();
    ASSERT_TRUE(PumpUntil([&] { return !gem_->HostSelected(); }, kWaitMs));
    // Spooling is activated as communication is lost (SpoolingActivated is
    // the first message spooled).
    ASSERT_TRUE(PumpUntil([&] { return gem_->Spool().active; }, kWaitMs)) << gem_->SpoolText().toStdString();
    const std::uint64_t before = gem_->Spool().count;
    EXPECT_EQ(gem_->Switch(GemSwitch::OnlineLocal), gem::SwitchResult::Ok);  // ControlStateLocal
    EXPECT_EQ(gem_->Spool().count, before + 1);
    EXPECT_EQ(gem_->SpoolText(), QStringLiteral("spooling active, %1 spooled (%1 in all)").arg(before + 1));
}

// A value the operator sets in the page browser raises
// OperatorEquipmentConstantChange naming it, and the host reads the new value.
TEST_F(ConsoleGem, APageBrowserSetRaisesOperatorEquipmentConstantChange) {
    const std::uint32_t ecid = m::PanelEcid(50, 0);  // level 0, 0..50000
    std::atomic<long long> read{-1};
    Host([&](GemHost& host) {
        if (!host.WaitEvent(m::kCeOperatorEquipmentConstantChange)) return;
        const auto s2f14 = host.Ask(2, 13, wire::List({wire::U4(ecid)}));
        if (s2f14 && s2f14->Count() == 1) read = (*s2f14)[0].Int();
        phase = 2;
    });
    ASSERT_TRUE(Phase(1));
    orxconsole::PageBrowserWindow& browser = form_->Windows().PageBrowser();
    browser.ShowPage(50);
    browser.ParameterTable()->item(0, 2)->setText(QStringLiteral("4321"));
    ASSERT_TRUE(Phase(2));
    EXPECT_EQ(read.load(), 4321);
}

// The console's GEM side on a state file (--state).
class ConsoleGemState : public ConsoleGem {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        statePath_ = dir_.filePath(QStringLiteral("gem-console-state.db")).toStdString();
        ConsoleGem::SetUp();
    }
    QTemporaryDir dir_;
};

// A report the host defined and linked, and the event spooled while the host
// was away (its report's value as it was then), survive a restart of the
// console's GEM side on the same file: the next host has them sent on its
// transmit request.
TEST_F(ConsoleGemState, AReportAndTheSpoolSurviveARestartOnTheSameFile) {
    constexpr long long kRptid = 7;
    std::atomic<bool> defined{false};
    Host([&](GemHost& host) {
        const auto s2f34 = host.Ask(
            2, 33,
            wire::List({wire::U4(1),
                        wire::List({wire::List(
                            {wire::U4(kRptid), wire::List({wire::U4(m::kSvControlState)})})})}));
        const auto s2f36 = host.Ask(
            2, 35,
            wire::List({wire::U4(2), wire::List({wire::List({wire::U4(m::kCeControlStateLocal),
                                                             wire::List({wire::U4(kRptid)})})})}));
        defined = s2f34 && s2f34->Int() == 0 && s2f36 && s2f36->Int() == 0;
        host.Separate();
    });
    ASSERT_TRUE(Done());
    host_.join();
    ASSERT_TRUE(defined.load());
    ASSERT_TRUE(PumpUntil([&] { return !gem_->HostSelected(); }, kWaitMs));
    ASSERT_TRUE(PumpUntil([&] { return gem_->Spool().active; }, kWaitMs))
        << gem_->SpoolText().toStdString();
    ASSERT_EQ(gem_->Switch(GemSwitch::OnlineLocal),
              gem::SwitchResult::Ok);  // ControlStateLocal, spooled
    const gem::Equipment::SpoolState before = gem_->Spool();
    ASSERT_GE(before.count, 2u);  // SpoolingActivated, ControlStateLocal

    EndGem();
    ASSERT_NO_FATAL_FAILURE(ServeGem());
    EXPECT_EQ(gem_->Spool().count, before.count) << gem_->SpoolText().toStdString();
    EXPECT_EQ(gem_->Spool().total, before.total);

    GemHost next;
    const std::uint16_t port = gem_->Port();
    std::atomic<bool> sent{false};
    std::atomic<bool> over{false};
    std::thread second([&] {
        if (next.Open(port) && next.Establish()) {
            const auto s6f24 = next.Ask(6, 23, wire::U1(0));  // transmit
            sent = s6f24 && s6f24->Int() == 0 && next.WaitEvent(m::kCeControlStateLocal) &&
                   next.WaitEvent(m::kCeSpoolingDeactivated);
        }
        over = true;
    });
    const bool ended = PumpUntil([&] { return over.load(); }, kWaitMs);
    second.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(sent.load()) << "the spool was not sent";
    const std::lock_guard<std::mutex> hold(next.lock);
    // Online local (4) as the control state was when the event was spooled.
    EXPECT_EQ(next.reports[m::kCeControlStateLocal],
              (std::vector<std::pair<long long, long long>>{{kRptid, 4}}));
    EXPECT_EQ(gem_->Spool().count, 0u);
}

// A state file the console cannot take: exit 4 with one line that says why,
// the file left as it was; one that another interface holds (here this
// test) is refused the same way.
TEST(ConsoleGemProgram, AStateFileThatIsRefusedGivesFourAndStaysAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string text = dir.filePath(QStringLiteral("notes.txt")).toStdString();
    const std::string notes(600, 'n');
    std::ofstream(text) << notes;
    const std::string held = dir.filePath(QStringLiteral("held.db")).toStdString();
    std::unique_ptr<gem::state::Store> holder;
    std::string said;
    ASSERT_EQ(gem::state::OpenStore(held, {}, holder, said), gem::state::OpenResult::Ok) << said;
    const struct {
        std::string file;
        const char* why;
    } kCases[] = {
        {text, "is refused: it is not an SQLite database"},
        {dir.path().toStdString(), "is refused: it is a directory"},
        {held, "is refused: another interface holds it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(ORX_TEST_CONSOLE),
                      {QStringLiteral("--gem"), QStringLiteral("tcp:127.0.0.1:0"),
                       QStringLiteral("--state"), QString::fromStdString(c.file)});
        ASSERT_TRUE(console.waitForFinished(kProcessMs));
        const QByteArray err = console.readAllStandardError();
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.exitCode(), 4) << err.toStdString();
        // The console's own lines (Qt may add its own about the platform).
        QByteArrayList lines;
        for (const QByteArray& line : err.split('\n'))
            if (line.startsWith("OrxConsole: ")) lines.push_back(line);
        ASSERT_EQ(lines.size(), 1) << err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("OrxConsole: the state file ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.why)) << lines[0].toStdString();
    }
    std::ifstream in(text);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), notes);
}

// OrxConsole --gem tcp:127.0.0.1:0: the console names the endpoint it serves;
// a host selects, establishes communications and reads the identification.
TEST(ConsoleGemProgram, ServesAHostFromTheConsolesControl) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The default state file, in the test's own data folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(ORX_TEST_CONSOLE), {QStringLiteral("--gem"), QStringLiteral("tcp:127.0.0.1:0")});
    ASSERT_TRUE(console.waitForStarted(kProcessMs));
    QByteArray err;
    const QRegularExpression served(QStringLiteral("serving GEM over HSMS, passive tcp:127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch match;
    for (int i = 0; i < 600 && !match.hasMatch(); ++i) {
        console.waitForReadyRead(100);
        err += console.readAllStandardError();
        match = served.match(QString::fromLocal8Bit(err));
    }
    ASSERT_TRUE(match.hasMatch()) << err.toStdString();
    const auto port = static_cast<std::uint16_t>(match.captured(1).toUInt());
    std::optional<wire::Item> s1f2;
    std::thread client([&] {
        GemHost host;
        if (host.Open(port) && host.Establish()) s1f2 = host.Ask(1, 1, {});
    });
    client.join();
    console.terminate();
    EXPECT_TRUE(console.waitForFinished(kProcessMs));
    ASSERT_TRUE(s1f2.has_value());
    ASSERT_EQ(s1f2->Count(), 2u);
    EXPECT_EQ((*s1f2)[1].Str(), "1.0.0.1");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("orx/gem-console-state.db"))));
}

// --tour-gem-wait with no host coming: the tour still pictures the GEM window
// and prints its line, says which host it waited for, and ends with 1. (The
// tour with a host: tests/gem_interop/run_console.sh.)
TEST(ConsoleGemProgram, ATourWhoseHostDoesNotComeEndsWith1) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    console.setProcessEnvironment(env);
    console.start(
        QStringLiteral(ORX_TEST_CONSOLE),
        {QStringLiteral("--gem"), QStringLiteral("tcp:127.0.0.1:0"), QStringLiteral("--tour"),
         out.path(), QStringLiteral("--tour-gem-wait"), QStringLiteral("0"),
         QStringLiteral("--state"), QDir(out.path()).filePath(QStringLiteral("state.db"))});
    ASSERT_TRUE(console.waitForFinished(kProcessMs));
    const std::string err = console.readAllStandardError().toStdString();
    const std::string tour = console.readAllStandardOutput().toStdString();
    EXPECT_EQ(console.exitCode(), 1) << err;
    EXPECT_NE(err.find("no GEM host with a terminal text waiting within 0 ms (no host selected, "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(", 0 texts waiting)\n"), std::string::npos) << err;
    EXPECT_NE(tour.find(", online remote, spooling inactive, 0 spooled (0 in all)\n"),
              std::string::npos)
        << tour;
    EXPECT_TRUE(QFileInfo(QDir(out.path()).filePath(QStringLiteral("gem.png"))).size() > 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new console_test::RegistryEnvironment(true));
    int rc = 1;
    QTimer::singleShot(0, &app, [&rc] {
        rc = RUN_ALL_TESTS();
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    return rc;
}
