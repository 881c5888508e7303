#include "ui/controls/SkinAccessible.h"

#include <QAccessibleWidget>

#include "ui/controls/CskPicture.h"

namespace {

class SkinAccessible : public QAccessibleWidget {
public:
    explicit SkinAccessible(CskPicture* picture)
        : QAccessibleWidget(picture, picture->Style().Kind() == SkinStyle::TEXT_LABEL
                                         ? QAccessible::StaticText
                                         : QAccessible::Button) {}

    QAccessible::Role role() const override {
        return Picture()->Style().Kind() == SkinStyle::TEXT_LABEL ? QAccessible::StaticText
                                                                  : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Picture()->Style().Kind() == SkinStyle::PAGE_BUTTON) {
            state.checkable = true;
            state.checked = Picture()->IsDown();
        }
        return state;
    }
    QStringList actionNames() const override {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) Picture()->Activate();
    }

private:
    CskPicture* Picture() const { return static_cast<CskPicture*>(widget()); }
};

QAccessibleInterface* SkinAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("CskPicture") && object && object->isWidgetType())
        return new SkinAccessible(static_cast<CskPicture*>(object));
    return nullptr;
}

}  // namespace

void InstallSkinAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(SkinAccessibleFactory);
        return true;
    }();
    (void)installed;
}
