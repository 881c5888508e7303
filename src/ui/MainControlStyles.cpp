/*
 * Maps each main window control to its layout key and command id, and builds its style record in
 * two stages. FixedMainStyle sets what the window decides: flags, images, text colours, cursor and
 * background. ReadMainStyle then lays the layout file's entry over those members, using a default
 * from the text section that belongs to Main.Style. After the read, the text of buttons flagged as
 * tooltip-only is copied into their tooltip.
 */
#include "ui/MainControlStyles.h"

#include "app/LayoutTexts.h"
#include "ui/Artwork.h"

namespace {

const QColor LIGHT_GREY(200, 200, 200);

struct MainControlInfo {
    const char* key;
    int id;
};

MainControlInfo Info(MainControl control) {
    switch (control) {
        case MainControl::EXIT:
            return {"ExitButton", 1000};
        case MainControl::MIN:
            return {"MinButton", 1012};
        case MainControl::FIRMWARE:
            return {"FirmwareButton", 1022};
        case MainControl::UPGRADE:
            return {"UpgradeButton", 1008};
        case MainControl::OPTION:
            return {"OptionButton", 1026};
        case MainControl::MANUAL:
            return {"ManualUpgradeButton", 1044};
        case MainControl::VERSION:
            return {"VerLabel", 1042};
        case MainControl::COPYRIGHT:
            break;
    }
    return {"CopyrightLabel", 1043};
}

}  // namespace

QString MainControlKey(MainControl control) { return QLatin1String(Info(control).key); }

int MainControlId(MainControl control) { return Info(control).id; }

SkinStyle FixedMainStyle(MainControl control) {
    SkinStyle style;
    style.controlId = MainControlId(control);
    style.cursor = artwork::POINTER;
    switch (control) {
        case MainControl::EXIT:
        case MainControl::MIN: {
            const bool exit = control == MainControl::EXIT;
            style.flags = SkinStyle::PUSH_BUTTON | SkinStyle::TEXT_AS_TOOLTIP;
            const QString normal = exit ? artwork::EXIT_NORMAL : artwork::MIN_NORMAL;
            // Exit and minimise use their normal picture in the first two slots and have none in
            // the third.
            style.images = {normal, normal, QString(),
                            exit ? artwork::EXIT_PRESSED : artwork::MIN_PRESSED};
            style.textColors = {Qt::white, LIGHT_GREY, LIGHT_GREY, Qt::black};
            break;
        }
        case MainControl::FIRMWARE:
        case MainControl::UPGRADE:
        case MainControl::OPTION:
        case MainControl::MANUAL:
            style.flags = SkinStyle::PAGE_BUTTON | SkinStyle::DRAW_TEXT;
            style.images = {artwork::PAGE_BUTTON_NORMAL, artwork::PAGE_BUTTON_HOVER,
                            artwork::PAGE_BUTTON_LOCKED, artwork::PAGE_BUTTON_SELECTED};
            style.textColors = {Qt::black, Qt::black, LIGHT_GREY, Qt::black};
            style.centerText = 1;
            style.textOffset = -1;
            break;
        case MainControl::VERSION:
        case MainControl::COPYRIGHT:
            style.flags = SkinStyle::TEXT_LABEL;
            style.textColors = {Qt::white, Qt::white, Qt::white, Qt::white};
            style.backgroundMode = 1;
            style.backgroundColor = Qt::black;
            break;
    }
    return style;
}

SkinStyle ReadMainStyle(MainControl control, const QString& layoutPath, LayoutRead read) {
    SkinStyle style = FixedMainStyle(control);
    const QString key = MainControlKey(control);
    // The read is given a default built from the text section of Main.Style under the same key.
    style.TakeLayout(ReadLayoutStyle(layoutPath, MAIN_STYLE_SECTION, key,
                                     LayoutDefault(TextSectionOf(MAIN_STYLE_SECTION), key, read)));
    // This runs after TakeLayout, so the tooltip carries the text just read from the layout rather
    // than whatever FixedMainStyle left.
    if (style.flags & SkinStyle::TEXT_AS_TOOLTIP) style.tooltipText = style.text;
    return style;
}
