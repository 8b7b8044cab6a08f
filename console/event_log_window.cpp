// event_log_window.cpp: the event log window.
#include "console/event_log_window.h"

#include "console/event_log.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace orxconsole {

// The rows of the log that the filter passes, for the view.
class EventLogTable : public QAbstractTableModel {
  public:
    // Holds a reference, so the log must outlive the table.
    explicit EventLogTable(const EventLog& log) : log_(log) {}

    // Takes a fresh snapshot of the matching row indices. The reset calls must enclose the change,
    // because the view keeps its own state about the rows. Events appended later do not add table
    // rows until the next call.
    void Reload(std::uint32_t mask) {
        beginResetModel();
        rows_ = log_.Matching(mask);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        // Cells have no children, so a valid parent has no rows; without this the table would look
        // like a tree.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
        // Goes from table row to log index to the row itself. The text is made only for the cells
        // the view asks for, so a reload costs no formatting.
        const LogRow row = log_.Row(rows_[static_cast<std::size_t>(index.row())]);
        if (role == Qt::BackgroundRole) {
            // The marker row carries no link change, so it falls through to its own grey below.
            if (row.link == LinkChange::Down) return QBrush(QColor(255, 200, 200));
            if (row.link == LinkChange::Up) return QBrush(QColor(200, 255, 200));
            if (row.link == LinkChange::Status) return QBrush(QColor(255, 240, 190));
            if (row.event == kLogDropped) return QBrush(QColor(220, 220, 220));
            return {};
        }
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case 0:
                return EventLog::TimeText(row);
            case 1:
                return QString::fromLatin1(LogEventName(row.event));
            case 2:
                return EventLog::ArgsText(row);
            case 3:
                return EventLog::LinkText(row);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kHeads[] = {"time", "event", "arguments", "link"};
        return section >= 0 && section < 4 ? QString::fromLatin1(kHeads[section]) : QVariant();
    }

  private:
    const EventLog& log_;
    std::vector<std::size_t> rows_;
};

namespace {
constexpr int kUpdateMs = 200;

// The events' dispatch ids in kEventTable's order.
std::array<int, kEventCount> EventIds() {
    std::array<int, kEventCount> ids{};
    for (std::size_t i = 0; i < kEventCount; ++i) ids[i] = kEventTable[i].dispid;
    return ids;
}
}  // namespace

EventLogWindow::EventLogWindow(EventLog& log, QWidget* parent) : QWidget(parent), log_(log) {
    setObjectName(QStringLiteral("EventLogWindow"));
    setWindowTitle(QStringLiteral("Event log"));
    resize(640, 400);
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    for (const int e : EventIds()) {
        auto* box = new QCheckBox(QString::fromLatin1(LogEventName(e)));
        // Checked before the signal is connected: a toggle now would run Update while table_ and
        // view_ are still null.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] {
            // A filter change adds no events, so Total() stays the same and Update would return
            // early. Resetting shown_ to a value the count does not reach forces the reload.
            shown_ = ~0ull;
            Update();
        });
        // The dispatch id is the index itself; slot 0, the marker's id, has no box.
        boxes_[e] = box;
        filters->addWidget(box);
    }
    filters->addStretch();
    layout->addLayout(filters);

    table_ = new EventLogTable(log_);
    view_ = new QTableView;
    view_->setModel(table_);
    view_->verticalHeader()->setVisible(false);
    // One fixed row height from the font, so rows need not be measured.
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(0, 170);
    view_->setColumnWidth(1, 70);
    view_->setColumnWidth(2, 260);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(view_);

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel;
    bottom->addWidget(status_, 1);
    auto* exportButton = new QPushButton(QStringLiteral("Export CSV..."));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export the log"),
                                                          QStringLiteral("orx-events.csv"),
                                                          QStringLiteral("CSV (*.csv)"));
        // A cancelled dialog gives an empty path and does nothing. The error text stays until the
        // next Update that reloads the table.
        if (!path.isEmpty() && !ExportCsv(path))
            status_->setText(QStringLiteral("cannot write %1").arg(path));
    });
    bottom->addWidget(exportButton);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    connect(clear, &QPushButton::clicked, this, [this] {
        log_.Clear();
        // Clear leaves Total() as it was, so the reload must be forced here too. It also replaces
        // the table's indices, which refer to rows that are now gone.
        shown_ = ~0ull;
        Update();
    });
    bottom->addWidget(clear);
    layout->addLayout(bottom);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &EventLogWindow::Update);
    // Polling gathers a burst of events into one reload per tick instead of resetting the table
    // for each event.
    timer_->start(kUpdateMs);
    Update();
}

EventLogWindow::~EventLogWindow() = default;

std::uint32_t EventLogWindow::Filter() const {
    std::uint32_t mask = 1;  // the marker row always shows
    for (const int e : EventIds())
        if (boxes_[e]->isChecked()) mask |= 1u << e;
    // Bit positions are dispatch ids, as Matching expects: with only the boxes for 1 and 3
    // checked, the mask is 1 + 2 + 8 = 11.
    return mask;
}

// Bit 0 is ignored, as the marker has no box. Each box whose state changes emits toggled and so
// reloads the table; boxes already in the wanted state do nothing.
void EventLogWindow::SetFilter(std::uint32_t mask) {
    for (const int e : EventIds()) boxes_[e]->setChecked(((mask >> e) & 1u) != 0);
}

void EventLogWindow::Update() {
    // Compares the running total, not Size(), which stops changing once the ring is full and rows
    // are being replaced.
    if (log_.Total() == shown_) return;
    shown_ = log_.Total();
    // Must be read before the reload changes the scroll range. The view follows new rows only if
    // it was at the bottom, so someone reading older rows is not pulled away.
    const bool atEnd = view_->verticalScrollBar() == nullptr ||
                       view_->verticalScrollBar()->value() == view_->verticalScrollBar()->maximum();
    table_->Reload(Filter());
    if (atEnd) view_->scrollToBottom();
    status_->setText(QStringLiteral("%1 rows kept, %2 dropped, %3 shown")
                         .arg(log_.Size() - (log_.Dropped() > 0 ? 1 : 0))
                         .arg(log_.Dropped())
                         .arg(table_->rowCount({})));
}

bool EventLogWindow::ExportCsv(const QString& path) {
    QFile file(path);
    // An existing file is emptied on opening, before any row is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Reads the log directly, not the table, so rows that arrived since the last refresh are
    // exported too.
    return log_.WriteCsv(file, Filter());
}

}  // namespace orxconsole
