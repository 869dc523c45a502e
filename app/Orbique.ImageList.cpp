#include "app/Orbique.ImageList.h"

#include "core/identify/Orbique.Images.h"

#include <vector>

namespace quenvail::app {

namespace {

// Closes an update bracket also when loading fails half-way.
class TUpdateBracket {
public:
    explicit TUpdateBracket(widgets::TCustomImageList& list) : list_(list) { list_.BeginUpdate(); }
    ~TUpdateBracket() { list_.EndUpdate(); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    widgets::TCustomImageList& list_;
};

}  // namespace

TOrbiqueImageList::TOrbiqueImageList() : widgets::TImageList(16, 16) {}

void TOrbiqueImageList::LoadImages() {
    TUpdateBracket bracket(*this);
    RegisterResolutions(core::CategoryIconSizes);
    for (int32_t index = 0; index < static_cast<int32_t>(core::CategoryNames.size()); ++index) {
        std::vector<widgets::TImagePixels> pictures;
        for (int32_t size : core::CategoryIconSizes)
            pictures.push_back(widgets::LoadPngResource(core::GetCategoryImageName(index, size)));
        AddMultipleResolutions(pictures);
    }
}

}  // namespace quenvail::app
