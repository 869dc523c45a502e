// The column model: new columns, width limits with the auto-size column and the fixed
// area, the display order with its left edges and fixed neighbours, the indexes that follow
// a removal, look-ups by point and navigation, fitting to contents, and loading.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRTColumnOption;

// Rows whose text width in a column is a known function of the row and the column.
class MeasuredTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    int32_t TextWidth(PRamulNode node, TColumnIndex column) const {
        return 10 * static_cast<int32_t>(node->Index + 1) + column;
    }

protected:
    int32_t GetNodeWidth(PRamulNode node, TColumnIndex column) override { return TextWidth(node, column); }
};

struct Fixture {
    FakeTreeHost host;
    MeasuredTree tree;
    TRamulTreeColumns& columns;
    explicit Fixture(std::vector<int32_t> widths, int32_t clientWidth = 500, int ppi = 96)
        : host(MakeHost(clientWidth, ppi)), tree(host), columns(tree.Header().Columns()) {
        // Text starts at the margin in every column.
        tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() - TRTPaintOption::toShowRoot -
                                           TRTPaintOption::toShowVertGridLines);
        for (int32_t w : widths) columns.Add().SetWidth(w);
    }
    static FakeTreeHost MakeHost(int32_t clientWidth, int ppi) {
        FakeTreeHost h;
        h.clientSize = {clientWidth, 200};
        h.pixelsPerInch = ppi;
        return h;
    }
    std::vector<int32_t> Lefts() const {
        std::vector<int32_t> result;
        for (TColumnIndex i = 0; i < columns.Count(); ++i) result.push_back(columns[i].Left());
        return result;
    }
};

TEST(TreeColumns, NewColumnsComeLastWithTheirDefaults) {
    struct Case {
        int ppi;
        int32_t width, margin, spacing;
    };
    for (const Case& c : {Case{96, 50, 4, 3}, Case{120, 63, 5, 4}}) {  // 62.5, 3.75 to the nearest
        Fixture f({}, 500, c.ppi);
        TRamulTreeColumn& first = f.columns.Add();
        TRamulTreeColumn& second = f.columns.Add();
        EXPECT_EQ(second.Index(), 1);
        EXPECT_EQ(second.Position(), 1u);
        EXPECT_EQ(f.columns.PositionTable(), (std::vector<TColumnIndex>{0, 1}));
        EXPECT_EQ(second.Width(), c.width);
        EXPECT_EQ(second.LastWidth(), c.width);
        EXPECT_EQ(second.Left(), c.width);
        EXPECT_EQ(second.MinWidth(), 10);
        EXPECT_EQ(second.MaxWidth(), 10000);
        EXPECT_EQ(second.Margin(), c.margin);
        EXPECT_EQ(second.Spacing(), c.spacing);
        EXPECT_EQ(second.Options().Raw(), 0x48FFu);
        EXPECT_EQ(second.GetDisplayName(), "Column 1");
        second.SetText("Address");
        EXPECT_EQ(second.GetDisplayName(), "Address");
        // The first column became the main column.
        EXPECT_EQ(f.tree.Header().MainColumn(), 0);
        EXPECT_EQ(first.ScrolledLeft(), 0);
    }
    Fixture f({});
    EXPECT_THROW(f.columns.Items(0), ERamulTreeError);
    f.columns.SetColumnWidth(7, 100);  // ignored
}

TEST(TreeColumns, WidthsAndLimitsAreClamped) {
    Fixture f({50});
    TRamulTreeColumn& c = f.columns[0];
    c.SetMinWidth(20);
    c.SetMaxWidth(100);
    struct Case {
        int32_t set, width;
    };
    for (const Case& k : {Case{5, 20}, Case{500, 100}, Case{60, 60}, Case{-7, 20}}) {
        c.SetWidth(k.set);
        EXPECT_EQ(c.Width(), k.width) << k.set;
    }
    c.SetWidth(70);
    EXPECT_EQ(c.LastWidth(), 20);
    c.RestoreWidth();
    EXPECT_EQ(c.Width(), 20);
    // Limits: the minimum into 0..MaxWidth, the maximum at least the minimum, and the
    // width follows a limit that passes it.
    c.SetMinWidth(-5);
    EXPECT_EQ(c.MinWidth(), 0);
    c.SetMinWidth(300);
    EXPECT_EQ(c.MinWidth(), 100);
    EXPECT_EQ(c.Width(), 100);
    c.SetMaxWidth(5);
    EXPECT_EQ(c.MaxWidth(), 100);
    c.SetMargin(-1);
    EXPECT_EQ(c.Margin(), 4);
}

TEST(TreeColumns, TheAutoSizeColumnTakesTheRestOfTheClientWidth) {
    Fixture f({50, 50, 50});
    std::vector<TColumnIndex> resized;
    f.tree.OnColumnResize = [&](TRTHeader*, TColumnIndex c) { resized.push_back(c); };
    TRTHeader& header = f.tree.Header();
    header.SetAutoSizeIndex(1);
    header.SetOptions(header.Options() | TRTHeaderOption::hoAutoResize);
    EXPECT_EQ(f.columns[1].Width(), 400);
    EXPECT_EQ(resized, (std::vector<TColumnIndex>{1}));
    f.columns[1].SetWidth(120);  // the fit decides it
    EXPECT_EQ(f.columns[1].Width(), 400);
    f.columns[0].SetWidth(100);
    EXPECT_EQ(f.columns[1].Width(), 350);
    EXPECT_EQ(f.Lefts(), (std::vector<int32_t>{0, 100, 450}));
    f.columns[2].SetVisible(false);
    EXPECT_EQ(f.columns[1].Width(), 400);
    // Out of range: the last column is the auto-size column.
    header.SetAutoSizeIndex(9);
    EXPECT_EQ(f.columns[2].Width(), 10);  // its minimum: nothing is left
}

TEST(TreeColumns, TheFixedAreaPercentageComesAfterTheMinimumWidth) {
    Fixture f({100, 50, 80});
    f.host.hasWindow = false;  // no layout pass in between: the clamp alone
    f.columns[0].SetFixed(true);
    f.columns[1].SetFixed(true);
    f.tree.Header().FixedAreaConstraints().SetMaxWidthPercent(20);  // 100 of 500 px
    for (int32_t width : {50, 0, 200}) {
        f.columns[1].SetWidth(width);
        EXPECT_EQ(f.columns[1].Width(), 0) << width;
    }
    // A column that is not fixed keeps its own limits only.
    f.columns[2].SetWidth(400);
    EXPECT_EQ(f.columns[2].Width(), 400);
    // The minimum percentage raises the area: column 0 alone must give 30% = 150 px.
    f.tree.Header().FixedAreaConstraints().SetMaxWidthPercent(0);
    f.tree.Header().FixedAreaConstraints().SetMinWidthPercent(30);
    f.columns[0].SetWidth(20);
    EXPECT_EQ(f.columns[0].Width(), 150);
}

TEST(TreeColumns, MovingAColumnReordersTheTableAndTheLefts) {
    Fixture f({10, 20, 30});
    f.columns[2].SetPosition(0);
    EXPECT_EQ(f.columns.PositionTable(), (std::vector<TColumnIndex>{2, 0, 1}));
    EXPECT_EQ(f.Lefts(), (std::vector<int32_t>{30, 40, 0}));
    EXPECT_EQ(f.columns[0].Position(), 1u);
    f.columns[2].SetPosition(99);  // to the last position
    EXPECT_EQ(f.columns.PositionTable(), (std::vector<TColumnIndex>{0, 1, 2}));
    // A hidden column keeps its place but takes no room.
    f.columns[0].SetVisible(false);
    EXPECT_EQ(f.Lefts(), (std::vector<int32_t>{0, 0, 20}));
    EXPECT_EQ(f.columns.TotalColumnsWidth(), 50);
}

TEST(TreeColumns, AMovedColumnTakesItsNeighboursFixedState) {
    struct Case {
        TColumnIndex moved;
        uint32_t to;
        bool fixed;
    };
    // Columns 0 and 1 fixed at the left, 2 and 3 not.
    for (const Case& c : {Case{3, 2, false}, Case{3, 1, true}, Case{3, 0, true}, Case{0, 3, false},
                          Case{1, 2, false}}) {
        Fixture f({20, 20, 20, 20});
        f.columns[0].SetFixed(true);
        f.columns[1].SetFixed(true);
        f.columns[c.moved].SetPosition(c.to);
        EXPECT_EQ(f.columns[c.moved].Fixed(), c.fixed) << c.moved << " to " << c.to;
    }
}

TEST(TreeColumns, IndexesFollowARemovedColumn) {
    struct Case {
        TColumnIndex sortBefore, removed, sortAfter, mainBefore, mainAfter;
    };
    for (const Case& c : {Case{2, 1, 1, 0, 0}, Case{1, 1, -1, 0, 0}, Case{0, 0, -1, 0, 0}, Case{2, 0, 1, 2, 1},
                          Case{-1, 2, -1, 2, 0}}) {
        Fixture f({10, 20, 30});
        f.columns[0].SetPosition(2);  // table [1, 2, 0]
        f.tree.Header().SetSortColumn(c.sortBefore);
        f.tree.Header().SetMainColumn(c.mainBefore);
        f.columns.HoverColumn = 2;
        f.columns.Delete(c.removed);
        EXPECT_EQ(f.tree.Header().SortColumn(), c.sortAfter);
        EXPECT_EQ(f.tree.Header().MainColumn(), c.mainAfter);
        EXPECT_EQ(f.columns.HoverColumn, c.removed == 2 ? NoColumn : 1);
        // Still a permutation, lefts summed in display order.
        std::vector<TColumnIndex> table = f.columns.PositionTable();
        std::sort(table.begin(), table.end());
        EXPECT_EQ(table, (std::vector<TColumnIndex>{0, 1}));
        const TColumnIndex first = f.columns.ColumnAtPosition(0), second = f.columns.ColumnAtPosition(1);
        EXPECT_EQ(f.columns[first].Left(), 0);
        EXPECT_EQ(f.columns[second].Left(), f.columns[first].Width());
    }
    Fixture f({10});
    f.columns.Delete(0);
    EXPECT_EQ(f.tree.Header().MainColumn(), NoColumn);
    f.columns.Delete(5);  // nothing to remove
}

TEST(TreeColumns, ColumnAtPointFindsNoColumnOutsideTheColumns) {
    Fixture f({50, 50, 50});
    TColumnIndex hits[] = {f.columns.ColumnAtPoint({-1, 5}, true), f.columns.ColumnAtPoint({0, 5}, true),
                           f.columns.ColumnAtPoint({99, 5}, true), f.columns.ColumnAtPoint({100, 5}, true),
                           f.columns.ColumnAtPoint({150, 5}, true), f.columns.ColumnAtPoint({10, -1}, true),
                           f.columns.ColumnAtPoint({10, 201}, true)};
    EXPECT_EQ(std::vector<TColumnIndex>(std::begin(hits), std::end(hits)),
              (std::vector<TColumnIndex>{-2, 0, 1, 2, -2, -2, -2}));
    int32_t left, right;
    EXPECT_EQ(f.columns.ColumnAtPointWithEdges({120, 500}, left, right, true), 2);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(100, 150));
    // A group text makes the upper half of the header its row.
    f.columns[1].SetGroupText("Addresses");
    EXPECT_EQ(f.columns.ColumnAtPoint({60, f.tree.Header().Height() / 2 - 1}, true), InvalidColumn);
    EXPECT_EQ(f.columns.ColumnAtPoint({60, f.tree.Header().Height() / 2}, true), 1);
}

TEST(TreeColumns, NavigationStepsOverVisibleColumnsInDisplayOrder) {
    Fixture f({20, 20, 20, 20});
    f.columns[3].SetPosition(0);  // [3, 0, 1, 2]
    f.columns[0].SetVisible(false);
    f.columns[3].SetOptions(f.columns[3].Options() - coAllowFocus);
    EXPECT_EQ(f.columns.FirstVisibleColumn(), 3);
    EXPECT_EQ(f.columns.FirstVisibleColumn(true), 1);
    EXPECT_EQ(f.columns.LastVisibleColumn(), 2);
    EXPECT_EQ(f.columns.NextVisibleColumn(3), 1);
    EXPECT_EQ(f.columns.PreviousVisibleColumn(1), 3);
    EXPECT_EQ(f.columns.PreviousVisibleColumn(1, true), InvalidColumn);
    EXPECT_EQ(f.columns.NextColumn(2), InvalidColumn);
    EXPECT_EQ(f.columns.PreviousColumn(3), InvalidColumn);
    EXPECT_EQ(f.columns.NextColumn(-1), InvalidColumn);
    EXPECT_EQ(f.columns.ColumnAtPosition(4), NoColumn);
    for (TColumnIndex i = 0; i < 4; ++i) f.columns[i].SetOptions(f.columns[i].Options() - coAllowFocus);
    EXPECT_EQ(f.columns.FirstVisibleColumn(true), InvalidColumn);
    EXPECT_EQ(f.columns.LastVisibleColumn(true), InvalidColumn);
    EXPECT_EQ(f.columns.MeanVisibleWidth(), 20);
}

TEST(TreeColumns, AutoFitMeasuresTheWidestCell) {
    Fixture f({30, 30, 30}, 500);
    f.tree.SetDefaultNodeHeight(20);
    f.tree.SetRootNodeCount(30);  // 600 px of rows in 200: the screen shows 10
    f.columns[2].SetOptions(f.columns[2].Options() | coRamulResize);
    const int32_t margin = f.tree.Margin();
    // Every row: the widest text is the 30th row's.
    f.tree.Header().AutoFitColumns(TRamulAutoFitType::smaNoColumn);
    EXPECT_EQ(f.columns[0].Width(), margin + 300);
    EXPECT_EQ(f.columns[1].Width(), margin + 301);
    EXPECT_EQ(f.columns[2].Width(), margin + 302);
    // By the column's option: column 2 over the rows on the screen, the others over all.
    f.columns[2].SetWidth(30);
    f.columns[0].SetWidth(30);
    f.tree.Header().AutoFitColumns();
    EXPECT_EQ(f.columns[0].Width(), margin + 300);
    EXPECT_EQ(f.columns[2].Width(), margin + 10 * 10 + 2);
    // A range by display position, with the handler's veto.
    f.tree.OnBeforeAutoFitColumn = [](TRTHeader*, TColumnIndex c, TRamulAutoFitType&, bool& allowed) {
        allowed = c != 1;
    };
    f.columns[1].SetWidth(30);
    f.columns[0].SetWidth(30);
    f.tree.Header().AutoFitColumns(TRamulAutoFitType::smaAllColumns, 0, 1);
    EXPECT_EQ(f.columns[0].Width(), margin + 100);
    EXPECT_EQ(f.columns[1].Width(), 30);
    EXPECT_EQ(f.tree.OperationCount(), 0);
}

TEST(TreeColumns, AutoFitEndsItsOperationWhenAHandlerThrows) {
    Fixture f({30, 30});
    f.tree.SetRootNodeCount(3);
    f.tree.OnAfterGetMaxColumnWidth = [](TRTHeader*, TColumnIndex, int32_t&) { throw std::runtime_error("x"); };
    EXPECT_THROW(f.tree.Header().AutoFitColumns(TRamulAutoFitType::smaNoColumn), std::runtime_error);
    EXPECT_EQ(f.tree.OperationCount(), 0);
    // A cancelled operation answers the present width.
    f.tree.OnAfterGetMaxColumnWidth = nullptr;
    f.tree.StartOperation(TRTOperationKind::okSortTree);
    f.tree.CancelOperation();
    EXPECT_EQ(f.tree.MeasureColumnWidth(1, false), 30);
    f.tree.EndOperation(TRTOperationKind::okSortTree);
    EXPECT_EQ(f.tree.MeasureColumnWidth(1, false), f.tree.Margin() + 31);
}

TEST(TreeColumns, RestoreAllWidthsGoesBackOneStep) {
    Fixture f({30, 40});
    f.columns[0].SetWidth(60);
    f.columns[1].SetWidth(70);
    f.columns[1].SetOptions(f.columns[1].Options() - coResizable);
    f.tree.Header().RestoreAllWidths();
    EXPECT_EQ(f.columns[0].Width(), 30);
    EXPECT_EQ(f.columns[1].Width(), 70);
}

TEST(TreeColumns, LoadingTakesTheStoredPositions) {
    struct Case {
        std::vector<uint32_t> stored;
        std::vector<TColumnIndex> table;
    };
    // Positions read from a stream may be out of range or repeated: the table stays a
    // permutation.
    for (const Case& c : {Case{{2, 0, 1}, {1, 2, 0}}, Case{{1, 1, 7}, {1, 0, 2}}}) {
        Fixture f({10, 20, 30});
        f.tree.BeginLoading();
        for (TColumnIndex i = 0; i < 3; ++i) f.columns[i].SetPosition(c.stored[static_cast<size_t>(i)]);
        f.tree.Header().SetMainColumn(9);
        f.columns.Add();
        EXPECT_TRUE(f.columns.PositionsStale());
        f.columns.Delete(3);
        f.tree.EndLoading();
        EXPECT_FALSE(f.columns.PositionsStale());
        EXPECT_EQ(f.columns.PositionTable(), c.table);
        EXPECT_EQ(f.tree.Header().MainColumn(), 2);
        EXPECT_EQ(f.columns[f.columns.ColumnAtPosition(1)].Left(), f.columns[f.columns.ColumnAtPosition(0)].Width());
    }
}

TEST(TreeColumns, AssignCopiesColumnsAndOrder) {
    Fixture a({10, 20, 30}), b({});
    a.columns[2].SetPosition(0);
    a.columns[1].SetText("Name");
    b.columns.Assign(a.columns);
    EXPECT_TRUE(b.columns.Equals(a.columns));
    EXPECT_EQ(b.columns.PositionTable(), (std::vector<TColumnIndex>{2, 0, 1}));
    EXPECT_EQ(b.Lefts(), a.Lefts());
    b.columns[0].SetWidth(11);
    EXPECT_FALSE(b.columns.Equals(a.columns));
}

}  // namespace
}  // namespace quenvail::tree
