#pragma once
// A video or audio element: shown as its picture only, the src attribute's, else the
// poster's.

#include <string>

#include "html/dom/Glimmet.ElImage.h"

namespace quenvail::html {

class TGlimmetElVideo : public TGlimmetElImage {
public:
    using TGlimmetElImage::TGlimmetElImage;

    void ApplyAttributes() override;
    std::string DumpText() const override;
};

}  // namespace quenvail::html
