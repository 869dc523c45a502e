// Builds and lays out a document from fuzz bytes, then drives it with a fuzz-chosen sequence
// of pointer moves, presses, releases, double clicks, wheel steps, keys, characters, focus
// moves and selection calls, with restyles, fragments and removals between them.
//
// Input: the page's text up to the first NUL byte, then steps of four bytes each: the
// operation, two coordinates (times 4 pixels, in document coordinates) and an argument.
// Checks: after every step, each element the document keeps for input (hovered, pressed,
// focused, the selection's ends, the word origin and the selected set) is a registered
// element, so that no event can reach a freed one; the sanitizers watch every call.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/FieldContainer.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace DocumentInputFuzz {

constexpr size_t kMaxPage = 4096;
constexpr size_t kMaxSteps = 200;
constexpr size_t kMaxRebuilds = 8;  // restyles, fragments and removals, each a whole restyle
constexpr float kWidth = 400;

constexpr std::string_view kUserSheet =
    "p:hover { color: red; display: block } a:active { font-size: 20px } field:focus { display: block }"
    " div:focus-within { white-space: pre } .s { overflow: auto; height: 40px } span { user-select: none }"
    " b:hover::after { content: 'x' } i { visibility: hidden } field { display: inline-block; width: 20px }";

constexpr std::string_view kFragments[] = {"", "<b>new</b> text", "<field>f</field><p>a<br>b</p>",
                                           "<pre>x  y\nz</pre>", "<div class=s><p>1<p>2<p>3</div>"};

using quenvail::fuzzing::Require;

void CheckReferences(const TGlimmetDocument& document) {
    std::unordered_set<const TGlimmetElement*> registered;
    document.ForEachElement([&](const TGlimmetElement* element) { registered.insert(element); });
    for (const TGlimmetElement* kept :
         {document.HoveredElement, document.PressedElement, document.FocusedElement, document.SelectionAnchor,
          document.SelectionFocus, document.WordOrigin})
        Require(!kept || registered.contains(kept));
    for (const TGlimmetElement* selected : document.SelectedSet) Require(registered.contains(selected));
}

std::vector<TGlimmetElement*> Elements(const TGlimmetDocument& document) {
    std::vector<TGlimmetElement*> elements;
    document.ForEachElement([&](TGlimmetElement* element) { elements.push_back(element); });
    return elements;
}

// One step; answers whether it rebuilt the document's styles.
bool Step(TGlimmetDocument& document, uint8_t operation, float x, float y, uint8_t argument) {
    std::vector<TGlimmetPosition> redraw;
    switch (operation % 18) {
        case 0: document.OnMouseOver(redraw, x, y, x, y); break;
        case 1: document.OnLButtonDown(redraw, (argument & 1) != 0, x, y, x, y); break;
        case 2: document.OnLButtonUp(redraw, x, y, x, y); break;
        case 3: document.OnMouseLeave(redraw); break;
        case 4: document.OnMouseWheel(static_cast<int8_t>(argument) * 30, x, y); break;
        case 5: document.OnKeyDown(argument, static_cast<uint32_t>(x)); break;
        case 6: document.OnKeyPress(argument < 0x80 ? std::string(1, static_cast<char>(argument)) : "\xC3\xA9"); break;
        case 7: (argument & 1) ? document.FocusNext(argument & 2) : document.FocusPrevious(argument & 2); break;
        case 8: document.StartSelection(x, y, x, y); break;
        case 9: document.ExtendSelection(x, y, x, y); break;
        case 10: document.SelectWordAt(x, y); break;
        case 11: document.ExtendWordSelection(x, y, x, y); break;
        case 12:
            if (argument % 3 == 0) document.SelectAll();
            if (argument % 3 == 1) document.ClearSelection();
            if (argument % 3 == 2) document.EndSelection();
            (void)document.GetSelectedText();
            break;
        case 13: {
            const std::vector<TGlimmetElement*> elements = Elements(document);
            if (!elements.empty()) document.SetFocus(argument == 0 ? nullptr : elements[argument % elements.size()]);
            document.OnDblClickFocused();
            document.OnMouseMoveFocused(x, y);
            float cx = 0, cy = 0, ch = 0;
            (void)document.GetCaretRect(cx, cy, ch);
            break;
        }
        case 14: {
            const std::vector<TGlimmetElement*> elements = Elements(document);
            int32_t start = 0, end = 0;
            for (const TGlimmetElement* element : elements) {
                (void)document.GetSelectionRange(element, start, end);
                (void)document.TextOffsetAt(element, x);
                (void)TGlimmetDocument::NearestBlockAncestor(element);
            }
            break;
        }
        case 15:
            document.Restyle();
            document.Render(kWidth);
            return true;
        case 16: {
            // A host reaches elements by id or through their handlers, never an anonymous box
            // or a generated element, which the restyle frees whatever they hold.
            const std::vector<TGlimmetElement*> elements = Elements(document);
            if (elements.empty()) return false;
            TGlimmetElement* element = elements[argument % elements.size()];
            if (TGlimmetDocument::IsAnonymousOrPseudo(element)) return false;
            document.SetInnerHtml(element, kFragments[static_cast<size_t>(x) % std::size(kFragments)]);
            document.Render(kWidth);
            return true;
        }
        default: {
            // A removal as a host makes it: out of its parent, freed, then a restyle.
            const std::vector<TGlimmetElement*> elements = Elements(document);
            if (elements.empty()) return false;
            TGlimmetElement* element = elements[argument % elements.size()];
            if (element == document.Root() || !element->Parent() || TGlimmetDocument::IsAnonymousOrPseudo(element))
                return false;
            element->Parent()->RemoveChild(element);
            document.RemoveElement(element);
            CheckReferences(document);
            document.OnMouseOver(redraw, x, y, x, y);  // between the removal and the restyle
            document.Restyle();
            document.Render(kWidth);
            return true;
        }
    }
    return false;
}

}  // namespace DocumentInputFuzz

QUENVAIL_FUZZ_TARGET(DocumentInputFuzz) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string_view page = input.substr(0, cut);
    if (page.size() > kMaxPage || cut == std::string_view::npos) return 0;
    const std::string_view steps = input.substr(cut + 1);

    RegisterGeneratedContent();
    RegisterLayoutClasses();
    testing::FieldContainer container;
    container.Quiet = true;
    auto document = TGlimmetDocument::CreateFromString(page, &container, "", kUserSheet);
    document->Render(kWidth);
    size_t rebuilds = 0;
    for (size_t at = 0; at + 4 <= steps.size() && at / 4 < kMaxSteps; at += 4) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(steps[at + i]); };
        const uint8_t operation = byte(0);
        if (operation % 18 >= 15 && rebuilds >= kMaxRebuilds) continue;
        if (Step(*document, operation, static_cast<float>(byte(1)) * 4, static_cast<float>(byte(2)) * 4, byte(3)))
            ++rebuilds;
        CheckReferences(*document);
        container.Log.clear();
    }
    return 0;
}
