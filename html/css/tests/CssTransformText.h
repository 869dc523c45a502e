#pragma once
// Transform operations as text for the transform tests: "t X Y", "s A B", "r A", "k A B",
// "m A B C D E F", joined by "; ", with the caller's number and length writers.

#include <string>

#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html::transformtest {

inline std::string OpsText(const TGlimmetTransformOps& ops, std::string (*num)(float),
                           std::string (*length)(const TGlimmetCssLength&)) {
    std::string text;
    for (const TGlimmetTransformOp& op : ops) {
        if (!text.empty()) text += "; ";
        switch (op.kind) {
            case TGlimmetTransformKind::translate: text += "t " + length(op.translateX) + " " + length(op.translateY); break;
            case TGlimmetTransformKind::scale: text += "s " + num(op.a) + " " + num(op.b); break;
            case TGlimmetTransformKind::rotate: text += "r " + num(op.a); break;
            case TGlimmetTransformKind::skew: text += "k " + num(op.a) + " " + num(op.b); break;
            case TGlimmetTransformKind::matrix:
                text += "m " + num(op.a) + " " + num(op.b) + " " + num(op.c) + " " + num(op.d) + " " + num(op.e) +
                        " " + num(op.f);
                break;
        }
    }
    return text;
}

}  // namespace quenvail::html::transformtest
