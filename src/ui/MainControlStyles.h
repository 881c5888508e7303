#pragma once

#include <QString>

#include "app/LayoutInventory.h"
#include "ui/controls/SkinStyle.h"

// The eight skinned controls of the main window: what the window fixes in their style records,
// and the style read that completes them from the layout file.
enum class MainControl { EXIT, MIN, FIRMWARE, UPGRADE, OPTION, MANUAL, VERSION, COPYRIGHT };

inline constexpr MainControl MAIN_CONTROLS[] = {
    MainControl::EXIT,   MainControl::MIN,    MainControl::FIRMWARE, MainControl::UPGRADE,
    MainControl::OPTION, MainControl::MANUAL, MainControl::VERSION,  MainControl::COPYRIGHT};

inline const QString MAIN_STYLE_SECTION = QStringLiteral("Main.Style");

// The layout key of a control ("ExitButton", ...) and its command id.
QString MainControlKey(MainControl control);
int MainControlId(MainControl control);

// The members the window fixes: kind and flags, images, cursor, colours, text band.
SkinStyle FixedMainStyle(MainControl control);

// The fixed members completed by the style read of the layout file; the text also becomes the
// tooltip of the buttons that show it only as a tooltip.
SkinStyle ReadMainStyle(MainControl control, const QString& layoutPath, LayoutRead read);
