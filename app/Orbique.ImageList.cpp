/*
 * Fills an image list in which an image's index is its device class, with one clear picture after
 * the last class. The range check and the loading loop take their bound from the same table of
 * category names, and NoClassImage has to equal that table's size for the clear picture to be
 * found.
 */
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

int32_t TOrbiqueImageList::ImageOfClass(int32_t classIndex) {
    // Both ends are checked: -1 and 9 give NoClassImage, while 8 stays 8.
    return classIndex >= 0 && classIndex < static_cast<int32_t>(core::CategoryNames.size()) ? classIndex
                                                                                            : NoClassImage;
}

void TOrbiqueImageList::LoadImages(bool dark) {
    TUpdateBracket bracket(*this);
    Clear();  // a second load replaces the pictures
    RegisterResolutions(core::CategoryIconSizes);
    for (int32_t index = 0; index < static_cast<int32_t>(core::CategoryNames.size()); ++index) {
        std::vector<widgets::TImagePixels> pictures;
        for (int32_t size : core::CategoryIconSizes)
            pictures.push_back(widgets::LoadPngResource(core::GetCategoryImageName(index, size, dark)));
        // The pictures of one class go in together as one image, so the index grows by one per
        // class and not per size.
        AddMultipleResolutions(pictures);
    }
    std::vector<widgets::TImagePixels> clear;
    for (int32_t size : core::CategoryIconSizes)
        clear.push_back({size, size, std::vector<uint32_t>(static_cast<size_t>(size) * static_cast<size_t>(size), 0)});
    // Must come after the loop, so that it lands at index 9.
    AddMultipleResolutions(clear);
}

}  // namespace quenvail::app
