#pragma once
// The checks the SVG fuzz targets share: a failed condition stops the run where the fuzzer
// sees it.

#include <cstdlib>
#include <string>
#include <string_view>

#include "html/base/Glimmet.Utf8.h"
#include "html/svg/Glimmet.SvgState.h"
#include "tests/fuzz/FuzzTarget.h"

namespace quenvail::html::fuzz {

using quenvail::fuzzing::Require;

// Repair returns a valid text uncopied, so an answer pointing elsewhere means it was not valid.
inline void RequireValidUtf8(std::string_view text) {
    std::string storage;
    Require(RepairUtf8(text, storage).data() == text.data());
}

// What resolution promises whatever the sources say: clamped opacities, enumerations within
// their tables, and a dash list of even length with no negative entry.
inline void RequireSaneState(const TGlimmetSvgState& state) {
    for (const float value : {state.Opacity, state.FillOpacity, state.StrokeOpacity}) Require(value >= 0 && value <= 1);
    Require(static_cast<unsigned>(state.BlendMode) <= 15);
    Require(static_cast<unsigned>(state.DominantBaseline) <= 7);
    Require(static_cast<unsigned>(state.LineCap) <= 2 && static_cast<unsigned>(state.LineJoin) <= 2);
    Require(static_cast<unsigned>(state.TextAnchor) <= 2 && state.TextDecoration <= 7);
    Require(state.DashArray.size() % 2 == 0);
    for (const float length : state.DashArray) Require(length >= 0);
}

}  // namespace quenvail::html::fuzz
