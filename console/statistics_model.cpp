// statistics_model.cpp: statistics through SttdtRequestCall and the
// operation data report.
#include "console/statistics_model.h"

#include "console/orx_wrapper.h"

#include <QDateTime>
#include <QIODevice>
#include <QList>

#include <algorithm>
#include <cstring>

namespace orxconsole {
namespace {

// The report is never longer than this (the control never writes past it).
constexpr std::size_t kReportBytes = 28000;
// Counted in characters: 256 of them make 512 bytes.
constexpr UINT kWorkRoom = 256;
// Every item of a set.
constexpr short kAllItems = 9;
// Report numbers: counters of set 1 / set 2, code counts of set 1 / set 2.
constexpr long kCountersReport = 20;
// These are the numbers for set 1; set 2 is one higher, so ReadBack asks for 20 and 22 or for 21
// and 23.
constexpr long kCodesReport = 22;

// Writes out even on failure, as 0, so the caller has to test the result. An empty text fails.
bool ToInt(const QByteArray& text, std::int32_t& out) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    out = v;
    return ok;
}

}  // namespace

// Follows the order ParseCounters stores: 0 to 2 are G0 to G2, then H0, H1 and H3, and from 6 on
// the V values, so index 23 is V17.
QString CounterName(int i) {
    if (i < 3) return QStringLiteral("G%1").arg(i);
    if (i == 3) return QStringLiteral("H0");
    if (i == 4) return QStringLiteral("H1");
    if (i == 5) return QStringLiteral("H3");
    return QStringLiteral("V%1").arg(i - 6);
}

std::vector<std::int32_t> ParseCounters(const QByteArray& report) {
    // The header's texts may hold anything; the body is read from the end.
    const QList<QByteArray> parts = report.split(';');
    constexpr qsizetype kBodyParts = 5;  // G list, H0, H1, H3, V list
    // The closing ";" leaves an empty last part, which is required here and not counted as body.
    // With nine header fields there are 15 parts, and the body starts at 15 - 1 - 5 = 9.
    if (parts.size() < kBodyParts + 1 || !parts.last().isEmpty()) return {};
    const qsizetype first = parts.size() - 1 - kBodyParts;
    const QList<QByteArray> g = parts[first].split(',');
    const QList<QByteArray> v = parts[first + 4].split(',');
    if (g.size() != 3 || v.size() != 18) return {};
    std::vector<std::int32_t> values(kCounterCount);
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok = ToInt(g[i], values[static_cast<std::size_t>(i)]) && ok;
    for (int i = 0; i < 3; ++i)
        ok = ToInt(parts[first + 1 + i], values[static_cast<std::size_t>(3 + i)]) && ok;
    for (int i = 0; i < 18; ++i) ok = ToInt(v[i], values[static_cast<std::size_t>(6 + i)]) && ok;
    // One unreadable number rejects the whole report. The empty vector is the failure sign
    // ReadBack tests for.
    if (!ok) return {};
    return values;
}

std::vector<CodeCount> ParseCodeCounts(const QByteArray& report) {
    // After the header's nine fields: H[4] ";" then "count,code;" pairs. A
    // pair is the only part holding a comma whose second half is a code.
    std::vector<CodeCount> codes;
    const QList<QByteArray> parts = report.split(';');
    // Walks back from the end and stops at the first part that is not a pair with a five-character
    // second half. In "3;12,00123;" it takes count 12 for code 00123 and stops at "3".
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QList<QByteArray> pair = parts[i].split(',');
        if (parts[i].isEmpty() && i == parts.size() - 1) continue;
        std::int32_t count = 0;
        if (pair.size() != 2 || pair[1].size() != 5 || !ToInt(pair[0], count)) break;
        codes.push_back({QString::fromLatin1(pair[1]), count});
    }
    // The pairs were collected last to first; this restores the report's order.
    std::reverse(codes.begin(), codes.end());
    return codes;
}

StatisticsModel::StatisticsModel(Orxlib_tlb::TOrx& orx) : orx_(orx) {}

CallOutcome StatisticsModel::Request(short set) {
    Orxlib_tlb::OrxBstr name(u"");
    BSTR buf = SysAllocStringLen(nullptr, kWorkRoom);
    // SysAllocStringLen leaves the characters unset when given no source text, so they are cleared
    // before the control sees them.
    std::memset(buf, 0, SysStringByteLen(buf));
    const auto result = orx_.Call(
        "SttdtRequestCall", {Orxlib_tlb::BstrRef(&buf), Orxlib_tlb::BstrRef(name.Ref()),
                             Orxlib_tlb::I2(set), Orxlib_tlb::I2(kAllItems), Orxlib_tlb::I4(0)});
    SysFreeString(buf);
    CallOutcome out;
    // A call that failed outright has no panel code, so -1 stands in and no report is read.
    if (!result.ok()) {
        out.hr = result.hr;
        out.code = -1;
        out.text =
            QStringLiteral("SttdtRequestCall failed: %1").arg(Orxlib_tlb::HresultText(result.hr));
        return out;
    }
    out.code = result.value;
    out.text = out.code == 0 ? QStringLiteral("0: statistics received")
                             : QStringLiteral("%1: refused, or no reply in time").arg(out.code);
    // The code stays 0 when only the reading back fails, because the request itself was accepted;
    // the text alone tells the difference.
    if (out.code == 0 && !ReadBack(set))
        out.text += QStringLiteral("; the report could not be read");
    return out;
}

QByteArray StatisticsModel::Report(long number) {
    // 28000 / 4 + 1 gives 7001 zeroed cells, so a zero byte still follows a report of full length.
    std::vector<std::int32_t> cells(kReportBytes / sizeof(std::int32_t) + 1, 0);
    Orxlib_tlb::OrxBstr buf(u"");
    Orxlib_tlb::OrxBstr name(u"");
    short type = 0;
    const auto result = orx_.Call(
        "AllprmtSetCall", {Orxlib_tlb::BstrRef(buf.Ref()), Orxlib_tlb::BstrRef(name.Ref()),
                           Orxlib_tlb::I4Ref(cells.data()), Orxlib_tlb::I2Ref(&type),
                           Orxlib_tlb::I4(static_cast<std::int32_t>(number)), Orxlib_tlb::I4(0)});
    // An empty report has too few parts for ParseCounters, so ReadBack sees the failure there.
    if (!result.ok()) return {};
    const auto* bytes = reinterpret_cast<const char*>(cells.data());
    return QByteArray(bytes, static_cast<qsizetype>(strnlen(bytes, kReportBytes)));
}

bool StatisticsModel::ReadBack(short set) {
    // A set other than 1 is treated as set 2.
    const long odd = set == 1 ? 0 : 1;
    std::vector<std::int32_t> counters = ParseCounters(Report(kCountersReport + odd));
    // Parsed into a local first, so a failed read leaves the earlier counters, codes and history
    // as they were. An empty code list is accepted.
    if (counters.empty()) return false;
    set_ = set == 1 ? 1 : 2;
    counters_ = counters;
    codes_ = ParseCodeCounts(Report(kCodesReport + odd));
    AddSample({QDateTime::currentMSecsSinceEpoch(), set_, counters_});
    return true;
}

void StatisticsModel::AddSample(StatSample sample) {
    history_.push_back(std::move(sample));
}

void StatisticsModel::OnSttdt(short kind, short num, std::int32_t lotd, std::int32_t acmd) {
    notices_.push_back({QDateTime::currentMSecsSinceEpoch(), kind, num, lotd, acmd});
}

bool StatisticsModel::WriteCsv(QIODevice& out) const {
    // Counters come first and codes after them, all under the set last read. The text goes out in
    // one write, and a short write returns false.
    QByteArray text = "set,name,value\n";
    for (int i = 0; i < kCounterCount; ++i) {
        text += QByteArray::number(set_) + ',' + CounterName(i).toLatin1() + ',' +
                QByteArray::number(counters_[static_cast<std::size_t>(i)]) + '\n';
    }
    for (const CodeCount& c : codes_)
        text += QByteArray::number(set_) + ',' + c.code.toLatin1() + ',' +
                QByteArray::number(c.count) + '\n';
    return out.write(text) == text.size();
}

}  // namespace orxconsole
