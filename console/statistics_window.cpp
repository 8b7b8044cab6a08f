// statistics_window.cpp: the statistics window and its plots.
#include "console/statistics_window.h"

#include "console/orx_wrapper.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace orxconsole {
namespace {

// Spans a long session's line is drawn in (two points each at most).
constexpr std::size_t kBuckets = 1000;
// Notices kept in the window's list (the model keeps them all).
constexpr int kNoticeRows = 1000;

// Builds an empty chart and the view that shows it. The view takes ownership of the chart, and the
// view itself is returned without a parent: the caller has to put it into a layout, which gives it
// one.
QChartView* ChartView(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumHeight(160);
    return view;
}

}  // namespace

StatisticsPlots::StatisticsPlots(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bars_ = ChartView(QStringLiteral("Counters of the set"));
    lines_ = ChartView(QStringLiteral("Picked counters over the session (s)"));
    layout->addWidget(bars_);
    layout->addWidget(lines_);

    // The series and axes are made once; an update only gives them values.
    QChart* bars = bars_->chart();
    // Update writes the bars with replace(i, v), which needs a value at that index already, so the
    // set is filled with kCounterCount zeros here, in step with the category names.
    barSet_ = new QBarSet(QStringLiteral("set 1"));
    QStringList names;
    for (int i = 0; i < kCounterCount; ++i) {
        *barSet_ << 0;
        names << CounterName(i);
    }
    auto* barSeries = new QBarSeries;
    barSeries->append(barSet_);
    bars->addSeries(barSeries);
    auto* categories = new QBarCategoryAxis;
    categories->append(names);
    QFont small = categories->labelsFont();
    small.setPointSize(7);
    categories->setLabelsFont(small);
    // An axis has to belong to the chart before a series can be attached to it, and so does the
    // series; hence addSeries and addAxis come before attachAxis, here and in Update.
    bars->addAxis(categories, Qt::AlignBottom);
    barSeries->attachAxis(categories);
    barAxis_ = new QValueAxis;
    bars->addAxis(barAxis_, Qt::AlignLeft);
    barSeries->attachAxis(barAxis_);

    QChart* lines = lines_->chart();
    timeAxis_ = new QValueAxis;
    valueAxis_ = new QValueAxis;
    lines->addAxis(timeAxis_, Qt::AlignBottom);
    lines->addAxis(valueAxis_, Qt::AlignLeft);
}

// Redraws both plots from the model. The bars show the last counters read, the lines the whole
// history. Each sample in the history must hold kCounterCount values, since they are indexed by
// counter without a check.
void StatisticsPlots::Update(const StatisticsModel& model, const std::vector<int>& picked) {
    barSet_->setLabel(QStringLiteral("set %1").arg(model.Set()));
    // Starting at 1 keeps the axis from collapsing to 0..0 when the whole set is zero.
    std::int32_t top = 1;
    for (int i = 0; i < kCounterCount; ++i) {
        const std::int32_t v = model.Counters()[static_cast<std::size_t>(i)];
        barSet_->replace(i, v);
        top = std::max(top, v);
    }
    barAxis_->setRange(0, top);

    QChart* lines = lines_->chart();
    // The line series are rebuilt when the picks change; otherwise the present ones just get new
    // points below.
    if (picked != picked_) {
        for (QLineSeries* series : series_) {
            // removeSeries hands the series back to the caller, so it is deleted here.
            lines->removeSeries(series);
            delete series;
        }
        series_.clear();
        picked_.clear();
        for (const int counter : picked) {
            // An index outside the counters gets no series and is left out of picked_ too, so
            // picked_[k] is the counter that series_[k] draws.
            if (counter < 0 || counter >= kCounterCount) continue;
            auto* series = new QLineSeries;
            series->setName(CounterName(counter));
            lines->addSeries(series);
            series->attachAxis(timeAxis_);
            series->attachAxis(valueAxis_);
            series_.push_back(series);
            picked_.push_back(counter);
        }
    }
    const auto& history = model.History();
    // Times are drawn in seconds since the first sample: one read back 2500 ms after it lies at x
    // = 2.5.
    const std::int64_t start = history.empty() ? 0 : history.front().msecs;
    // The starting limits keep both axes from having zero width: the value axis covers at least
    // 0..1 and the time axis at least one second, even with no samples or a single one.
    double lo = 0;
    double hi = 1;
    double last = 1;
    // A long session is drawn as the lowest and highest value of each of
    // kBuckets spans of samples, in time order: at most two points a pixel
    // column, which draws the same lines as every sample would.
    const std::size_t n = history.size();
    // Up to 2000 samples are drawn one by one, each in a bucket of its own; from 2001 on there are
    // 1000 buckets.
    const std::size_t buckets = n > 2 * kBuckets ? kBuckets : n;
    for (std::size_t k = 0; k < series_.size(); ++k) {
        const auto counter = static_cast<std::size_t>(picked_[k]);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(2 * buckets));
        const auto point = [&](std::size_t i) {
            const StatSample& s = history[i];
            return QPointF(static_cast<double>(s.msecs - start) / 1000.0,
                           static_cast<double>(s.values[counter]));
        };
        for (std::size_t b = 0; b < buckets; ++b) {
            // Integer bounds split the samples without gap or overlap, as one bucket's end is the
            // next one's start. With 2500 samples, bucket 0 takes samples 0 and 1, and bucket 1
            // takes 2 to 4. No bucket is empty, as there are never more buckets than samples;
            // without samples the loop does not run, so nothing is divided by zero.
            const std::size_t from = b * n / buckets;
            const std::size_t to = (b + 1) * n / buckets;
            std::size_t low = from;
            std::size_t high = from;
            for (std::size_t i = from; i < to; ++i) {
                // The strict comparisons keep the first of equal values, so a span of constant
                // value leaves low == high and gives one point.
                if (history[i].values[counter] < history[low].values[counter]) low = i;
                if (history[i].values[counter] > history[high].values[counter]) high = i;
            }
            // The earlier of the two samples goes first, whichever it is, so the line never runs
            // back in time.
            points.append(point(std::min(low, high)));
            if (low != high) points.append(point(std::max(low, high)));
        }
        for (const QPointF& p : points) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
            last = std::max(last, p.x());
        }
        // Single points are marked while there are fewer than 100 samples, which also makes a lone
        // sample visible, as one point draws no line.
        series_[k]->setPointsVisible(n < 100);
        // Swapping the whole list makes the chart update once instead of once per point.
        series_[k]->replace(points);
    }
    timeAxis_->setRange(0, last);
    valueAxis_->setRange(lo, hi);
}

// Builds the controls, fills the fixed cells, connects the signals and ends with a first Update.
// The cells are filled before itemChanged is connected, so setting them up does not reach the
// plots.
StatisticsWindow::StatisticsWindow(Orxlib_tlb::TOrx& orx, QWidget* parent)
    : QWidget(parent), model_(orx) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    resize(1000, 600);

    auto* controls = new QHBoxLayout;
    set_ = new QComboBox;
    // The set number travels as the item's data; Request and the set's change handler read it from
    // there, not from the text or the index.
    set_->addItem(QStringLiteral("set 1"), 1);
    set_->addItem(QStringLiteral("set 2"), 2);
    auto* request = new QPushButton(QStringLiteral("Request (SttdtRequestCall)"));
    period_ = new QSpinBox;
    period_->setRange(0, 3600);
    period_->setSuffix(QStringLiteral(" s"));
    // The special text stands for the minimum, 0, the same value that stops the timer below.
    period_->setSpecialValueText(QStringLiteral("no period"));
    auto* exportButton = new QPushButton(QStringLiteral("Export CSV..."));
    result_ = new QLabel;
    controls->addWidget(set_);
    controls->addWidget(request);
    controls->addWidget(new QLabel(QStringLiteral("every")));
    controls->addWidget(period_);
    controls->addWidget(exportButton);
    controls->addWidget(result_, 1);

    table_ = new QTableWidget(kCounterCount, 3);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("counter"), QStringLiteral("value"), QStringLiteral("plot")});
    table_->verticalHeader()->setVisible(false);
    for (int i = 0; i < kCounterCount; ++i) {
        auto* name = new QTableWidgetItem(CounterName(i));
        name->setFlags(Qt::ItemIsEnabled);
        table_->setItem(i, 0, name);
        auto* pick = new QTableWidgetItem;
        pick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Counter 3 is H0 (after G0, G1 and G2); it is the one line drawn at the start.
        pick->setCheckState(i == 3 ? Qt::Checked : Qt::Unchecked);
        table_->setItem(i, 2, pick);
    }
    notices_ = new QListWidget;
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(table_);
    auto* noticeBox = new QWidget;
    auto* noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->addWidget(new QLabel(QStringLiteral("Sttdt notices (kind, num, lotd, acmd)")));
    noticeLayout->addWidget(notices_);
    left->addWidget(noticeBox);
    plots_ = new StatisticsPlots;
    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(plots_);
    split->setStretchFactor(1, 3);
    split->setSizes({260, 740});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);

    timer_ = new QTimer(this);
    connect(request, &QPushButton::clicked, this, &StatisticsWindow::Request);
    connect(timer_, &QTimer::timeout, this, &StatisticsWindow::Request);
    // Each change restarts the timer with the full new period: 5 gives 5000 ms from now. The
    // largest value, 3600, gives 3600000 ms, well within an int.
    connect(period_, &QSpinBox::valueChanged, this, [this](int seconds) {
        if (seconds > 0) {
            timer_->start(seconds * 1000);
        } else {
            timer_->stop();
        }
    });
    // Choosing a set only reads the report back; nothing is requested from the handler until the
    // button or the timer does so.
    connect(set_, &QComboBox::currentIndexChanged, this, [this] {
        if (model_.ReadBack(static_cast<short>(set_->currentData().toInt()))) Update();
    });
    // The check boxes are in column 2. Testing for it keeps Update's writes to the value cells
    // from redrawing the plots cell by cell.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 2) plots_->Update(model_, Picked());
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export the statistics"), QStringLiteral("orx-statistics.csv"),
            QStringLiteral("CSV (*.csv)"));
        // An empty path means the operator cancelled the dialog, which is no error.
        if (!path.isEmpty() && !ExportCsv(path))
            result_->setText(QStringLiteral("cannot write %1").arg(path));
    });
    // With this as the context object, the connection ends when the window is destroyed. The
    // values are indexed after the check of the id, since v[0] to v[3] are the four fields of a
    // Sttdt event.
    connect(&orx, &Orxlib_tlb::TOrx::OrxEvent, this, [this](int id, const QList<qint32>& v) {
        if (id != kEventSttdt) return;
        const auto kind = static_cast<short>(v[0]);
        const auto num = static_cast<short>(v[1]);
        const LONG lotd = v[2];
        const LONG acmd = v[3];
        model_.OnSttdt(kind, num, lotd, acmd);
        // The model has its copy already; this row is for display alone. Once the list is over
        // kNoticeRows, rows are taken from the top, the oldest first, and deleted, as takeItem
        // gives up ownership.
        notices_->addItem(
            QStringLiteral("%1  %2, %3, %4, %5")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")))
                .arg(kind)
                .arg(num)
                .arg(lotd)
                .arg(acmd));
        while (notices_->count() > kNoticeRows) delete notices_->takeItem(0);
        notices_->scrollToBottom();
    });
    Update();
}

void StatisticsWindow::Request() {
    // A request waits for the handler's reply; a period shorter than the
    // wait does not pile requests up.
    if (!isEnabled()) return;
    // Disabling the window also disables its controls, so the set and the period cannot be changed
    // during the wait, and a timer tick that comes in meanwhile returns at the check above.
    setEnabled(false);
    const CallOutcome outcome = model_.Request(static_cast<short>(set_->currentData().toInt()));
    setEnabled(true);
    result_->setText(outcome.text);
    // Runs after a refused request as well; the model then still has its former counters, and the
    // result label tells what happened.
    Update();
}

void StatisticsWindow::Update() {
    // The counters, then the counted codes of the set (no plot of their own).
    const auto& codes = model_.CodeCounts();
    // The row count follows the codes: 3 codes make 27 rows. Shrinking it drops the rows of codes
    // that the last read no longer has.
    table_->setRowCount(kCounterCount + static_cast<int>(codes.size()));
    for (std::size_t c = 0; c < codes.size(); ++c) {
        const int row = kCounterCount + static_cast<int>(c);
        auto* name = new QTableWidgetItem(codes[c].code);
        name->setFlags(Qt::ItemIsEnabled);
        table_->setItem(row, 0, name);
        auto* count = new QTableWidgetItem(QString::number(codes[c].count));
        count->setFlags(Qt::ItemIsEnabled);
        table_->setItem(row, 1, count);
        delete table_->takeItem(row, 2);
    }
    // setItem deletes the cell it replaces, so new items can be set on each update without a leak.
    // Column 2 is not touched, which keeps the operator's picks.
    for (int i = 0; i < kCounterCount; ++i) {
        auto* value =
            new QTableWidgetItem(QString::number(model_.Counters()[static_cast<std::size_t>(i)]));
        value->setFlags(Qt::ItemIsEnabled);
        table_->setItem(i, 1, value);
    }
    plots_->Update(model_, Picked());
}

// The indexes come in ascending order, so the same picks give equal vectors and the plots can tell
// by comparing whether their series still fit. Code rows lie beyond kCounterCount and are not
// looked at.
std::vector<int> StatisticsWindow::Picked() const {
    std::vector<int> picked;
    for (int i = 0; i < kCounterCount; ++i)
        if (table_->item(i, 2) != nullptr && table_->item(i, 2)->checkState() == Qt::Checked)
            picked.push_back(i);
    return picked;
}

void StatisticsWindow::Pick(int counter, bool on) {
    if (counter < 0 || counter >= kCounterCount) return;
    // A changed check state fires itemChanged, which redraws the plots; no call to Update is
    // needed here.
    table_->item(counter, 2)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QString StatisticsWindow::ResultLine() const {
    return result_->text();
}

// An existing file is overwritten. False means that it could not be opened or that the model
// reported a failed write; the file is closed when it goes out of scope.
bool StatisticsWindow::ExportCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return model_.WriteCsv(file);
}

}  // namespace orxconsole
