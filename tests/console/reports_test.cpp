// The console's --reports: on the simulated board the handler simulator sends
// one of each handler report once the link is up, and the tour prints the
// edits their events filled. The built OrxConsole runs headless against the
// real control, registered into a temporary class registry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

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
};

// Runs the console's tour on the simulated board with the extra arguments.
ConsoleRun RunTour(const QStringList& extra) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ORX_BOARD"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORX_COM_REGISTRY"), gRegistry->path());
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

// Every event edit after the reports: each report's values, the handler's
// announcement still in Dtmgr, and the events no report fires left empty.
constexpr Shown kAfterReports[] = {
    {"Start", "1"},      {"Stop", "2"},        {"Lotend1", "3"},     {"Lotend2", "100"},
    {"Lotend3", "120"},  {"Tmpalm", "4"},      {"Display_1", "2"},   {"Display_2", "0"},
    {"Display_3", "4"},  {"Display_4", "1"},   {"Display_5", "125"}, {"Display_6", "6"},
    {"Alarm_1", "-123"}, {"Alarm_2", "2"},     {"Alarm_3", "16"},    {"Alarm_4", "9"},
    {"Alarm_5", "10"},   {"Fstop", "0"},       {"Dtmgr_1", "0"},     {"Dtmgr_2", "0"},
    {"Dtmgr_3", "322"},  {"Dtmgr_4", "12345"}, {"Dtmgr_5", "0"},     {"Pgset", ""},
    {"Sttdt1", ""},      {"Sttdt4", ""},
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
    return RUN_ALL_TESTS();
}
