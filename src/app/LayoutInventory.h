#pragma once

#include <QString>
#include <vector>

// Every section and key of the layout files with its built-in defaults: the one of the first read
// and the one used when the texts are reloaded after a language change.

enum class LayoutRead { First, Reload };

struct LayoutKey {
    QString section;  // the text section; a style entry lives in section + ".Style"
    QString key;
    QString firstDefault;
    QString reloadDefault;  // null: the same as the first
    bool hasText = true;
    bool hasStyle = false;
    bool reloaded = true;  // false: read at the first load only
};

const std::vector<LayoutKey>& LayoutInventory();

// The default of [section] key for that read; empty for a key outside the inventory.
QString LayoutDefault(const QString& section, const QString& key, LayoutRead read);

// The maker's copyright line, the default of [Main] CopyrightLabel.
inline const QString MAKER_COPYRIGHT = QStringLiteral("Copyright (C) Quorvane Inc. All rights reserved.");
