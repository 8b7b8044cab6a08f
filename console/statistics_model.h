// statistics_model.h: the statistics window's rows, without a window.
//
// SttdtRequestCall fetches a statistics set from the handler into the
// control; the counters are then read back through the control's operation
// data report (AllprmtSetCall without a window, report 20 for set 1 and 21
// for set 2), whose body carries G[0..2], H[0], H[1], H[3] and V[0..17].
// Report 22 / 23 adds the counted codes of item 6 as (code, count) pairs.
// Every read back adds one sample to the session's history, which the plots
// draw; the handler's Sttdt notices are kept as they come.
#pragma once

#include "console/page_browser_model.h"

#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

namespace orxconsole {

// The counters of reports 20 / 21 in the order of their body.
inline constexpr int kCounterCount = 24;
[[nodiscard]] QString CounterName(int i);  // "G0".."G2", "H0", "H1", "H3", "V0".."V17"

struct CodeCount {
    QString code;  // "AL005"
    std::int32_t count = 0;
};

struct StatSample {
    std::int64_t msecs = 0;  // when it was read back
    short set = 1;
    std::vector<std::int32_t> values;  // kCounterCount counters
};

struct SttdtNotice {
    std::int64_t msecs = 0;
    short kind = 0;
    short num = 0;
    std::int32_t lotd = 0;
    std::int32_t acmd = 0;
};

// The body of report 20 / 21 ("G0,G1,G2;H0;H1;H3;V0,..,V17;" after the
// header) as kCounterCount values; empty when the text does not end so.
[[nodiscard]] std::vector<std::int32_t> ParseCounters(const QByteArray& report);
// The (count, code) pairs of report 22 / 23 after H[4].
[[nodiscard]] std::vector<CodeCount> ParseCodeCounts(const QByteArray& report);

class StatisticsModel {
  public:
    explicit StatisticsModel(Orxlib_tlb::TOrx& orx);

    // SttdtRequestCall for every item of the set (1 or 2), then ReadBack on
    // success. The outcome's code is the request's result (0, or 1 refused
    // or no reply).
    CallOutcome Request(short set);
    // Reads the set's counters and code counts through the report and adds
    // a sample. False when the report could not be read.
    bool ReadBack(short set);

    void OnSttdt(short kind, short num, std::int32_t lotd, std::int32_t acmd);

    [[nodiscard]] short Set() const { return set_; }
    [[nodiscard]] const std::vector<std::int32_t>& Counters() const { return counters_; }
    [[nodiscard]] const std::vector<CodeCount>& CodeCounts() const { return codes_; }
    [[nodiscard]] const std::vector<StatSample>& History() const { return history_; }
    [[nodiscard]] const std::vector<SttdtNotice>& Notices() const { return notices_; }
    // For a session read elsewhere (and the benchmark): adds a sample.
    void AddSample(StatSample sample);

    // "counter,value" rows of the current set, then "code,count" rows.
    bool WriteCsv(QIODevice& out) const;

  private:
    QByteArray Report(long number);

    Orxlib_tlb::TOrx& orx_;
    short set_ = 1;
    std::vector<std::int32_t> counters_ = std::vector<std::int32_t>(kCounterCount, 0);
    std::vector<CodeCount> codes_;
    std::vector<StatSample> history_;
    std::vector<SttdtNotice> notices_;
};

}  // namespace orxconsole
