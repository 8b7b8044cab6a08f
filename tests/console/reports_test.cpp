// The console's --reports: on the simulated board the handler simulator sends
// one of each handler report once the link is up, and the tour prints the
// edits their events filled. The built OrxConsole runs headless against the
// real control, registered into a temporary class registry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Real-time bound for a process to finish.
constexpr int kProcessMs = 60000;

// The registry the whole suite uses, with the control registered in it.
QTemporaryDir* gRegistry = nullptr;

class RegistryEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        gRegistry = new QTemporaryDir;
        ASSERT_TRUE(gRegistry->isValid());
        QProcess regsvr;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORX_COM_REGISTRY"), gRegistry->path());
        regsvr.setProcessEnvironment(env);
        regsvr.start(QStringLiteral(ORX_TEST_REGSVR),
                     {QStringLiteral("-s"), QStringLiteral(ORX_TEST_MODULE)});
        ASSERT_TRUE(regsvr.waitForFinished(kProcessMs));
        ASSERT_EQ(regsvr.exitCode(), 0) << regsvr.readAllStandardError().toStdString();
    }
    void TearDown() override {
        delete gRegistry;
        gRegistry = nullptr;
    }
};

struct ConsoleRun {
    int exitCode = -1;
    QHash<QString, QString> edits;  // "name: text" lines of the tour
    QString out;
    QString err;
    QStringList pictures;  // the files the tour wrote
};

// Runs the console's tour with the extra arguments, on the simulated board
// unless `environment` names another (or sets anything else).
ConsoleRun RunTour(const QStringList& extra,
                   const QList<QPair<QString, QString>>& environment = {}) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ORX_BOARD"));
    env.remove(QStringLiteral("ORX_TRACE"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORX_COM_REGISTRY"), gRegistry->path());
    for (const auto& [name, value] : environment) env.insert(name, value);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORX_TEST_CONSOLE),
                  QStringList{QStringLiteral("--tour"), dir.path()} + extra);
    ConsoleRun run;
    if (!process.waitForFinished(kProcessMs)) {
        ADD_FAILURE() << "OrxConsole did not finish";
        process.kill();
        process.waitForFinished(kProcessMs);
        return run;
    }
    run.exitCode = process.exitCode();
    run.pictures = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    for (const QString& line : run.out.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0) run.edits.insert(line.left(colon), line.mid(colon + 2));
    }
    return run;
}

struct Shown {
    const char* edit;
    const char* text;
};

// Every event edit after the reports: each report's values and the handler's
// announcement still in Dtmgr; every edit an event fills is filled.
constexpr Shown kAfterReports[] = {
    {"Start", "1"},      {"Stop", "2"},        {"Lotend1", "3"},     {"Lotend2", "100"},
    {"Lotend3", "120"},  {"Tmpalm", "4"},      {"Display_1", "2"},   {"Display_2", "0"},
    {"Display_3", "4"},  {"Display_4", "1"},   {"Display_5", "125"}, {"Display_6", "6"},
    {"Alarm_1", "-123"}, {"Alarm_2", "2"},     {"Alarm_3", "16"},    {"Alarm_4", "9"},
    {"Alarm_5", "10"},   {"Fstop", "0"},       {"Dtmgr_1", "0"},     {"Dtmgr_2", "0"},
    {"Dtmgr_3", "322"},  {"Dtmgr_4", "12345"}, {"Dtmgr_5", "0"},     {"Pgset", "100"},
    {"Sttdt1", "3"},     {"Sttdt2", "7"},      {"Sttdt3", "200"},    {"Sttdt4", "458755"},
};

TEST(ConsoleReports, EveryReportShowsItsEventInTheTour) {
    const ConsoleRun run = RunTour({QStringLiteral("--link"), QStringLiteral("--reports")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const Shown& s : kAfterReports) {
        SCOPED_TRACE(s.edit);
        ASSERT_TRUE(run.edits.contains(QLatin1String(s.edit))) << run.out.toStdString();
        EXPECT_EQ(run.edits.value(QLatin1String(s.edit)).toStdString(), s.text);
    }
    // The reports come before the pictures are taken.
    EXPECT_LT(run.out.indexOf(QLatin1String("Fstop: 0")),
              run.out.indexOf(QLatin1String("sheet-1.png")));
}

TEST(ConsoleReports, WithoutTheLinkTheSwitchIsIgnoredWithAMessage) {
    const ConsoleRun run = RunTour({QStringLiteral("--reports")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("--reports ignored"))) << run.err.toStdString();
    for (const char* edit : {"Start", "Fstop", "Alarm_1", "Display_6", "Dtmgr_3"}) {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(run.edits.contains(QLatin1String(edit))) << run.out.toStdString();
        EXPECT_EQ(run.edits.value(QLatin1String(edit)), QString());
    }
}

TEST(ConsoleLink, ABoardThatCannotBeOpenedEndsTheConsoleWith1) {
    const ConsoleRun run =
        RunTour({QStringLiteral("--link")}, {{QStringLiteral("ORX_BOARD"), QStringLiteral("foo")}});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("names no board"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("the link did not start"))) << run.err.toStdString();
}

#ifdef ORX_TEST_HANDLER_SIM
// A handler program on a board socket, running `scenario`; stopped when the
// object goes.
class HandlerProgram {
  public:
    explicit HandlerProgram(const QByteArray& scenario) {
        EXPECT_TRUE(work_.isValid());
        socket_ = QStringLiteral("/tmp/orx-console-sim-%1-%2.sock")
                      .arg(QCoreApplication::applicationPid())
                      .arg(++count_);
        const QString file = work_.filePath(QStringLiteral("session.sml"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(scenario);
        out.close();
        process_.start(QStringLiteral(ORX_TEST_HANDLER_SIM),
                       {QStringLiteral("--no-prompt"), QStringLiteral("--scenario"), file,
                        QStringLiteral("unix:") + socket_});
        EXPECT_TRUE(process_.waitForStarted(kProcessMs));
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo(socket_).exists() && timer.elapsed() < kProcessMs) QThread::msleep(5);
    }
    ~HandlerProgram() {
        process_.terminate();
        process_.waitForFinished(kProcessMs);
    }
    HandlerProgram(const HandlerProgram&) = delete;
    HandlerProgram& operator=(const HandlerProgram&) = delete;
    [[nodiscard]] QString Board() const { return QStringLiteral("unix:") + socket_; }

  private:
    static inline int count_ = 0;
    QTemporaryDir work_;
    QString socket_;
    QProcess process_;
};

// Link status 4 (the board is away) puts "waiting for the board" in the
// title; the handler's announcement takes it away again.
TEST(ConsoleLink, TheTitleSaysWhileTheConsoleWaitsForTheBoard) {
    {
        HandlerProgram handler("on S1F66 after 100 ms link 4\n");
        const ConsoleRun run = RunTour(
            {QStringLiteral("--link"), QStringLiteral("--until"), QStringLiteral("Dtmgr_1=4")},
            {{QStringLiteral("ORX_BOARD"), handler.Board()}});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.edits.value(QStringLiteral("title"))
                        .endsWith(QLatin1String(" - waiting for the board")))
            << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("waiting for the board")))
            << run.err.toStdString();
    }
    {
        // The handler drops the connection once (the link reports status 4
        // and connects again) and announces itself anew with another
        // identification.
        HandlerProgram handler(
            "on S1F66 after 50 ms ident \"54321\" \"B\" \"C\" \"D\"\n"
            "on S1F66 after 100 ms drop\n"
            "on S1F66 after 150 ms cancel\n");
        const ConsoleRun run = RunTour(
            {QStringLiteral("--link"), QStringLiteral("--until"), QStringLiteral("Dtmgr_4=54321")},
            {{QStringLiteral("ORX_BOARD"), handler.Board()}});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("waiting for the board")))
            << run.err.toStdString();
        EXPECT_FALSE(run.edits.value(QStringLiteral("title")).contains(QLatin1String("waiting")))
            << run.out.toStdString();
    }
}

// What scripts/run.sh --sim does: the handler simulator program plays a
// scripted session on a board socket, the console links to it with its trace
// window and waits for the session's last event before its tour.
TEST(ConsoleReports, AScriptedHandlerProgramFillsTheEditsAndTheTraceWindow) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString socket =
        QStringLiteral("/tmp/orx-console-sim-%1.sock").arg(QCoreApplication::applicationPid());
    const QString scenario = work.filePath(QStringLiteral("session.sml"));
    const QString trace = work.filePath(QStringLiteral("trace.sml"));
    {
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("on S1F66 send S2F105 W <B 5>.\non S1F66 after 200 ms send S2F107 W <B 6>.\n");
    }
    QProcess handler;
    handler.start(QStringLiteral(ORX_TEST_HANDLER_SIM),
                  {QStringLiteral("--no-prompt"), QStringLiteral("--scenario"), scenario,
                   QStringLiteral("unix:") + socket});
    ASSERT_TRUE(handler.waitForStarted(kProcessMs));
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo(socket).exists() && timer.elapsed() < kProcessMs) QThread::msleep(5);

    const ConsoleRun run = RunTour({QStringLiteral("--link"), QStringLiteral("--trace"),
                                    QStringLiteral("--until"), QStringLiteral("Stop=6")},
                                   {{QStringLiteral("ORX_BOARD"), QStringLiteral("unix:") + socket},
                                    {QStringLiteral("ORX_TRACE"), trace}});
    handler.terminate();
    EXPECT_TRUE(handler.waitForFinished(kProcessMs));
    EXPECT_EQ(handler.exitCode(), 0) << handler.readAllStandardError().toStdString();

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const Shown& s : {Shown{"Start", "5"}, Shown{"Stop", "6"}, Shown{"Dtmgr_3", "322"}}) {
        SCOPED_TRACE(s.edit);
        ASSERT_TRUE(run.edits.contains(QLatin1String(s.edit))) << run.out.toStdString();
        EXPECT_EQ(run.edits.value(QLatin1String(s.edit)).toStdString(), s.text);
    }
    EXPECT_EQ(run.edits.value(QStringLiteral("trace")), trace) << run.out.toStdString();
    EXPECT_TRUE(run.pictures.contains(QStringLiteral("trace.png")))
        << run.pictures.join(' ').toStdString();
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* part : {"handler -> host  tx 0x0001\nS1F65 W\n<L[4]\n  <A[5] \"12345\">",
                             "host -> handler  tx 0x0001\nS1F66\n", "S2F105 W\n<B[1] 0x05>\n.\n",
                             "S2F107 W\n<B[1] 0x06>\n.\n"})
        EXPECT_TRUE(text.contains(part)) << part << "\nin\n" << text.toStdString();
}

// The shipped lot run, as scripts/run.sh --sim plays it: the page browser,
// statistics and event log windows follow it and are pictured.
TEST(ConsoleReports, TheLotRunShowsInTheConsolesWindows) {
    const QString socket =
        QStringLiteral("/tmp/orx-console-lot-%1.sock").arg(QCoreApplication::applicationPid());
    QProcess handler;
    handler.start(QStringLiteral(ORX_TEST_HANDLER_SIM),
                  {QStringLiteral("--no-prompt"), QStringLiteral("--scenario"),
                   QStringLiteral(ORX_TEST_LOT_RUN), QStringLiteral("unix:") + socket});
    ASSERT_TRUE(handler.waitForStarted(kProcessMs));
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo(socket).exists() && timer.elapsed() < kProcessMs) QThread::msleep(5);

    const ConsoleRun run =
        RunTour({QStringLiteral("--link"), QStringLiteral("--until"), QStringLiteral("Stop=1")},
                {{QStringLiteral("ORX_BOARD"), QStringLiteral("unix:") + socket}});
    handler.terminate();
    EXPECT_TRUE(handler.waitForFinished(kProcessMs));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The display reports' last device count, 322, read as page 0's one-byte
    // field 4 (its low byte, 66), shown as it came.
    EXPECT_EQ(run.edits.value(QStringLiteral("page browser")), QStringLiteral("page 0 field 4: 66"))
        << run.out.toStdString();
    EXPECT_EQ(run.edits.value(QStringLiteral("statistics")),
              QStringLiteral("0: statistics received"));
    // Dtmgr, Start, four Display, Lotend, Stop.
    EXPECT_EQ(run.edits.value(QStringLiteral("event log")), QStringLiteral("8 rows"));
    for (const char* name : {"page-browser.png", "statistics.png", "event-log.png"})
        EXPECT_TRUE(run.pictures.contains(QLatin1String(name))) << name;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
    return RUN_ALL_TESTS();
}
