// The page lists: the table model on the core's rows (checked by QAbstractItemModelTester), the
// check boxes, the masked password editors with Tab between them, the header and the highlight.
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QStandardItemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CHeaderCtrlEx.h"
#include "ui/controls/CPromptEdit.h"
#include "ui/controls/ListItemDelegate.h"
#include "ui/controls/RowTableModel.h"

namespace {

// The camera list's shape: check, number, name, address, password, status; key hidden.
std::vector<CellKind> CameraColumns() {
    // The position of each kind in this vector is its table column, so ADDRESS is column 3,
    // PASSWORD column 4 and UPGRADE_STATUS column 5. The tests below index the model by these
    // numbers. CAMERA_KEY is not listed, so it adds no column.
    return {CellKind::CHECK_STATE, CellKind::NUMBER, CellKind::CAMERA_NAME, CellKind::ADDRESS,
            CellKind::PASSWORD, CellKind::UPGRADE_STATUS};
}

// Appends one row that is unticked ("0") and carries a CAMERA_KEY cell for FindRow. PASSWORD and
// UPGRADE_STATUS are not given, so they start empty. The password and highlight tests depend on
// those empty cells.
void AddCamera(RowModel& rows, const QString& number, const QString& name, const QString& address,
               const QString& key) {
    rows.AppendRow({{CellKind::CHECK_STATE, QStringLiteral("0")},
                    {CellKind::NUMBER, number},
                    {CellKind::CAMERA_NAME, name},
                    {CellKind::ADDRESS, address},
                    {CellKind::CAMERA_KEY, key}});
}

// Renders the whole widget on each call, so the colour read is what the delegate paints at that
// moment, background included.
QColor PixelAt(QWidget* widget, QPoint point) { return widget->grab().toImage().pixelColor(point); }

// A shown camera list with the first `cameras` of Lobby 10.0.0.10, Gate 10.0.0.9, Yard 10.0.0.200.
struct ShownList {
    // Members are destroyed in reverse order. The list goes first, then the model it was given,
    // then the rows the model reads.
    RowModel rows{CameraColumns()};
    RowTableModel model{rows};
    CBasicListCtrl list;

    // `cameras` must be 0 to 3, because the name and address arrays hold three entries. Camera i
    // gets number i + 1 and key "00:1" followed by i + 1, so the keys are 00:11, 00:12 and 00:13.
    explicit ShownList(int cameras) {
        // A fixed size keeps the rectangles from visualRect, and the points clicked inside them,
        // the same from run to run.
        list.resize(700, 250);
        list.SetRowModel(&model);
        const char* names[] = {"Lobby", "Gate", "Yard"};
        const char* addresses[] = {"10.0.0.10", "10.0.0.9", "10.0.0.200"};
        for (int i = 0; i < cameras; ++i)
            AddCamera(rows, QString::number(i + 1), names[i], addresses[i],
                      QStringLiteral("00:1%1").arg(i + 1));
        list.show();
        QCoreApplication::processEvents();  // the editors follow the rows on the next pass
    }
};

}  // namespace

class ListControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks that every change to the rows reaches the table model as the matching Qt signal, with
    // a view attached so that its editors have to follow along.
    void modelFollowsEveryRowChange() {
        RowModel rows(CameraColumns());
        RowTableModel model(rows);
        // In QtTest mode the tester re-checks the model's structure on each signal and fails the
        // running test function on any inconsistency.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        CBasicListCtrl list;  // a view on it too, with its editors
        list.SetRowModel(&model);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        AddCamera(rows, "1", "Lobby", "10.0.0.10", "00:11");
        AddCamera(rows, "2", "Gate", "10.0.0.9", "00:12");
        AddCamera(rows, "3", "Yard", "10.0.0.200", "00:13");
        // One rowsInserted per AppendRow, so three rows give three signals.
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(model.rowCount(), 3);
        // Six columns, one per kind in CameraColumns. The hidden key adds none.
        QCOMPARE(model.columnCount(), 6);
        // The first hidden cell of a kind on a row is accepted and a second of the same kind is
        // refused. The refusal shows as false and not as an overwrite.
        QVERIFY(rows.AddHiddenCell(0, CellKind::FINISHED, "0"));
        QVERIFY(!rows.AddHiddenCell(0, CellKind::FINISHED, "1"));  // a kind once
        QCOMPARE(model.columnCount(), 6);                             // hidden cells add none
        rows.SetCell(1, CellKind::UPGRADE_STATUS, QStringLiteral("Waiting"));
        QCOMPARE(model.index(1, 5).data().toString(), QStringLiteral("Waiting"));
        rows.SetHighlighted(2, true);
        // A highlighted row paints this background in every column; column 3 is checked here. Row
        // 1 is not highlighted, so it reports no background at all.
        QCOMPARE(model.index(2, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(217, 166, 0));
        QVERIFY(!model.index(1, 3).data(Qt::BackgroundRole).isValid());
        // Only a lower bound: SetCell and SetHighlighted must each notify, but the test does not
        // fix how many dataChanged signals each one sends.
        QVERIFY(changed.count() >= 3);

        // Sorting goes through the rows' own comparison: addresses as dotted numbers. Editors
        // and selections move with their rows.
        QCoreApplication::processEvents();  // the editors follow the rows on the next pass
        // Row 0 is Lobby at 10.0.0.10. Its editor is given text and its row is selected, so both
        // can be followed through the sort.
        CPromptEdit* lobbyEditor = list.Editor(0, CellKind::PASSWORD);
        lobbyEditor->setText(QStringLiteral("lobby-pw"));
        list.selectRow(0);
        model.sort(3, Qt::AscendingOrder);
        // The sort must not reset the model. A reset would drop the current index and selection
        // checked next.
        QCOMPARE(reset.count(), 0);
        // The same editor object, with its typed text, now sits on Lobby's new row 1.
        QCOMPARE(list.Editor(1, CellKind::PASSWORD), lobbyEditor);
        QCOMPARE(list.currentIndex().row(), 1);
        QCOMPARE(list.selectionModel()->selectedRows().value(0).row(), 1);
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("10.0.0.9"));
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("10.0.0.10"));
        model.sort(3, Qt::DescendingOrder);
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("10.0.0.200"));
        // After the descending sort the numbers read 3, 1, 2. Sorting the NUMBER column leaves
        // them in that order, and Yard stays on top.
        model.sort(1, Qt::AscendingOrder);  // a number column keeps the order
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("10.0.0.200"));
        // Lobby's key 00:11 is still on row 1, so the row model moved along with the table order.
        QCOMPARE(rows.FindRow(CellKind::CAMERA_KEY, "00:11"), 1);
        // The editors follow the rows through the sort.
        QVERIFY(list.Editor(0, CellKind::PASSWORD));
        QVERIFY(list.Editor(2, CellKind::PASSWORD));

        // Removes Lobby, then clears the remaining rows. An append after the clear must still get
        // a row and, on a later pass, an editor.
        rows.RemoveRow(1);
        QCOMPARE(model.rowCount(), 2);
        rows.ClearRows();
        QCOMPARE(model.rowCount(), 0);
        AddCamera(rows, "1", "Again", "10.0.0.1", "00:14");
        QCOMPARE(model.rowCount(), 1);
        // Editors are created on a later event pass, so the check polls instead of reading at
        // once.
        QTRY_VERIFY(list.Editor(0, CellKind::PASSWORD));
    }

    // A click inside the check box of the CHECK_STATE column flips that row's cell and emits
    // checkChanged with the row index.
    void tickingARowTellsItsIndex() {
        ShownList shown(2);
        RowModel& rows = shown.rows;
        RowTableModel& model = shown.model;
        CBasicListCtrl& list = shown.list;
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy ticked(&list, &CBasicListCtrl::checkChanged);

        // Column 0 is CHECK_STATE. CheckRect finds the box inside that cell's rectangle, and its
        // centre is clicked.
        const QRect cell = list.visualRect(model.index(1, 0));
        const QPoint box = ListItemDelegate::CheckRect(cell).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(ticked.count(), 1);
        // The signal's first argument is the row that was ticked, here 1.
        QCOMPARE(ticked.at(0).at(0).toInt(), 1);
        // Only row 1 flips from "0" to "1". Row 0 keeps the "0" that AddCamera gave it.
        QCOMPARE(rows.CellText(1, CellKind::CHECK_STATE), QStringLiteral("1"));
        QCOMPARE(rows.CellText(0, CellKind::CHECK_STATE), QStringLiteral("0"));

        // A click beside the box does not tick; Space on the current row does.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center() + QPoint(0, 0));
        // The count is still 1, so a click in the cell but outside CheckRect does not tick.
        QCOMPARE(ticked.count(), 1);
        list.setFocus();
        // Space acts on the current index. That needs keyboard focus and row 1 as the current row,
        // and it flips row 1 back to "0".
        list.setCurrentIndex(model.index(1, 0));
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(ticked.count(), 2);
        QCOMPARE(rows.CellText(1, CellKind::CHECK_STATE), QStringLiteral("0"));
    }

    // A page routes the user's edits through its state, which decides what they mean.
    void editsGoToThePageWhenItAsks() {
        // With edit handlers set, the model hands ticks and typed text to the callbacks, and the
        // callbacks decide what to store.
        ShownList shown(2);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        std::vector<std::pair<int, bool>> ticks;
        std::vector<QString> typed;
        // Both handlers append to locals captured by reference. They live until the end of this
        // function, past every event that can call them.
        shown.model.SetEditHandlers([&](int row, bool checked) { ticks.emplace_back(row, checked); },
                                    [&](int row, CellKind kind, const QString& text) {
                                        // Only the password editor is expected to report text, so
                                        // any other kind fails the test inside the handler.
                                        QCOMPARE(kind, CellKind::PASSWORD);
                                        typed.push_back(QString::number(row) + text);
                                    });
        QSignalSpy ticked(&shown.list, &CBasicListCtrl::checkChanged);
        const QRect cell = shown.list.visualRect(shown.model.index(1, 0));
        QTest::mouseClick(shown.list.viewport(), Qt::LeftButton, {},
                          ListItemDelegate::CheckRect(cell).center());
        // The click reaches the tick handler as row 1 turning checked. checkChanged is still
        // emitted once.
        QCOMPARE(ticks, (std::vector<std::pair<int, bool>>{{1, true}}));
        QCOMPARE(ticked.count(), 1);
        // The row still reads "0" because the handler did not write the tick back. The model
        // itself no longer stores it.
        QCOMPARE(shown.rows.CellText(1, CellKind::CHECK_STATE), QStringLiteral("0"));  // the page's
        CPromptEdit* editor = shown.list.Editor(0, CellKind::PASSWORD);
        editor->setFocus();
        // Each keystroke reports the editor's whole text prefixed with its row. Typing "ab" on row
        // 0 gives "0a" and then "0ab".
        QTest::keyClicks(editor, QStringLiteral("ab"));
        QCOMPARE(typed, (std::vector<QString>{"0a", "0ab"}));
    }

    // Password editors mask input and show a prompt that never counts as text. Fixed passwords get
    // stars and no editor.
    void passwordEditorsAreMaskedAndReadEmptyWithOnlyTheirPrompt() {
        ShownList shown(2);
        RowModel& rows = shown.rows;
        RowTableModel& model = shown.model;
        CBasicListCtrl& list = shown.list;
        // Row 1's password is fixed before the window is shown, so row 1 should never get an
        // editor while the flag holds.
        rows.SetPasswordFixed(1, true);
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        CPromptEdit* editor = list.Editor(0, CellKind::PASSWORD);
        QVERIFY(editor);
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        QCOMPARE(editor->placeholderText(), QStringLiteral("<Enter password>"));
        QVERIFY(editor->IsShowingPrompt());
        // While only the prompt shows, the editor, the row cell and the table's display text all
        // read empty. The prompt text never leaks into the data.
        QCOMPARE(list.EditorText(0, CellKind::PASSWORD), QString());
        QCOMPARE(rows.CellText(0, CellKind::PASSWORD), QString());
        QCOMPARE(model.index(0, 4).data().toString(), QString());  // nothing beneath the editor
        const QRect cell = list.visualRect(model.index(0, 4));
        // The editor covers its cell less a one-pixel margin on every side.
        QCOMPARE(editor->geometry(), cell.adjusted(1, 1, -1, -1));

        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("s3cret"));
        // Typing writes each keystroke through to the PASSWORD cell, so the row holds the full
        // text without a commit step.
        QCOMPARE(rows.CellText(0, CellKind::PASSWORD), QStringLiteral("s3cret"));
        QCOMPARE(list.EditorText(0, CellKind::PASSWORD), QStringLiteral("s3cret"));
        // The display text is masked, while text() still returns the typed characters.
        QVERIFY(editor->displayText() != QStringLiteral("s3cret"));
        QCOMPARE(editor->text(), QStringLiteral("s3cret"));  // the cursor stayed at the end

        // A fixed password shows stars and has no editor; freed again, it gets one.
        QTRY_VERIFY(!list.Editor(1, CellKind::PASSWORD));
        // A fixed password shows four stars, even though nothing was ever typed for this row.
        QCOMPARE(model.index(1, 4).data().toString(), QStringLiteral("****"));
        // Clearing the flag brings the editor back on a later pass. Fixing row 0, which has an
        // editor, removes it the same way.
        rows.SetPasswordFixed(1, false);
        QTRY_VERIFY(list.Editor(1, CellKind::PASSWORD));
        rows.SetPasswordFixed(0, true);
        QTRY_VERIFY(!list.Editor(0, CellKind::PASSWORD));
    }

    // Tab reaches every editor one row after another and then leaves the list; Enter in an
    // editor keeps the typed text and moves on like Tab; Shift+Tab goes back.
    void keyboardRunsThroughTheEditorsAndLeaves() {
        // Creation order sets the Tab chain among these siblings: before, list, after.
        QWidget page;
        auto* before = new QPushButton(QStringLiteral("before"), &page);
        RowModel rows{CameraColumns()};
        RowTableModel model{rows};
        auto* list = new CBasicListCtrl(&page);
        auto* after = new QPushButton(QStringLiteral("after"), &page);
        list->setGeometry(0, 40, 700, 250);
        after->move(0, 300);
        list->SetRowModel(&model);
        for (int i = 0; i < 3; ++i)
            AddCamera(rows, QString::number(i + 1), QStringLiteral("Camera %1").arg(i),
                      QStringLiteral("10.0.0.%1").arg(i + 1), QStringLiteral("00:1%1").arg(i));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        // Entering by Tab makes row 0 current at once, so Space can act on it.
        QCOMPARE(list->currentIndex().row(), 0);  // where the keyboard is, shown at once
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(rows.IsChecked(0));
        // Tab from the list goes into row 0's password editor, not on to the next control.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(list->Editor(0, CellKind::PASSWORD)->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
        // Return moves to row 1's editor like Tab, and row 0's cell keeps "secret".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(list->Editor(1, CellKind::PASSWORD)->hasFocus());
        QCOMPARE(rows.CellText(0, CellKind::PASSWORD), QStringLiteral("secret"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(list->Editor(2, CellKind::PASSWORD)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab from the last row's editor leaves the list for the next control in the chain.
        QVERIFY2(after->hasFocus(), "after the last editor, the next control");
        // Backtab walks the editors from the last row up to row 0, and one more Backtab lands on
        // the list itself.
        for (const int row : {2, 1, 0}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QVERIFY2(list->Editor(row, CellKind::PASSWORD)->hasFocus(),
                     qPrintable(QString::number(row)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->Editor(0, CellKind::PASSWORD)->text(), QStringLiteral("secret"));
    }

    // A fleet gets editors only for the rows in view: what was typed stays through scrolling,
    // and Tab from the last editor in view scrolls to the next row and opens its editor.
    void editorsOnlyForRowsInView() {
        // Five hundred rows: editors must exist only for rows at least partly in the viewport.
        RowModel rows{CameraColumns()};
        RowTableModel model{rows};
        QWidget page;  // goes first: its list and editors before their model
        auto* list = new CBasicListCtrl(&page);
        list->setGeometry(0, 0, 700, 250);
        list->SetRowModel(&model);
        constexpr int CAMERAS = 500;
        for (int i = 0; i < CAMERAS; ++i)
            AddCamera(rows, QString::number(i + 1), QStringLiteral("Camera %1").arg(i),
                      QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1),
                      QStringLiteral("00:%1").arg(i));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The row under the viewport's last pixel line is the lowest row in view. Bounding it
        // between 1 and 29 confirms that some rows, but not all, fit.
        const int lastInView = list->rowAt(list->viewport()->height() - 1);
        QVERIFY2(lastInView > 0 && lastInView < 30, qPrintable(QString::number(lastInView)));
        // Counts editors across all rows by asking each one. The count must follow the visible
        // rows, not the row count.
        const auto openEditors = [&] {
            int open = 0;
            for (int row = 0; row < CAMERAS; ++row) open += list->Editor(row, CellKind::PASSWORD) != nullptr;
            return open;
        };
        // Exactly rows 0 to lastInView have editors, and the row after them has none.
        QCOMPARE(openEditors(), lastInView + 1);
        QVERIFY(!list->Editor(lastInView + 1, CellKind::PASSWORD));
        QTest::keyClicks(list->Editor(0, CellKind::PASSWORD), QStringLiteral("first"));

        list->scrollToBottom();
        QVERIFY(!list->Editor(0, CellKind::PASSWORD));
        QVERIFY(list->Editor(CAMERAS - 1, CellKind::PASSWORD));
        // Bottom alignment can leave one more partly visible row than at the top, hence the limit
        // of lastInView + 2.
        QVERIFY(openEditors() <= lastInView + 2);
        // Row 0's editor is gone, yet EditorText still returns "first", so the text outlives its
        // editor.
        QCOMPARE(list->EditorText(0, CellKind::PASSWORD), QStringLiteral("first"));
        list->scrollToTop();
        // The editor rebuilt on scrolling back shows the kept text.
        QCOMPARE(list->Editor(0, CellKind::PASSWORD)->text(), QStringLiteral("first"));

        CPromptEdit* last = list->Editor(lastInView, CellKind::PASSWORD);
        last->setFocus();
        // Tab from the lowest editor in view scrolls one row, creates that row's editor and
        // focuses it.
        QTest::keyClick(last, Qt::Key_Tab);
        CPromptEdit* next = list->Editor(lastInView + 1, CellKind::PASSWORD);
        QVERIFY2(next && next->hasFocus(), "Tab scrolls to the next row's editor");
        QTest::keyClicks(next, QStringLiteral("next"));
        // Text typed into the new editor reaches row lastInView + 1 like any other.
        QCOMPARE(rows.CellText(lastInView + 1, CellKind::PASSWORD), QStringLiteral("next"));
        // A password that became fixed takes the editor away, also in view.
        rows.SetPasswordFixed(lastInView, true);
        QTRY_VERIFY(!list->Editor(lastInView, CellKind::PASSWORD));
        QVERIFY(openEditors() <= lastInView + 2);
    }

    // The list's accessible table: a cell holds its open editor as its one child; kept cell
    // interfaces move with their rows, and those of removed rows, of a re-sorted or cleared list
    // and of a destroyed list are deleted (no stale cell reads another row).
    void accessibleCellsHoldEditorsAndFollowTheRows() {
        // Declared outside the block so the interface id can be checked after the list is
        // destroyed at the block's end.
        QAccessible::Id tickId = 0;
        {
            ShownList shown(3);
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&shown.list);
            QCOMPARE(table->role(), QAccessible::Table);
            QAccessibleTableInterface* cells = table->tableInterface();
            QVERIFY(cells);
            QCOMPARE(cells->rowCount(), 3);

            // Column 4 is PASSWORD, and the open editor's interface is the cell's one child. The
            // name cell in column 2 has no editor and so no children.
            QAccessibleInterface* password = cells->cellAt(0, 4);
            QAccessibleInterface* editor =
                QAccessible::queryAccessibleInterface(shown.list.Editor(0, CellKind::PASSWORD));
            QCOMPARE(password->childCount(), 1);
            QCOMPARE(password->child(0), editor);
            QCOMPARE(password->indexOfChild(editor), 0);
            QCOMPARE(cells->cellAt(0, 2)->childCount(), 0);  // no editor, no child

            QAccessibleInterface* gate = cells->cellAt(1, 2);
            QCOMPARE(gate->text(QAccessible::Name), QStringLiteral("Gate"));
            // The table's child list and indexOfChild agree on the cell interface.
            QCOMPARE(table->child(table->indexOfChild(gate)), gate);
            // Removing row 0 deletes Lobby's cached cell interface. Gate's interface object moves
            // up to row 0 with its name intact.
            const QAccessible::Id lobbyId = QAccessible::uniqueId(cells->cellAt(0, 2));
            shown.rows.RemoveRow(0);
            QVERIFY(!QAccessible::accessibleInterface(lobbyId));
            QCOMPARE(cells->cellAt(0, 2), gate);
            QCOMPARE(gate->tableCellInterface()->rowIndex(), 0);
            QCOMPARE(gate->text(QAccessible::Name), QStringLiteral("Gate"));
            shown.rows.SetPasswordFixed(0, true);
            // Fixing row 0's password closes its editor on a later pass, so the cell's child count
            // drops to zero by polling.
            QTRY_COMPARE(cells->cellAt(0, 4)->childCount(), 0);  // the editor closed

            const QAccessible::Id gateId = QAccessible::uniqueId(gate);
            // Sorting by name in descending order puts Yard before Gate and deletes the kept cell
            // interfaces.
            shown.model.sort(2, Qt::DescendingOrder);
            QVERIFY(!QAccessible::accessibleInterface(gateId));
            QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("Yard"));
            // An interface fetched after the sort is alive until the list goes out of scope.
            tickId = QAccessible::uniqueId(cells->cellAt(1, 0));
            QVERIFY(QAccessible::accessibleInterface(tickId));
        }
        QVERIFY2(!QAccessible::accessibleInterface(tickId), "deleted with its list");
    }

    // Rows inserted before a kept cell move it down (the core's rows only append, so a plain
    // model shows it).
    void accessibleCellsMoveDownOnInsertion() {
        // Three rows, two columns, with texts "0", "1" and "2" in column 1. A plain model is used
        // because insertRows can add rows in the middle.
        QStandardItemModel model(3, 2);
        for (int row = 0; row < 3; ++row)
            model.setItem(row, 1, new QStandardItem(QString::number(row)));
        CBasicListCtrl list;
        list.setModel(&model);
        QAccessibleTableInterface* cells =
            QAccessible::queryAccessibleInterface(&list)->tableInterface();
        // Both interfaces are created and kept before the insertion, so their move can be seen
        // afterwards.
        QAccessibleInterface* second = cells->cellAt(1, 1);
        QAccessibleInterface* first = cells->cellAt(0, 1);
        // Two rows go in at index 1. Row 0 stays, and the old row 1 becomes row 1 + 2 = 3 with its
        // text "1".
        model.insertRows(1, 2);
        QCOMPARE(cells->cellAt(0, 1), first);
        QCOMPARE(cells->cellAt(3, 1), second);
        QCOMPARE(second->tableCellInterface()->rowIndex(), 3);
        QCOMPARE(second->text(QAccessible::Name), QStringLiteral("1"));
        // Row 1 now holds a new empty row, so its interface is a different one.
        QVERIFY(cells->cellAt(1, 1) != second);
    }

    // Header height, the colours of a section's edge and its text, and the multi-line flag,
    // checked with no rows present.
    void headerLook() {
        ShownList shown(0);
        // Six texts, one per column, with an empty one over the check box. Column 4 is then
        // narrowed to 90 pixels, less than its long text needs.
        shown.model.SetHeaderTexts({QString(), "No", "UPnP Name", "IP Address",
                                    "Current Camera Firmware of a very long header", "Status"});
        CBasicListCtrl& list = shown.list;
        list.setColumnWidth(4, 90);
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        CHeaderCtrlEx* header = list.Header();
        // The default height is 22. SetHeight changes both the height and the sizeHint, so layouts
        // keep the new height.
        QCOMPARE(header->height(), 22);
        header->SetHeight(40);
        QCOMPARE(header->height(), 40);
        QCOMPARE(header->sizeHint().height(), 40);

        // The colours are read from a render of the header, at section 2's left edge and three
        // pixels right of it.
        const QImage image = header->grab().toImage();
        const int left = header->sectionViewportPosition(2);
        QCOMPARE(image.pixelColor(left, 20), QColor(112, 112, 112));  // line at the left edge
        QCOMPARE(image.pixelColor(left + 3, 2), QColor(125, 125, 125));
        bool white = false;
        // Scans section 2 until any pure white pixel is found, which is where its text is drawn.
        for (int x = left; x < left + header->sectionSize(2) && !white; ++x)
            for (int y = 0; y < 40 && !white; ++y) white = image.pixelColor(x, y) == Qt::white;
        QVERIFY2(white, "white header text");
        QVERIFY(!header->IsMultiLine());
        header->SetMultiLine(true);
        QVERIFY(header->IsMultiLine());
    }

    // A highlighted row paints its background, checked in the status column, which AddCamera
    // leaves empty.
    void highlightedRowBackground() {
        ShownList shown(2);
        RowModel& rows = shown.rows;
        RowTableModel& model = shown.model;
        CBasicListCtrl& list = shown.list;
        rows.SetHighlighted(1, true);
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QRect highlighted = list.visualRect(model.index(1, 5));
        const QRect plain = list.visualRect(model.index(0, 5));
        // The sample point is three pixels in from the cell's top-right corner. Row 0, which is
        // not highlighted, must show some other colour there.
        QCOMPARE(PixelAt(list.viewport(), highlighted.topRight() + QPoint(-3, 3)),
                 QColor(217, 166, 0));
        QVERIFY(PixelAt(list.viewport(), plain.topRight() + QPoint(-3, 3)) != QColor(217, 166, 0));
    }
};

// Creates the application object and runs each private slot as a test.
QTEST_MAIN(ListControlsTest)
#include "ListControlsTest.moc"
