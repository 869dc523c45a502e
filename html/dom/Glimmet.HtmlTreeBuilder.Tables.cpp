// The table insertion modes (table, table text, caption, column group, table body, row,
// cell) and the two select modes.

#include <array>

#include "html/dom/Glimmet.HtmlTreeBuilder.Names.h"
#include "html/dom/Glimmet.HtmlTreeBuilder.h"

namespace quenvail::html {

namespace {

using K = TGlimmetTokenKind;

using names::IsEnd;
using names::IsStart;
// Names at which ClearStackBackTo stops popping. Each list ends with template and html, so that
// clearing cannot run past a template or the root when the expected table element is missing.
constexpr std::array<std::string_view, 3> kTableContext = {"table", "template", "html"};
constexpr std::array<std::string_view, 5> kTableBodyContext = {"tbody", "tfoot", "thead", "template", "html"};
constexpr std::array<std::string_view, 3> kTableRowContext = {"tr", "template", "html"};
constexpr std::array<std::string_view, 8> kTableParts = {"caption", "table", "tbody", "tfoot",
                                                         "thead",   "tr",    "td",    "th"};

}  // namespace

// Handles table structure itself and sends the rest to InBody with foster parenting on.
// InTableBody and InRow also call it with mode_ unchanged, so what it saves or leaves in mode_ is
// the caller's mode.
void TGlimmetTreeBuilder::InTable(TGlimmetToken& token) {
    using N = TGlimmetNamespace;
    switch (token.kind) {
        case K::tkCharacter:
            // Characters directly inside a table element are held back, because where they go
            // depends on the whole run. The first one is reprocessed so that InTableText collects
            // it too. With another current element the token falls through to InBody.
            if (Current() && names::IsFosterTarget(Current()->name)) {
                pendingTableText_.clear();
                pendingTableTextNonSpace_ = false;
                returnMode_ = mode_;
                mode_ = TMode::imInTableText;
                reprocess_ = true;
                return;
            }
            break;
        case K::tkComment:
            InsertComment(token.text);
            return;
        case K::tkDoctype:
            return;
        case K::tkStartTag: {
            const std::string& name = token.name;
            if (name == "caption") {
                ClearStackBackTo(kTableContext);
                // The marker keeps formatting elements from outside the caption apart from those
                // opened in it; InCaption clears back to it on closing.
                PushMarker();
                InsertElement(token, N::nsHtml);
                mode_ = TMode::imInCaption;
                return;
            }
            if (name == "colgroup") {
                ClearStackBackTo(kTableContext);
                InsertElement(token, N::nsHtml);
                mode_ = TMode::imInColumnGroup;
                return;
            }
            if (name == "col") {
                ClearStackBackTo(kTableContext);
                // A col needs a colgroup around it, so one is made and the col is reprocessed in
                // the column group mode.
                InsertElement("colgroup");
                mode_ = TMode::imInColumnGroup;
                reprocess_ = true;
                return;
            }
            if (name == "tbody" || name == "tfoot" || name == "thead") {
                ClearStackBackTo(kTableContext);
                InsertElement(token, N::nsHtml);
                mode_ = TMode::imInTableBody;
                return;
            }
            // Missing levels are filled in one at a time. For <table><td>, this inserts tbody,
            // InTableBody inserts tr, and InRow finally inserts the td, the same token being
            // reprocessed twice.
            if (name == "td" || name == "th" || name == "tr") {
                ClearStackBackTo(kTableContext);
                InsertElement("tbody");
                mode_ = TMode::imInTableBody;
                reprocess_ = true;
                return;
            }
            // A table directly inside a table closes the open one first and is then reprocessed,
            // so the two become siblings instead of nesting.
            if (name == "table") {
                if (!InScope("table", TScope::Table)) return;
                PopUntil("table");
                ResetInsertionMode();
                reprocess_ = true;
                return;
            }
            if (name == "style" || name == "script" || name == "template") {
                InHead(token);
                return;
            }
            // A hidden input shows nothing and may stay in the table. Other inputs leave this
            // branch and are foster parented below.
            if (name == "input" && names::HasHiddenType(token)) {
                InsertElement(token, N::nsHtml);
                open_.pop_back();
                return;
            }
            if (name == "form") {
                // A form in a table is popped at once and so holds no children, but form_ still
                // points to it. While form_ is set, or inside a template, another form tag here is
                // ignored.
                if (TemplateOnStack() || form_) return;
                form_ = InsertElement(token, N::nsHtml);
                open_.pop_back();
                return;
            }
            break;
        }
        case K::tkEndTag: {
            const std::string& name = token.name;
            if (name == "table") {
                if (!InScope("table", TScope::Table)) return;
                PopUntil("table");
                ResetInsertionMode();
                return;
            }
            // These end tags have no matching open element that this mode may close. They are
            // dropped here so that InBody does not act on them.
            if (names::In(name, {"body", "caption", "col", "colgroup", "html", "tbody", "td", "tfoot", "th", "thead",
                                 "tr"}))
                return;
            if (name == "template") {
                InHead(token);
                return;
            }
            break;
        }
        case K::tkEndOfFile:
            InBody(token);
            return;
    }
    // The flag covers just this one call. It has to be cleared again straight after, or later
    // content would be moved out of its proper parent.
    fosterParenting_ = true;
    InBody(token);
    fosterParenting_ = false;
}

// Decides about the whole run of held characters at once. One that is not white space sends the
// complete run out by foster parenting, blanks included: " a " directly in a tr is moved as three
// characters, while "  " stays in the tr.
void TGlimmetTreeBuilder::FlushTableText() {
    if (pendingTableTextNonSpace_) {
        AddPendingText(pendingTableText_);
        fosterParenting_ = true;
        // Written at once while the flag is on; text left pending would be inserted later, after
        // foster parenting had been switched off.
        InsertPendingText();
        fosterParenting_ = false;
    } else {
        AddPendingText(pendingTableText_);
    }
    pendingTableText_.clear();
    pendingTableTextNonSpace_ = false;
}

void TGlimmetTreeBuilder::InTableText(TGlimmetToken& token) {
    if (token.kind == K::tkCharacter) {
        // Null characters are dropped before they can count as text that is not white space.
        if (token.codePoint == 0) return;
        pendingTableText_ += token.text;
        if (!names::IsWhitespace(token.codePoint)) pendingTableTextNonSpace_ = true;
        return;
    }
    // The first token of another kind ends the run. The text must be placed before that token
    // changes the stack, and the token then goes to the mode that was active when the run began.
    FlushTableText();
    mode_ = returnMode_;
    reprocess_ = true;
}

// </caption> is used up by closing the caption, while a table part or </table> closes it and is
// then reprocessed in the table mode. A <tr> inside a caption thus ends the caption and starts a
// row.
void TGlimmetTreeBuilder::InCaption(TGlimmetToken& token) {
    const bool endCaption = IsEnd(token, {"caption"});
    const bool closesCaption =
        IsStart(token, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"}) ||
        IsEnd(token, {"table"});
    if (endCaption || closesCaption) {
        // Without a caption in table scope, as can happen in a fragment, the token is ignored and
        // the stack stays untouched.
        if (!InScope("caption", TScope::Table)) return;
        GenerateImpliedEndTags();
        PopUntil("caption");
        ClearActiveToLastMarker();
        mode_ = TMode::imInTable;
        if (closesCaption) reprocess_ = true;
        return;
    }
    if (IsEnd(token, {"body", "col", "colgroup", "html", "tbody", "td", "tfoot", "th", "thead", "tr"})) return;
    InBody(token);
}

void TGlimmetTreeBuilder::InColumnGroup(TGlimmetToken& token) {
    if (TakeSpaceCommentDoctypeOrHtml(token)) return;
    if (IsStart(token, {"col"})) {
        InsertElement(token, TGlimmetNamespace::nsHtml);
        open_.pop_back();
        return;
    }
    if (IsEnd(token, {"colgroup"})) {
        if (!names::IsHtml(Current(), "colgroup")) return;
        open_.pop_back();
        mode_ = TMode::imInTable;
        return;
    }
    if (IsEnd(token, {"col"})) return;
    // Template tags are taken before the general case below, so that they do not close the column
    // group.
    if (IsStart(token, {"template"}) || IsEnd(token, {"template"})) {
        InHead(token);
        return;
    }
    if (token.kind == K::tkEndOfFile) {
        InBody(token);
        return;
    }
    // Other content closes the colgroup and goes back to the table mode. If the current element is
    // something else, such as a template, there is no group to close and the token is dropped.
    if (!names::IsHtml(Current(), "colgroup")) return;
    open_.pop_back();
    mode_ = TMode::imInTable;
    reprocess_ = true;
}

void TGlimmetTreeBuilder::InTableBody(TGlimmetToken& token) {
    if (IsStart(token, {"tr"})) {
        ClearStackBackTo(kTableBodyContext);
        InsertElement(token, TGlimmetNamespace::nsHtml);
        mode_ = TMode::imInRow;
        return;
    }
    // A cell without a row gets an implied tr; the reprocessed token is then inserted by InRow,
    // which also sets the marker.
    if (IsStart(token, {"th", "td"})) {
        ClearStackBackTo(kTableBodyContext);
        InsertElement("tr");
        mode_ = TMode::imInRow;
        reprocess_ = true;
        return;
    }
    if (IsEnd(token, {"tbody", "tfoot", "thead"})) {
        // The section named must itself be open: </tfoot> inside a tbody is ignored and does not
        // close the tbody.
        if (!InScope(token.name, TScope::Table)) return;
        ClearStackBackTo(kTableBodyContext);
        open_.pop_back();
        mode_ = TMode::imInTable;
        return;
    }
    if (IsStart(token, {"caption", "col", "colgroup", "tbody", "tfoot", "thead"}) || IsEnd(token, {"table"})) {
        // Whichever kind of section is open will do, as the token ends it without naming it. If
        // there is none, popping would remove the template or html element that clearing stops at.
        if (!InScope("tbody", TScope::Table) && !InScope("thead", TScope::Table) && !InScope("tfoot", TScope::Table))
            return;
        ClearStackBackTo(kTableBodyContext);
        open_.pop_back();
        mode_ = TMode::imInTable;
        reprocess_ = true;
        return;
    }
    if (IsEnd(token, {"body", "caption", "col", "colgroup", "html", "td", "th", "tr"})) return;
    InTable(token);
}

void TGlimmetTreeBuilder::InRow(TGlimmetToken& token) {
    if (IsStart(token, {"th", "td"})) {
        ClearStackBackTo(kTableRowContext);
        InsertElement(token, TGlimmetNamespace::nsHtml);
        mode_ = TMode::imInCell;
        // Pushed after the cell is inserted and cleared when the cell closes, so formatting
        // elements left open in one cell are not carried into the next.
        PushMarker();
        return;
    }
    const bool endRow = IsEnd(token, {"tr"});
    const bool closesRow = IsStart(token, {"caption", "col", "colgroup", "tbody", "tfoot", "thead", "tr"}) ||
                           IsEnd(token, {"table"});
    // </tr> just closes the row; the other tags close it and go on to InTableBody. A </table> in a
    // cell passes through InCell, InRow, InTableBody and InTable, each removing its own level.
    if (endRow || closesRow) {
        if (!InScope("tr", TScope::Table)) return;
        ClearStackBackTo(kTableRowContext);
        open_.pop_back();
        mode_ = TMode::imInTableBody;
        if (closesRow) reprocess_ = true;
        return;
    }
    if (IsEnd(token, {"tbody", "tfoot", "thead"})) {
        // Both checks come before any change: the named section must be open, and there must be a
        // row to pop.
        if (!InScope(token.name, TScope::Table) || !InScope("tr", TScope::Table)) return;
        ClearStackBackTo(kTableRowContext);
        open_.pop_back();
        mode_ = TMode::imInTableBody;
        reprocess_ = true;
        return;
    }
    if (IsEnd(token, {"body", "caption", "col", "colgroup", "html", "td", "th"})) return;
    InTable(token);
}

// Closes the nearest td or th, so the caller need not know which it is. A cell must be on the
// stack, since otherwise the loop would empty open_; InCell checks the scope before calling.
void TGlimmetTreeBuilder::CloseCell() {
    GenerateImpliedEndTags();
    while (!open_.empty()) {
        ++stats_.work;
        const bool cell = names::IsHtml(open_.back(), "td") || names::IsHtml(open_.back(), "th");
        open_.pop_back();
        if (cell) break;
    }
    ClearActiveToLastMarker();
    mode_ = TMode::imInRow;
}

void TGlimmetTreeBuilder::InCell(TGlimmetToken& token) {
    if (IsEnd(token, {"td", "th"})) {
        // The name has to match the open cell: </th> inside a td is ignored unless a th is also in
        // table scope.
        if (!InScope(token.name, TScope::Table)) return;
        GenerateImpliedEndTags();
        PopUntil(token.name);
        ClearActiveToLastMarker();
        mode_ = TMode::imInRow;
        return;
    }
    if (IsStart(token, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"})) {
        if (!InScope("td", TScope::Table) && !InScope("th", TScope::Table)) {
            // No cell to close (a fragment's context): the mode is found afresh instead.
            ResetInsertionMode();
            // If the mode found is the cell mode again, reprocessing would bring the same token
            // back here without end, so it is dropped.
            if (mode_ != TMode::imInCell) reprocess_ = true;
            return;
        }
        CloseCell();
        reprocess_ = true;
        return;
    }
    if (IsEnd(token, {"body", "caption", "col", "colgroup", "html"})) return;
    if (IsEnd(token, {"table", "tbody", "tfoot", "thead", "tr"})) {
        // An end tag for an element that is not open must not close the cell: </tfoot> in a plain
        // tbody is ignored.
        if (!InScope(token.name, TScope::Table)) return;
        CloseCell();
        reprocess_ = true;
        return;
    }
    InBody(token);
}

// Accepts text, comments, options, groups and a few other tags. A start or end tag that no branch
// names is dropped, though its text content still arrives as characters and is kept.
void TGlimmetTreeBuilder::InSelect(TGlimmetToken& token) {
    using N = TGlimmetNamespace;
    switch (token.kind) {
        case K::tkCharacter:
            if (token.codePoint != 0) AddPendingText(token.text);
            return;
        case K::tkComment:
            InsertComment(token.text);
            return;
        case K::tkDoctype:
            return;
        case K::tkEndOfFile:
            InBody(token);
            return;
        case K::tkStartTag: {
            const std::string& name = token.name;
            if (name == "html") {
                InBody(token);
            } else if (name == "option") {
                if (names::IsHtml(Current(), "option")) open_.pop_back();
                InsertElement(token, N::nsHtml);
            } else if (name == "optgroup") {
                // The option is closed first because it may hide an open group: with optgroup,
                // option on top, a new <optgroup> pops both and becomes a sibling of the old
                // group.
                if (names::IsHtml(Current(), "option")) open_.pop_back();
                if (names::IsHtml(Current(), "optgroup")) open_.pop_back();
                InsertElement(token, N::nsHtml);
            } else if (name == "select" || name == "input" || name == "keygen" || name == "textarea") {
                // A nested <select> acts like an end tag and is used up. An input, keygen or
                // textarea also closes the select, but is reprocessed so that it appears after it.
                if (!InScope("select", TScope::Select)) return;
                PopUntil("select");
                ResetInsertionMode();
                if (name != "select") reprocess_ = true;
            } else if (name == "script" || name == "template") {
                InHead(token);
            }
            return;
        }
        case K::tkEndTag: {
            const std::string& name = token.name;
            if (name == "optgroup") {
                // The option is popped only when it lies directly in a group, which the next test
                // then closes. With select, option on top, </optgroup> changes nothing. The size
                // check guards the access to the second entry from the top.
                if (names::IsHtml(Current(), "option") && open_.size() >= 2 &&
                    names::IsHtml(open_[open_.size() - 2], "optgroup"))
                    open_.pop_back();
                if (names::IsHtml(Current(), "optgroup")) open_.pop_back();
            } else if (name == "option") {
                if (names::IsHtml(Current(), "option")) open_.pop_back();
            } else if (name == "select") {
                if (!InScope("select", TScope::Select)) return;
                PopUntil("select");
                ResetInsertionMode();
            } else if (name == "template") {
                InHead(token);
            }
            return;
        }
    }
}

// Lets table structure win over an open select in a table: a table part's start tag closes the
// select and is reprocessed in the mode found afresh. Everything else is handled as in an ordinary
// select.
void TGlimmetTreeBuilder::InSelectInTable(TGlimmetToken& token) {
    if (IsStart(token, kTableParts)) {
        PopUntil("select");
        ResetInsertionMode();
        reprocess_ = true;
        return;
    }
    if (IsEnd(token, kTableParts)) {
        // An end tag closes the select only if its element is in table scope; a stray </td>
        // outside a cell leaves the select open.
        if (!InScope(token.name, TScope::Table)) return;
        PopUntil("select");
        ResetInsertionMode();
        reprocess_ = true;
        return;
    }
    InSelect(token);
}

}  // namespace quenvail::html
