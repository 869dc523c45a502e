#pragma once
// The keyword values of the computed style's one-byte keyword fields, by name. A keyword
// field holds the index of its keyword in the property's list (Glimmet.Style.Dispatch.cpp),
// so each name here is that index; the lists' order is a contract these follow (the keyword
// tests check every name against its list). display, position, overflow, float and clear
// have enums of their own (TGlimmetDisplay, TGlimmetPositionKind, TGlimmetOverflow,
// TGlimmetElementFloat, TGlimmetElementClear).

#include <cstdint>

namespace quenvail::html {

inline constexpr uint8_t kVisibilityVisible = 0, kVisibilityHidden = 1, kVisibilityCollapse = 2;

inline constexpr uint8_t kUserSelectAuto = 0, kUserSelectText = 1, kUserSelectNone = 2, kUserSelectAll = 3;

inline constexpr uint8_t kBoxSizingContentBox = 0, kBoxSizingBorderBox = 1;

inline constexpr uint8_t kTextAlignLeft = 0, kTextAlignRight = 1, kTextAlignCenter = 2, kTextAlignJustify = 3,
                         kTextAlignWebkitCenter = 4, kTextAlignWebkitLeft = 5, kTextAlignWebkitRight = 6;

inline constexpr uint8_t kVerticalAlignBaseline = 0, kVerticalAlignSub = 1, kVerticalAlignSuper = 2,
                         kVerticalAlignTop = 3, kVerticalAlignTextTop = 4, kVerticalAlignMiddle = 5,
                         kVerticalAlignBottom = 6, kVerticalAlignTextBottom = 7;

inline constexpr uint8_t kTextTransformNone = 0, kTextTransformCapitalize = 1, kTextTransformUppercase = 2,
                         kTextTransformLowercase = 3;

inline constexpr uint8_t kWhiteSpaceNormal = 0, kWhiteSpaceNowrap = 1, kWhiteSpacePre = 2, kWhiteSpacePreLine = 3,
                         kWhiteSpacePreWrap = 4;

inline constexpr uint8_t kFontStyleNormal = 0, kFontStyleItalic = 1;
inline constexpr uint8_t kFontVariantNormal = 0, kFontVariantSmallCaps = 1;

// list-style-type: none, then the bullet shapes up to square; from armenian on, the styles
// are counters (numbered or lettered).
inline constexpr uint8_t kListStyleTypeNone = 0, kListStyleTypeCircle = 1, kListStyleTypeDisc = 2,
                         kListStyleTypeSquare = 3, kListStyleTypeArmenian = 4;
inline constexpr uint8_t kListStyleTypeLastBullet = kListStyleTypeSquare;
inline constexpr uint8_t kListStyleTypeFirstCounter = kListStyleTypeArmenian;
inline constexpr uint8_t kListStylePositionInside = 0, kListStylePositionOutside = 1;

// The border styles, which outline-style shares.
inline constexpr uint8_t kBorderStyleNone = 0, kBorderStyleHidden = 1, kBorderStyleDotted = 2, kBorderStyleDashed = 3,
                         kBorderStyleSolid = 4, kBorderStyleDouble = 5, kBorderStyleGroove = 6, kBorderStyleRidge = 7,
                         kBorderStyleInset = 8, kBorderStyleOutset = 9;

inline constexpr uint8_t kBorderCollapseCollapse = 0, kBorderCollapseSeparate = 1;
inline constexpr uint8_t kTableLayoutAuto = 0, kTableLayoutFixed = 1;
inline constexpr uint8_t kCaptionSideTop = 0, kCaptionSideBottom = 1;

inline constexpr uint8_t kFlexDirectionRow = 0, kFlexDirectionRowReverse = 1, kFlexDirectionColumn = 2,
                         kFlexDirectionColumnReverse = 3;
inline constexpr uint8_t kFlexWrapNowrap = 0, kFlexWrapWrap = 1, kFlexWrapWrapReverse = 2;

inline constexpr uint8_t kAlignContentStretch = 7;

// align-self and justify-self: auto takes the container's align-items or justify-items.
inline constexpr uint8_t kAlignSelfAuto = 0;

}  // namespace quenvail::html
