// The lists' row model: cells by kind, hidden cells, find-row, sorting and the change notices a
// table model forwards.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/RowModel.h"

namespace {

// Five shown columns; CAMERA_KEY is not among them, so it can only be a hidden cell.
RowModel CameraTable() {
    return RowModel({CellKind::CHECK_STATE, CellKind::NUMBER, CellKind::CAMERA_NAME,
                     CellKind::ADDRESS, CellKind::PASSWORD});
}

// NUMBER is RowCount()+1 at the time of the call, so rows get "1", "2", "3" in insertion order;
// the key defaults to an empty QString.
int AddCamera(RowModel& rows, const QString& name, const QString& address,
              const QString& key = QString()) {
    return rows.AppendRow({{CellKind::CHECK_STATE, QStringLiteral("0")},
                           {CellKind::NUMBER, QString::number(rows.RowCount() + 1)},
                           {CellKind::CAMERA_NAME, name},
                           {CellKind::ADDRESS, address},
                           {CellKind::CAMERA_KEY, key}});
}

// Reads one kind down the rows in their current order, so after a sort it shows the new order.
QStringList Column(const RowModel& rows, CellKind kind) {
    QStringList texts;
    for (int row = 0; row < rows.RowCount(); ++row) texts.append(rows.CellText(row, kind));
    return texts;
}

TEST(RowModelTest, CellsByKindHiddenCellsAndFindRow) {
    RowModel rows = CameraTable();
    AddCamera(rows, "Lobby", "10.0.0.1", "AA");
    AddCamera(rows, "Gate", "10.0.0.2", "BB");
    AddCamera(rows, "Yard", "10.0.0.3", "AA");
    EXPECT_EQ(rows.ColumnCount(), 5);
    EXPECT_EQ(rows.ColumnOf(CellKind::ADDRESS), 3);
    EXPECT_EQ(rows.ColumnOf(CellKind::CAMERA_KEY), -1);  // hidden
    // A key that two rows share finds the first of them.
    EXPECT_EQ(rows.FindRow(CellKind::CAMERA_KEY, "AA"), 0);
    EXPECT_EQ(rows.FindRow(CellKind::CAMERA_KEY, "BB"), 1);
    EXPECT_EQ(rows.FindRow(CellKind::CAMERA_KEY, "aa"), -1);  // exact code units
    EXPECT_EQ(rows.FindRow(CellKind::FINISHED, ""), -1);      // no row has the kind

    // Adding a hidden cell twice keeps the first.
    EXPECT_TRUE(rows.AddHiddenCell(1, CellKind::FINISHED, "0"));
    // The second FINISHED cell is refused and "0" stays; CAMERA_KEY is refused because AddCamera
    // already gave row 1 the key "BB".
    EXPECT_FALSE(rows.AddHiddenCell(1, CellKind::FINISHED, "1"));
    EXPECT_FALSE(rows.AddHiddenCell(1, CellKind::CAMERA_KEY, "CC"));
    EXPECT_EQ(rows.CellText(1, CellKind::FINISHED), "0");
    EXPECT_EQ(rows.CellText(1, CellKind::CAMERA_KEY), "BB");
    // Row 7 does not exist, so nothing is added.
    EXPECT_FALSE(rows.AddHiddenCell(7, CellKind::FINISHED, "0"));

    // Missing rows and kinds read empty and take no text.
    rows.SetCell(0, CellKind::SERIES_NAME, "x");
    // SetCell does not create a kind that the row lacks.
    EXPECT_FALSE(rows.HasCell(0, CellKind::SERIES_NAME));
    EXPECT_TRUE(rows.CellText(0, CellKind::SERIES_NAME).isEmpty());
    EXPECT_TRUE(rows.CellText(9, CellKind::CAMERA_NAME).isEmpty());
    // Column 9 lies beyond the five columns.
    EXPECT_TRUE(rows.ColumnText(0, 9).isEmpty());
}

TEST(RowModelTest, CheckAndPasswordCells) {
    RowModel rows = CameraTable();
    AddCamera(rows, "Lobby", "10.0.0.1");
    AddCamera(rows, "Gate", "10.0.0.2");
    EXPECT_FALSE(rows.IsChecked(0));
    rows.SetChecked(0, true);
    EXPECT_TRUE(rows.IsChecked(0));
    EXPECT_EQ(rows.CellText(0, CellKind::CHECK_STATE), "1");
    // The stored text is "1", yet the check column's shown text is empty.
    EXPECT_TRUE(rows.ColumnText(0, 0).isEmpty());  // shown as the box, not as text

    // An editor that shows only its prompt holds no password.
    rows.SetCell(0, CellKind::PASSWORD, PASSWORD_PROMPT);
    // The prompt text counts as no password.
    EXPECT_TRUE(rows.CellText(0, CellKind::PASSWORD).isEmpty());
    rows.SetCell(0, CellKind::PASSWORD, "secret");
    EXPECT_EQ(rows.CellText(0, CellKind::PASSWORD), "secret");
    // Column 4 is PASSWORD in CameraTable.
    EXPECT_TRUE(rows.IsEditable(0, 4));
    EXPECT_EQ(rows.ColumnText(0, 4), "secret");
    // A fixed password shows stars, is not edited and still reads its stored text.
    rows.SetPasswordFixed(0, true);
    // "secret" has six characters, yet four stars are shown, so the stars do not reveal the
    // length.
    EXPECT_EQ(rows.ColumnText(0, 4), "****");
    EXPECT_FALSE(rows.IsEditable(0, 4));
    EXPECT_EQ(rows.CellText(0, CellKind::PASSWORD), "secret");
    // Column 2 is CAMERA_NAME, a plain text cell.
    EXPECT_FALSE(rows.IsEditable(0, 2));  // plain text
}

TEST(RowModelTest, SortComparisonByCellKind) {
    struct Case {
        const char* what;
        int column;
        bool ascending;
        QStringList names;    // in insertion order
        QStringList address;  // in insertion order
        QStringList sorted;   // names after the sort
    };
    const std::vector<Case> cases{
        {"number column keeps the order", 1, true, {"b", "a", "c"}, {"1", "2", "3"},
         {"b", "a", "c"}},
        {"number column keeps the order descending", 1, false, {"b", "a", "c"}, {"1", "2", "3"},
         {"b", "a", "c"}},
        {"addresses as dotted numbers", 3, true, {"ten", "nine", "two"},
         {"10.0.0.10", "10.0.0.9", "9.255.0.1"}, {"two", "nine", "ten"}},
        {"addresses descending", 3, false, {"ten", "nine", "two"},
         {"10.0.0.10", "10.0.0.9", "9.255.0.1"}, {"ten", "nine", "two"}},
        {"texts by code units, upper case first", 2, true, {"b", "B", "a", "A"},
         {"1", "2", "3", "4"}, {"A", "B", "a", "b"}},
        {"equal texts keep their order", 2, true, {"x", "a", "x"}, {"1", "2", "3"},
         {"a", "x", "x"}},
        {"a column beyond the cells compares equal", 9, true, {"b", "a"}, {"1", "2"},
         {"b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowModel rows = CameraTable();
        for (int i = 0; i < c.names.size(); ++i) AddCamera(rows, c.names[i], c.address[i]);
        // Sort takes a column index, not a kind.
        rows.Sort(c.column, c.ascending);
        EXPECT_EQ(Column(rows, CellKind::CAMERA_NAME), c.sorted);
    }
    // The equal "x" rows above kept their order: their addresses tell them apart.
    RowModel rows = CameraTable();
    AddCamera(rows, "x", "1");
    AddCamera(rows, "a", "2");
    AddCamera(rows, "x", "3");
    rows.Sort(2, true);
    EXPECT_EQ(Column(rows, CellKind::ADDRESS), QStringList({"2", "1", "3"}));
    // The swap of the first two rows shows as {1, 0, 2}.
    EXPECT_EQ(rows.LastSortOrder(), std::vector<int>({1, 0, 2}));
    // The NUMBER cells moved with their rows ("2", "1", "3"); Renumber rewrites them from the
    // current positions.
    rows.Renumber();
    EXPECT_EQ(Column(rows, CellKind::NUMBER), QStringList({"1", "2", "3"}));
}

TEST(RowModelTest, EditorKindsCompareByValue) {
    RowModel rows({CellKind::NUMERIC_EDITOR, CellKind::ADDRESS_EDITOR});
    rows.AppendRow({{CellKind::NUMERIC_EDITOR, "10"}, {CellKind::ADDRESS_EDITOR, "192.168.0.1"}});
    rows.AppendRow({{CellKind::NUMERIC_EDITOR, "9"}, {CellKind::ADDRESS_EDITOR, "10.0.0.200"}});
    // As text, "10" sorts before "9"; as numbers, 10 comes after 9. The third argument is the
    // column.
    EXPECT_GT(rows.CompareRows(0, 1, 0), 0);  // 10 after 9, not as text
    EXPECT_GT(rows.CompareRows(0, 1, 1), 0);  // unsigned: 192.x after 10.x
    EXPECT_LT(rows.CompareRows(1, 0, 1), 0);
}

TEST(RowModelTest, ChangesAreAnnouncedAroundTheirEffect) {
    RowModel rows = CameraTable();
    QStringList seen;
    // The count is read at the moment of each notice, so ABOUT_TO notices show the count before
    // the change and the others the count after it.
    rows.SetChangeListener([&](const RowChange& change) {
        // What a table model reads at each notice: the count before or after the change.
        seen.append(QStringLiteral("%1:%2:%3:%4:n%5")
                        .arg(static_cast<int>(change.type))
                        .arg(change.first)
                        .arg(change.column)
                        .arg(change.last)
                        .arg(rows.RowCount()));
    });
    using T = RowChange::Type;
    const auto notice = [](T type, int first, int column, int last, int count) {
        return QStringLiteral("%1:%2:%3:%4:n%5")
            .arg(static_cast<int>(type))
            .arg(first)
            .arg(column)
            .arg(last)
            .arg(count);
    };
    // First row: ABOUT_TO_INSERT of 0..0 with 0 rows, then INSERTED with 1 row.
    AddCamera(rows, "Lobby", "10.0.0.2");
    AddCamera(rows, "Gate", "10.0.0.1");
    rows.SetCell(1, CellKind::CAMERA_NAME, "Gate");  // unchanged: no notice
    // Only cell (1, column 2) changed, so the notice names that column.
    rows.SetCell(1, CellKind::CAMERA_NAME, "Door");
    // Highlighting changes the whole row, so the column is -1.
    rows.SetHighlighted(0, true);
    // A reorder names no range: first, column and last are all -1.
    rows.Sort(3, true);
    // Removing row 0 is announced with 2 rows and done with 1.
    rows.RemoveRow(0);
    // The reset is announced with 1 row and done with 0.
    rows.ClearRows();
    EXPECT_EQ(seen, QStringList({
                        notice(T::ABOUT_TO_INSERT, 0, -1, 0, 0),
                        notice(T::INSERTED, 0, -1, 0, 1),
                        notice(T::ABOUT_TO_INSERT, 1, -1, 1, 1),
                        notice(T::INSERTED, 1, -1, 1, 2),
                        notice(T::CHANGED, 1, 2, 1, 2),
                        notice(T::CHANGED, 0, -1, 0, 2),
                        notice(T::ABOUT_TO_REORDER, -1, -1, -1, 2),
                        notice(T::REORDERED, -1, -1, -1, 2),
                        notice(T::ABOUT_TO_REMOVE, 0, -1, 0, 2),
                        notice(T::REMOVED, 0, -1, 0, 1),
                        notice(T::ABOUT_TO_RESET, -1, -1, -1, 1),
                        notice(T::RESET, -1, -1, -1, 0),
                    }));
}

}  // namespace
