#pragma once

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "ui/controls/ColumnWidths.h"

class CBasicListCtrl;
class CskPicture;
class RowTableModel;

// A page of the main window: 703 x 370 at (51, 166), the page background painted unscaled.
class PageBase : public QWidget {
public:
    static constexpr int LEFT = 51;
    static constexpr int TOP = 166;
    static constexpr int WIDTH = 703;
    static constexpr int HEIGHT = 370;

    explicit PageBase(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A skinned text label of a page (black or another colour, transparent), from its style entry.
CskPicture* MakePageLabel(QWidget* page, QColor colour);
void ApplyPageLabel(CskPicture& label, const QString& layoutPath, const QString& styleSection,
                    const QString& key, bool again);
// A push button or list placed (and a button captioned) by its style entry.
void PlaceByStyle(QWidget& control, const QString& layoutPath, const QString& styleSection,
                  const QString& key);
// A text of the page's text section with its built-in default.
QString PageText(const QString& layoutPath, const QString& section, const QString& key);
// The widest texts a page list's columns are fitted to.
inline const QString NUMBER_SAMPLE = QStringLiteral("999");
inline const QString ADDRESS_SAMPLE = QStringLiteral("255.255.255.255");
inline const QString VERSION_SAMPLE = QStringLiteral("2.4.12.104");
inline const QString MODEL_SAMPLE = QStringLiteral("KX-740Rp");

// A page list on a table model (owned by the list), in the pages' font, its columns fitted to
// their texts.
CBasicListCtrl* MakePageList(QWidget* page, RowTableModel* model, std::vector<ColumnFit> columns);
// Enables or disables a control of a page. Qt hands the focus of a control being disabled to the
// next one as if by Tab, which would show the keyboard focus frame there; the control gives the
// focus up instead (keys go to the window) and takes it back when enabled again.
void SetEnabledKeepingFocus(QWidget& control, bool enabled);
// Shows `shown` and hides `hidden`. A focus inside a hidden widget goes to `focusTarget` instead of
// being handed on as if by Tab (the control that got it would draw its keyboard frame).
void SwapVisibleKeepingFocus(std::initializer_list<QWidget*> shown,
                             std::initializer_list<QWidget*> hidden, QWidget& focusTarget);
