// Page lists whose texts fit: columns fitted to their samples and headers, a tooltip on a cut
// cell only, and the user's widths kept per list across runs.
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "app/Settings.h"
#include "platform/SettingsBackend.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CHeaderCtrlEx.h"
#include "ui/controls/ColumnWidths.h"
#include "ui/controls/RowTableModel.h"

namespace {

const QString ADDRESS = QStringLiteral("255.255.255.255");

// Number, address and status; the address column's layout width (40) is far too narrow.
struct AddressList {
    RowModel rows{{CellKind::NUMBER, CellKind::ADDRESS, CellKind::UPGRADE_STATUS}};
    RowTableModel model{rows};
    CBasicListCtrl list;

    AddressList() {
        list.resize(600, 200);
        list.SetListFont(14);
        list.SetRowModel(&model);
        model.SetHeaderTexts({QStringLiteral("序号"), QStringLiteral("IP"), QStringLiteral("Status")});
        list.SetColumns(new ColumnWidths(list, {{20}, {40, ADDRESS}, {100}}));
        rows.AppendRow({{CellKind::NUMBER, QStringLiteral("1")},
                        {CellKind::ADDRESS, ADDRESS},
                        {CellKind::UPGRADE_STATUS, QStringLiteral("Waiting")}});
        list.show();
    }

    // The tooltip a pointer resting on the row's cell would get; empty when none shows.
    QString TooltipOf(int column) {
        const QRect cell = list.visualRect(model.index(0, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), list.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

}  // namespace

class ColumnWidthsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsFitTheirSamplesAndHeaders() {
        AddressList shown;
        const QFontMetrics rows(shown.list.font());
        QVERIFY(shown.list.columnWidth(1) > rows.horizontalAdvance(ADDRESS));
        const QFontMetrics header(shown.list.Header()->HeaderFont());
        QVERIFY2(shown.list.columnWidth(0) > header.horizontalAdvance(QStringLiteral("序号")),
                 "the number header fits");
        QCOMPARE(shown.TooltipOf(1), QString());  // it fits: no tooltip
    }

    void aCutCellShowsItsWholeText() {
        AddressList shown;
        shown.list.setColumnWidth(1, 50);
        // First the cell that fits: a tooltip, once shown, takes a moment to go.
        QCOMPARE(shown.TooltipOf(0), QString());
        QCOMPARE(shown.TooltipOf(1), ADDRESS);
    }

    void draggedWidthsAreKeptPerList() {
        QTemporaryDir folder;
        auto backend = MakeFileSettingsBackend(folder.filePath("user"), folder.filePath("system"));
        SettingsStore settings(*backend);
        {
            AddressList shown;
            shown.list.Columns()->Remember(&settings, QStringLiteral("CameraList"));
            shown.list.horizontalHeader()->resizeSection(1, 333);  // as a drag does
            shown.model.SetHeaderTexts({QStringLiteral("No"), QStringLiteral("IP Address"),
                                        QStringLiteral("Status")});
            shown.list.Columns()->Fit();  // a language change keeps the user's width
            QCOMPARE(shown.list.columnWidth(1), 333);
        }
        AddressList again;
        again.list.Columns()->Remember(&settings, QStringLiteral("CameraList"));
        QCOMPARE(again.list.columnWidth(1), 333);
        AddressList other;
        other.list.Columns()->Remember(&settings, QStringLiteral("ProgressList"));
        QVERIFY(other.list.columnWidth(1) != 333);
    }
};

QTEST_MAIN(ColumnWidthsTest)
#include "ColumnWidthsTest.moc"
