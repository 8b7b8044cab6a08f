// statistics_window.h: the statistics window (Ctrl+S). SttdtRequestCall on
// demand and on a period the operator sets, the Sttdt notices as they come,
// the counters of the chosen set as a table and as bars, the counters the
// operator picks as lines over the session, and the table as CSV. It only
// shows a StatisticsModel.
#pragma once

#include "console/statistics_model.h"

#include <QWidget>

class QBarSet;
class QChartView;
class QLineSeries;
class QValueAxis;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace orxconsole {

// The two plots: the chosen set's counters as bars, the picked counters over
// the session's samples as lines.
class StatisticsPlots : public QWidget {
    Q_OBJECT

  public:
    explicit StatisticsPlots(QWidget* parent = nullptr);
    // Draws the model's counters and the history of the picked counters.
    void Update(const StatisticsModel& model, const std::vector<int>& picked);
    [[nodiscard]] QChartView* Bars() const { return bars_; }
    [[nodiscard]] QChartView* Lines() const { return lines_; }

  private:
    QChartView* bars_ = nullptr;
    QChartView* lines_ = nullptr;
    QBarSet* barSet_ = nullptr;
    QValueAxis* barAxis_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    std::vector<int> picked_;  // the counters series_ draw
    std::vector<QLineSeries*> series_;
};

class StatisticsWindow : public QWidget {
    Q_OBJECT

  public:
    explicit StatisticsWindow(Orxlib_tlb::TOrx& orx, QWidget* parent = nullptr);

    [[nodiscard]] StatisticsModel& Model() { return model_; }
    // SttdtRequestCall of the chosen set, as the Request button does.
    void Request();
    // Shows the model's state.
    void Update();
    bool ExportCsv(const QString& path);
    // The last request's result line.
    [[nodiscard]] QString ResultLine() const;
    // The counters drawn as lines (indexes of CounterName).
    [[nodiscard]] std::vector<int> Picked() const;
    void Pick(int counter, bool on);

  private:
    StatisticsModel model_;
    QComboBox* set_ = nullptr;
    QSpinBox* period_ = nullptr;
    QTimer* timer_ = nullptr;
    QLabel* result_ = nullptr;
    QTableWidget* table_ = nullptr;
    QListWidget* notices_ = nullptr;
    StatisticsPlots* plots_ = nullptr;
};

}  // namespace orxconsole
