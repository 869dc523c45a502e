#pragma once
// Which scroll bars the tree window has, whether they stay shown with nothing to scroll, and
// how far one line step moves. A change of the bars or of "always visible" has the owner
// apply its bars again.

#include <cstdint>

#include "tree/core/Ramulet.Core.Persistent.h"
#include "tree/core/Ramulet.Core.Scrolling.h"

namespace quenvail::tree {

class TBaseRamulTree;

// Stored and copied only; it changes neither behaviour nor look.
enum class TRTScrollBarStyle : uint8_t { sbmRegular, sbm3D };

// Pixels of one line step, 1 to 10000.
using TRTScrollIncrement = uint16_t;

class TScrollBarOptions : public TRTPersistent {
public:
    // owner may be null (a free-standing set).
    explicit TScrollBarOptions(TBaseRamulTree* owner) : owner_(owner) {}
    TScrollBarOptions(const TScrollBarOptions&) = delete;
    TScrollBarOptions& operator=(const TScrollBarOptions&) = delete;

    const char* ClassName() const override { return "TScrollBarOptions"; }
    TBaseRamulTree* GetOwner() const { return owner_; }

    bool AlwaysVisible() const { return alwaysVisible_; }
    void SetAlwaysVisible(bool value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    TRTScrollBarStyle ScrollBarStyle() const { return scrollBarStyle_; }
    void SetScrollBarStyle(TRTScrollBarStyle value) { scrollBarStyle_ = value; }
    // Written directly.
    TRTScrollIncrement HorizontalIncrement = 20;
    TRTScrollIncrement VerticalIncrement = 20;

    bool HasHorizontal() const { return scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth; }
    bool HasVertical() const { return scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth; }

    // From other scroll-bar options, in the order: always visible, horizontal increment,
    // bars, style, vertical increment.
    void Assign(const TRTPersistent& source) override;

private:
    void BarsChanged();

    TBaseRamulTree* owner_;
    bool alwaysVisible_ = false;
    TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
    TRTScrollBarStyle scrollBarStyle_ = TRTScrollBarStyle::sbmRegular;
};

}  // namespace quenvail::tree
