/*
 * Finds a property's default row by a linear, case-sensitive scan; a miss gives null.
 */
#include "html/svg/Glimmet.SvgState.h"

namespace quenvail::html {

const TGlimmetSvgPropertyDefault* FindSvgPropertyDefault(std::string_view name) {
    for (const TGlimmetSvgPropertyDefault& row : SvgPropertyDefaults)
        if (row.Name == name) return &row;
    return nullptr;
}

}  // namespace quenvail::html
