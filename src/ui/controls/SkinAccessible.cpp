/*
 * Supplies Qt's accessibility layer with interfaces for the skinned pictures, the busy window and
 * the page list, through a factory that is installed once. Skinned pictures get a role from their
 * style kind, a checked state for page buttons and a press action that calls Activate. Classes the
 * factory does not know get null, so Qt's own interfaces stay in use.
 */
#include "ui/controls/SkinAccessible.h"

#include <QAccessibleWidget>

#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/ListAccessible.h"

namespace {

class SkinAccessible : public QAccessibleWidget {
public:
    explicit SkinAccessible(CskPicture* picture) : QAccessibleWidget(picture, RoleOf(*picture)) {}

    // The page buttons stand like tabs on the band and are read as page tabs.
    static QAccessible::Role RoleOf(const CskPicture& picture) {
        switch (picture.Style().Kind()) {
            case SkinStyle::TEXT_LABEL:
                return QAccessible::StaticText;
            case SkinStyle::PAGE_BUTTON:
                return QAccessible::PageTab;
            default:
                return QAccessible::Button;
        }
    }
    // The role is read from the style on each call, so a style change after construction shows at
    // once.
    QAccessible::Role role() const override { return RoleOf(*Picture()); }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Picture()->Style().Kind() == SkinStyle::PAGE_BUTTON) {
            state.checkable = true;
            state.checked = Picture()->IsDown();
        }
        return state;
    }
    QStringList actionNames() const override {
        return role() == QAccessible::StaticText ? QStringList{} : QStringList{pressAction()};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) Picture()->Activate();
    }

private:
    CskPicture* Picture() const { return static_cast<CskPicture*>(widget()); }
};

QAccessibleInterface* SkinAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("CskPicture"))
        return new SkinAccessible(static_cast<CskPicture*>(object));
    // The busy window is an animation; its name ("Working") is the page's.
    if (className == QLatin1String("CProgressDlg"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Animation);
    // Qt's own table leaves the open editors out of the tree.
    if (className == QLatin1String("CBasicListCtrl"))
        return new ListAccessible(static_cast<CBasicListCtrl*>(object));
    return nullptr;
}

}  // namespace

void InstallSkinAccessibleFactory() {
    // A function-local static runs the installation once, however many controls call this.
    static const bool installed = [] {
        QAccessible::installFactory(SkinAccessibleFactory);
        return true;
    }();
    (void)installed;
}
