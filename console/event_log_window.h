// event_log_window.h: the event log window (Ctrl+L): the log's rows with
// time, event and arguments, a filter by event, link changes marked, and an
// export as CSV. It only shows the EventLog it is given.
#pragma once

#include <QWidget>

#include <cstdint>

#include "interface/dispatch_table.h"

class QCheckBox;
class QLabel;
class QTableView;
class QTimer;

namespace orxconsole {

class EventLog;
class EventLogTable;

class EventLogWindow : public QWidget {
    Q_OBJECT

  public:
    explicit EventLogWindow(EventLog& log, QWidget* parent = nullptr);
    ~EventLogWindow() override;

    // Shows what the log holds now (the window also does so on a timer).
    void Update();
    // Writes the rows the filter passes; false when the file cannot be written.
    bool ExportCsv(const QString& path);
    [[nodiscard]] std::uint32_t Filter() const;
    void SetFilter(std::uint32_t mask);

  private:
    EventLog& log_;
    EventLogTable* table_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* boxes_[kEventCount + 1] = {};  // by dispatch id
    QTimer* timer_ = nullptr;
    std::uint64_t shown_ = ~0ull;  // Total() when last shown
};

}  // namespace orxconsole
