// result_text.cpp: the panel result codes as the console shows them, from
// the table in interface/result_codes.h.
#include "console/result_text.h"

#include <string_view>

#include "interface/result_codes.h"

namespace orxconsole {

using panel_results::kResults;
using panel_results::ResultRow;

// Turns a result code into words with the first kResults row that matches the code and whose page
// range, both ends included, holds the page; ResultText puts the number in front.
QString ResultMeaning(std::int16_t page, long code, const QString& limits) {
    for (const ResultRow& row : kResults) {
        if (row.code != code || page < row.first || page > row.last) continue;
        QString meaning =
            QString::fromLatin1(row.meaning.data(), static_cast<qsizetype>(row.meaning.size()));
        // With limits "0..8", the meaning of code 4 ends in "0..8".
        if ((code == 3 || code == 4) && !limits.isEmpty()) meaning += QLatin1Char(' ') + limits;
        return meaning;
    }
    // Codes without a row still get an answer, negative ones from the last line.
    if (code >= 16) return QStringLiteral("refused by the page's routine");
    return QStringLiteral("refused by the handler");
}

QString ResultText(std::int16_t page, long code, const QString& limits) {
    return QStringLiteral("%1: %2").arg(code).arg(ResultMeaning(page, code, limits));
}

}  // namespace orxconsole
