#pragma once

#include <QString>
#include <QStringView>

// Decimal conversion by the C runtime's leading-digits rule: leading blanks and a sign allowed,
// digits up to the first other character, no digits give 0, values beyond the signed 32-bit
// range held at the nearest limit. Where a text may carry no sign (the wire formats' numbers),
// `signAllowed` false reads a sign as the first other character.
int LeadingDecimal(QStringView text, bool signAllowed = true);

inline int DecimalTextToInt(const QString& text) { return LeadingDecimal(text); }
