/*
 * Parses the leading decimal integer of a text the way the C runtime does, holding the result at
 * the int limits.
 */
#include "platform/DecimalText.h"

#include <algorithm>
#include <limits>

int LeadingDecimal(QStringView text, bool signAllowed) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || (text[i] >= QChar(9) && text[i] <= QChar(13))))
        ++i;
    bool negative = false;
    if (signAllowed && i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The cap is INT_MAX+1 so that "-2147483648" yields INT_MIN exactly, while positive values are
    // cut back to INT_MAX.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long value = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(limit, value * 10 + (text[i].unicode() - '0'));
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min(value, limit - 1));
}
