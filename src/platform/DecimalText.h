#pragma once

#include <QString>

// Decimal conversion by the C runtime's leading-digits rule: leading blanks and a sign allowed,
// digits up to the first other character, no digits give 0, values beyond the signed 32-bit
// range held at the nearest limit.
int DecimalTextToInt(const QString& text);
