#include "tree/core/Ramulet.Core.Header.h"

#include "tree/core/Ramulet.Core.Metrics.h"

namespace quenvail::tree {

namespace {
constexpr int32_t kDesignHeaderHeight = 25;
constexpr int32_t kDesignHeaderMinHeight = 10;
}

TRTHeader::TRTHeader(int32_t pixelsPerInch)
    : pixelsPerInch_(pixelsPerInch),
      height_(ScaleDesignValue(kDesignHeaderHeight, pixelsPerInch)),
      defaultHeight_(height_),
      minHeight_(ScaleDesignValue(kDesignHeaderMinHeight, pixelsPerInch)) {}

void TRTHeader::SetOptions(TRTHeaderOptions value) {
    const TRTHeaderOptions before = options_;
    options_ = value;
    const bool wasGroup = before.Contains(TRTHeaderOption::hoGroupView);
    const bool isGroup = value.Contains(TRTHeaderOption::hoGroupView);
    if (isGroup && !wasGroup) height_ *= 2;
    if (wasGroup && !isGroup) height_ /= 2;
}

void TRTHeader::Assign(const TRTHeader& source) {
    if (&source == this) return;
    height_ = source.height_;
    defaultHeight_ = source.defaultHeight_;
    minHeight_ = source.minHeight_;
    maxHeight_ = source.maxHeight_;
    options_ = source.options_;
    mainColumn_ = source.mainColumn_;
    sortColumn_ = source.sortColumn_;
    sortDirection_ = source.sortDirection_;
}

void TRTHeader::ScaleByFactors(double /*xFactor*/, double yFactor) {
    const int32_t designHeight = ScaleDesignValue(kDesignHeaderHeight, pixelsPerInch_);
    const int32_t designMinHeight = ScaleDesignValue(kDesignHeaderMinHeight, pixelsPerInch_);
    if (defaultHeight_ != designHeight) defaultHeight_ = ScaleByFactor(defaultHeight_, yFactor);
    if (height_ != designHeight) height_ = ScaleByFactor(height_, yFactor);
    if (minHeight_ != designMinHeight) minHeight_ = ScaleByFactor(minHeight_, yFactor);
}

}  // namespace quenvail::tree
