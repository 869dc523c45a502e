// The tree's demo: a string tree of 100,000 nodes (10,000 devices of 9 ports each) in 7
// columns under a sortable header, with a pop-up menu and multiple selection, on the widget
// set's drawn control. The desktop test drives it with xdotool and reads it back through
// the accessibility bus. What it sees is written as one line "demo: ..." to standard
// output, flushed at once, so that the test can follow.
//
// Switches:
//   --toggle-on-dblclick     a double click on a row toggles it
//   --right-click-select     a right click selects before the menu shows
//   --search-timeout MS      the incremental search's pause that ends it (default 1000)
//   --width PIXELS           the window's width (default 760, wide enough for every column)
//   --checks                 every node has a check box in the name column: a device's is
//                            tri-state, following its ports
//   --hint-mode MODE         tooltip (the default), hint, hint-and-default or default
//   --hint-pause MS          how long the mouse rests before a hint (default 500)
//   --devices N              the number of devices (default 10,000)
//   --auto-span              a text runs on into the empty cells to its right
//   --drag                   rows drag; a second tree of folders beside the devices takes
//                            drops, each folder opening when a drag rests on it
//   --expand-delay MS        how long a drag rests on a folder before it opens (default 1000)

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.Timers.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/core/Ramulet.Core.Checks.h"
#include "tree/host/Ramulet.StringTreeTable.h"
#include "tree/strings/Ramulet.Core.StringTree.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail;
using namespace quenvail::tree;

using quenvail::widgets::demos::Say;

struct DemoOptions {
    bool toggleOnDblClick = false;
    bool rightClickSelect = false;
    uint32_t searchTimeout = 1000;
    int width = 760;
    bool checks = false;
    TRTHintMode hintMode = TRTHintMode::hmTooltip;
    uint32_t hintPause = 500;
    uint32_t devices = 10000;
    bool drag = false;
    bool autoSpan = false;
    uint32_t expandDelay = 1000;
};

TRTHintMode HintModeNamed(std::string_view name) {
    if (name == "hint") return TRTHintMode::hmHint;
    if (name == "hint-and-default") return TRTHintMode::hmHintAndDefault;
    if (name == "default") return TRTHintMode::hmDefault;
    return TRTHintMode::hmTooltip;
}

DemoOptions ParseOptions(int argc, char** argv) {
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--toggle-on-dblclick")
            options.toggleOnDblClick = true;
        else if (arg == "--right-click-select")
            options.rightClickSelect = true;
        else if (arg == "--search-timeout" && i + 1 < argc)
            options.searchTimeout = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--width" && i + 1 < argc)
            options.width = std::atoi(argv[++i]);
        else if (arg == "--checks")
            options.checks = true;
        else if (arg == "--hint-mode" && i + 1 < argc)
            options.hintMode = HintModeNamed(argv[++i]);
        else if (arg == "--drag")
            options.drag = true;
        else if (arg == "--auto-span")
            options.autoSpan = true;
        else if (arg == "--expand-delay" && i + 1 < argc)
            options.expandDelay = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--devices" && i + 1 < argc)
            options.devices = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--hint-pause" && i + 1 < argc)
            options.hintPause = static_cast<uint32_t>(std::atoi(argv[++i]));
    }
    return options;
}

constexpr uint32_t kPorts = 9;
constexpr const char* kColumns[] = {"Name", "Address", "Vendor", "Type", "Port", "Seen", "Note"};
constexpr int32_t kWidths[] = {190, 100, 90, 80, 50, 60, 80};
// Device names; the search test types the Cyrillic and Greek ones.
constexpr const char* kNames[] = {"Router", "Printer", "Abacus", "Access point", "Bridge",
                                  "Камера", "Σταθμός", "Laptop", "Phone",  "Switch"};
constexpr const char* kVendors[] = {"Acme", "Globex", "Initech", "Umbrella"};
constexpr const char* kTypes[] = {"router", "printer", "camera", "phone", "switch"};

// What a node is: its device and port (0 for the device itself), kept in its data.
struct NodeId {
    uint32_t device;
    uint32_t port;
};

class DemoForm {
public:
    explicit DemoForm(const DemoOptions& options) {
        form_.SetCaption("Quenvail tree demo");
        form_.SetSize(options.width, 480);
        form_.OnClose = [](widgets::TForm&, widgets::TCloseAction&) { widgets::Application().Terminate(); };
        BuildTree(options);
        BuildMenu();
        host_.Control().Control().SetExpand(true);
        host_.Control().SetAccessibleName("Devices");
        host_.SetTable(&table_);
        if (options.drag) {
            // The devices and the folders side by side.
            auto& row = form_.Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
            row.SetExpand(true);
            row.Insert(host_.Control().Control());
            folders_ = std::make_unique<Folders>(options);
            row.Insert(folders_->host.Control().Control());
            Draggable(tree_, "Devices", options);
            Draggable(folders_->tree, "Folders", options);
        } else {
            form_.Client().Insert(host_.Control().Control());
        }
    }

    void Show() {
        form_.Show();
        host_.SetFocus();
    }

private:
    void BuildTree(const DemoOptions& options) {
        tree_.SetNodeDataSize(sizeof(NodeId));
        tree_.SetDefaultNodeHeight(18);
        auto& columns = tree_.Header().Columns();
        for (size_t i = 0; i < std::size(kColumns); ++i) {
            auto& column = columns.Add();
            column.SetText(kColumns[i]);
            column.SetWidth(kWidths[i]);
        }
        auto header = tree_.Header().Options();
        header.Include(TRTHeaderOption::hoVisible);
        tree_.Header().SetOptions(header);
        tree_.Header().SetHeight(20);

        auto& treeOptions = tree_.TreeOptions();
        // Rows select by their text (not the whole row), the band by the texts it covers.
        auto selection = treeOptions.SelectionOptions();
        selection.Include(TRTSelectionOption::toMultiSelect);
        selection.Exclude(TRTSelectionOption::toFullRowSelect);
        selection.Exclude(TRTSelectionOption::toSimpleDrawSelection);
        if (!options.rightClickSelect) selection.Exclude(TRTSelectionOption::toRightClickSelect);
        treeOptions.SetSelectionOptions(selection);
        // The devices keep their own order until a header click sorts them.
        auto autoOptions = treeOptions.AutoOptions();
        autoOptions.Exclude(TRTAutoOption::toAutoSort);
        if (options.autoSpan) autoOptions.Include(TRTAutoOption::toAutoSpanColumns);
        else autoOptions.Exclude(TRTAutoOption::toAutoSpanColumns);
        treeOptions.SetAutoOptions(autoOptions);
        auto misc = treeOptions.MiscOptions();
        // Double clicks on rows toggle only when asked for (the tree's default does).
        if (!options.toggleOnDblClick) misc.Exclude(TRTMiscOption::toToggleOnDblClick);
        if (options.checks) misc.Include(TRTMiscOption::toCheckSupport);
        treeOptions.SetMiscOptions(misc);
        if (options.checks) {
            autoOptions.Include(TRTAutoOption::toAutoTristateTracking);
            treeOptions.SetAutoOptions(autoOptions);
        }

        const bool checks = options.checks;
        tree_.OnInitNode = [this, checks](TBaseRamulTree*, PRamulNode parent, PRamulNode node,
                                          TRamulNodeInitStates& states) {
            const bool device = parent == nullptr || parent == tree_.RootNode();
            NodeId id{device ? node->Index : Id(parent).device, device ? 0 : node->Index + 1};
            *static_cast<NodeId*>(tree_.NodeData(node)) = id;
            if (device) states.Include(TRamulNodeInitState::ivsHasChildren);
            if (checks) node->CheckType = device ? TCheckType::ctTriStateCheckBox : TCheckType::ctCheckBox;
        };
        tree_.OnChecked = [this](TBaseRamulTree*, PRamulNode node) {
            Say(std::string("checked ") + Name(node) + " " + CheckStateName(node->CheckState));
        };
        tree_.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = kPorts; };
        tree_.OnGetText = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRSTTextType type,
                                 std::string& text) {
            if (type == TRSTTextType::ttNormal) text = Text(Id(node), column);
        };
        tree_.OnCompareNodes = [this](TBaseRamulTree*, PRamulNode a, PRamulNode b, TColumnIndex column,
                                      int32_t& result) {
            const std::string x = Text(Id(a), column), y = Text(Id(b), column);
            result = x < y ? -1 : x > y ? 1 : 0;
        };
        tree_.OnHotChange = [this](TBaseRamulTree*, PRamulNode before, PRamulNode after) {
            Say("hot " + Name(before) + " -> " + Name(after));
        };
        tree_.OnGetPopupMenu = [](TBaseRamulTree*, TRamulNode* node, TColumnIndex, const TTreePoint&, bool& askParent,
                                  TPopupMenuHandle& menu) {
            askParent = false;
            if (node) menu = static_cast<TPopupMenuHandle>(1);
        };
        // A click on a column's header sorts by it; a second click turns the order round.
        tree_.OnHeaderClick = [this](TRTHeader* header, const TRTHeaderHitInfo& hit) {
            if (hit.Column < 0 || hit.Button != TMouseButton::mbLeft) return;
            const bool again = header->SortColumn() == hit.Column;
            const TSortDirection direction = again && header->SortDirection() == TSortDirection::sdAscending
                                                 ? TSortDirection::sdDescending
                                                 : TSortDirection::sdAscending;
            header->SetSortColumn(hit.Column);
            header->SetSortDirection(direction);
            tree_.SortAll(hit.Column, direction, true);
            Say("sorted " + std::to_string(hit.Column));
        };
        tree_.OnExpanded = [this](TBaseRamulTree*, PRamulNode node) { Say("expanded " + Name(node)); };
        tree_.OnCollapsed = [this](TBaseRamulTree*, PRamulNode node) { Say("collapsed " + Name(node)); };
        tree_.OnFocusChanged = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex) { Say("focus " + Name(node)); };
        tree_.SetIncrementalSearch(TRTIncrementalSearch::isVisibleOnly);
        tree_.SetIncrementalSearchTimeout(options.searchTimeout);
        tree_.OnStateChange = [](TBaseRamulTree*, TRamulTreeStates, TRamulTreeStates leave) {
            if (leave.Contains(TRamulTreeState::tsIncrementalSearching)) Say("search end");
        };
        tree_.SetRootNodeCount(options.devices);

        // Hints: the tree's own before "|", a node's hint naming it; what each request
        // showed, and where, is reported.
        tree_.SetHintMode(options.hintMode);
        tree_.SetHint("Devices on the network|The devices the last scan found");
        tree_.OnGetHint = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRTTooltipLineBreakStyle&,
                                 std::string& text) {
            text = tree_.HintMode() == TRTHintMode::hmTooltip ? Text(Id(node), column) : "About " + Name(node);
        };
        host_.SetHintPause(options.hintPause);
        host_.OnHintAnswered = [this](const THintRequest& request, bool shown, const TTreeRect& box) {
            if (!shown) {
                const TTreePoint at = host_.ClientToScreen(request.CursorPos);
                return Say("hint none at " + std::to_string(at.X) + "," + std::to_string(at.Y));
            }
            Say("hint \"" + request.HintStr + "\" at " + std::to_string(box.Left) + "," + std::to_string(box.Top) +
                " size " + std::to_string(box.Right - box.Left) + "x" + std::to_string(box.Bottom - box.Top));
        };
    }

    void BuildMenu() {
        menu_.Add("Open").OnClick = [this](widgets::TMenuItem&) { Say("menu open " + Name(tree_.FocusedNode())); };
        menu_.Add("Rename").OnClick = [](widgets::TMenuItem&) { Say("menu rename"); };
        host_.OnPopupMenu = [this](TPopupMenuHandle, TTreePoint p) {
            Say("popup " + Name(tree_.FocusedNode()) + " selected=" + std::to_string(tree_.SelectedCount()));
            menu_.Popup(p.X, p.Y);
        };
    }

    // A tree of five folders of three items each, which takes drops.
    struct Folders {
        TDrawnTreeHost host;
        TRamulStringTree tree{host};
        TStringTreeTable table{tree};
        explicit Folders(const DemoOptions&) {
            tree.SetDefaultNodeHeight(18);
            tree.OnInitNode = [](TBaseRamulTree* t, PRamulNode parent, PRamulNode, TRamulNodeInitStates& states) {
                if (parent == nullptr || parent == t->RootNode()) states.Include(TRamulNodeInitState::ivsHasChildren);
            };
            tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 3; };
            tree.OnGetText = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex, TRSTTextType, std::string& text) {
                text = FolderName(node);
            };
            tree.OnExpanded = [this](TBaseRamulTree*, PRamulNode node) { Say("expanded " + FolderName(node)); };
            tree.SetRootNodeCount(5);
            host.Control().SetSize(260, 300);
            host.Control().SetAccessibleName("Folders");
            host.SetTable(&table);
            host.Attach(&tree);
        }
        std::string FolderName(PRamulNode node) {
            if (!node) return "nil";
            if (node->Parent == tree.RootNode()) return "Folder " + std::to_string(node->Index);
            return "Item " + std::to_string(node->Parent->Index) + "." + std::to_string(node->Index);
        }
    };

    std::string NameIn(TBaseRamulTree* tree, PRamulNode node) {
        if (folders_ && tree == &folders_->tree) return folders_->FolderName(node);
        return Name(node);
    }

    // Rows of the tree drag; it takes drops, reporting where a drag is over it when that
    // changes, the drop, and the end of the press that started a drag.
    void Draggable(TRamulStringTree& tree, const std::string& name, const DemoOptions& options) {
        static const char* const modes[] = {"dmNowhere", "dmAbove", "dmOnNode", "dmBelow"};
        tree.SetDragMode(TRTDragMode::dmAutomatic);
        tree.SetAutoExpandDelay(options.expandDelay);
        auto& treeOptions = tree.TreeOptions();
        auto paint = treeOptions.PaintOptions();
        paint.Include(TRTPaintOption::toShowDropmark);
        treeOptions.SetPaintOptions(paint);
        auto autoOptions = treeOptions.AutoOptions();
        autoOptions.Include(TRTAutoOption::toAutoDropExpand);
        treeOptions.SetAutoOptions(autoOptions);
        auto selection = treeOptions.SelectionOptions();
        selection.Exclude(TRTSelectionOption::toFullRowSelect);
        selection.Exclude(TRTSelectionOption::toSimpleDrawSelection);
        treeOptions.SetSelectionOptions(selection);
        tree.OnDragOver = [this, name](TBaseRamulTree* sender, TBaseRamulTree*, TShiftState, TDragState,
                                       const TTreePoint&, TDropMode mode, bool& accept) {
            accept = true;
            ++dragOvers_;
            const std::string over = name + " " + NameIn(sender, sender->DropTargetNode()) + " " +
                                     modes[static_cast<int>(mode)];
            if (over != lastOver_) Say("over " + (lastOver_ = over));
        };
        tree.OnDragDrop = [this, name](TBaseRamulTree* sender, TBaseRamulTree* source, TShiftState, const TTreePoint&,
                                       TDropMode mode) {
            Say("drop " + name + " " + NameIn(sender, sender->DropTargetNode()) + " " + modes[static_cast<int>(mode)] +
                " from " + (source == &tree_ ? "Devices" : "Folders") + " dragovers " + std::to_string(dragOvers_));
            dragOvers_ = 0;
            lastOver_.clear();
        };
        auto before = tree.OnStateChange;
        tree.OnStateChange = [before, name](TBaseRamulTree* sender, TRamulTreeStates enter, TRamulTreeStates leave) {
            if (before) before(sender, enter, leave);
            if (leave.Contains(TRamulTreeState::tsLeftButtonDown)) Say("button up " + name);
        };
    }

    NodeId Id(PRamulNode node) { return *static_cast<const NodeId*>(tree_.NodeData(node)); }

    std::string Name(PRamulNode node) { return node ? Text(Id(node), 0) : std::string("nil"); }

    static std::string Text(const NodeId& id, TColumnIndex column) {
        const uint32_t d = id.device;
        switch (column) {
            case -1:
            case 0:
                return id.port == 0 ? std::string(kNames[d % std::size(kNames)]) + " " + std::to_string(d)
                                    : "Port " + std::to_string(d) + "." + std::to_string(id.port);
            case 1: return "10." + std::to_string(d / 256 % 256) + "." + std::to_string(d % 256) + "." + std::to_string(id.port + 1);
            case 2: return kVendors[d % std::size(kVendors)];
            case 3: return kTypes[d % std::size(kTypes)];
            case 4: return std::to_string(id.port);
            // One sighting longer than its column, with an empty note beside it.
            case 5: return d == 3 && id.port == 0 ? "seen 3 min ago" : std::to_string(d % 60) + " min";
            // One note longer than its column, for its tooltip.
            default: return d == 1 ? "watched since the first scan of the day" : d % 7 == 0 ? "watched" : "";
        }
    }

    widgets::TForm form_;
    TDrawnTreeHost host_;
    TRamulStringTree tree_{host_};
    TStringTreeTable table_{tree_};
    widgets::TPopupMenu menu_{&form_};
    std::unique_ptr<Folders> folders_;
    int dragOvers_ = 0;
    std::string lastOver_;
    // The host goes with the form's controls; the tree tells the host first.
    struct TAttach {
        TAttach(TDrawnTreeHost& host, TRamulStringTree& tree) { host.Attach(&tree); }
    } attach_{host_, tree_};
};

}  // namespace

int main(int argc, char** argv) {
    const DemoOptions options = ParseOptions(argc, argv);
    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    {
        DemoForm form(options);
        form.Show();
        Say("ready");
        widgets::Application().Run();
    }
    widgets::Application().Shutdown();
    Say("closed");
    return 0;
}
