// Path data: the tokenizer that turns a d attribute into commands, skipping what it cannot
// read instead of giving up, and the replay of the commands as absolute drawing calls.
#include <algorithm>
#include <cstddef>

#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// Form feed is not a separator in path data.
bool IsPathSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }

bool IsPathCommand(char c) {
    switch (c) {
        case 'A': case 'C': case 'H': case 'L': case 'M': case 'Q': case 'S': case 'T': case 'V': case 'Z':
        case 'a': case 'c': case 'h': case 'l': case 'm': case 'q': case 's': case 't': case 'v': case 'z':
            return true;
        default:
            return false;
    }
}

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr size_t kMaxNumberText = 255;

// Reads one number at `pos` (which holds no separator and no command letter); false when no
// byte of a number is there. Only the first 255 characters of a long run make the number.
bool ReadPathNumber(std::string_view text, size_t& pos, float& value) {
    const size_t length = SvgNumberLength(text, pos);
    if (length == 0) return false;
    value = ParseSvgNumber(text.substr(pos, std::min(length, kMaxNumberText)));
    pos += length;
    return true;
}

// The arguments of one command, up to a command letter, the end, or a byte no number starts
// with, into `args` (emptied first).
void ReadPathArguments(std::string_view text, size_t& pos, char letter, TGlimmetSingleArray& args) {
    const bool arc = letter == 'A' || letter == 'a';
    args.clear();
    while (true) {
        while (pos < text.size() && IsPathSeparator(text[pos])) ++pos;
        if (pos >= text.size() || IsPathCommand(text[pos])) return;
        // The large-arc and sweep flags are one digit each, so they may touch what follows.
        const size_t position = args.size() % 7;
        if (arc && (position == 3 || position == 4) && (text[pos] == '0' || text[pos] == '1')) {
            args.push_back(text[pos] == '1' ? 1.0f : 0.0f);
            ++pos;
            continue;
        }
        float value = 0;
        if (!ReadPathNumber(text, pos, value)) return;
        args.push_back(value);
    }
}

// The replay state of one EmitPath call.
struct PathCursor {
    float X = 0, Y = 0;            // current point
    float StartX = 0, StartY = 0;  // start of the current subpath
    float CubicX = 0, CubicY = 0;  // second control point of the last cubic segment
    float QuadX = 0, QuadY = 0;    // control point of the last quadratic segment
    char Previous = 0;             // letter of the previous command

    // A coordinate of the group: relative ones are taken from the point the group starts at.
    [[nodiscard]] float AbsX(bool relative, float value) const { return relative ? float(double(X) + value) : value; }
    [[nodiscard]] float AbsY(bool relative, float value) const { return relative ? float(double(Y) + value) : value; }
};

float Reflect(float about, float point) { return float(2.0 * double(about) - double(point)); }
float TwoThirdsToward(float from, float to) {
    constexpr double kTwoThirds = 0.6666666666666666;
    return float(double(from) + kTwoThirds * (double(to) - double(from)));
}

}  // namespace

TGlimmetSvgPathCmdList TGlimmetSvgRendererBase::ParsePathData(std::string_view text) {
    TGlimmetSvgPathCmdList commands;
    // Read into one growing list, then each command's arguments copied at their exact size.
    TGlimmetSingleArray args;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && IsPathSeparator(text[pos])) ++pos;
        if (pos >= text.size()) break;
        if (!IsPathCommand(text[pos])) {
            ++pos;  // stray bytes, and numbers no command takes, go one byte at a time
            continue;
        }
        TGlimmetSvgPathCmd& command = commands.emplace_back();
        command.Cmd = text[pos++];
        ReadPathArguments(text, pos, command.Cmd, args);
        command.Args.assign(args.begin(), args.end());
    }
    return commands;
}

void TGlimmetSvgRendererBase::EmitPath(const TGlimmetSvgPathCmdList& commands) {
    PathCursor p;
    for (const TGlimmetSvgPathCmd& command : commands) {
        const char letter = UpperCase(command.Cmd);
        const bool rel = command.Cmd != letter;
        const TGlimmetSingleArray& a = command.Args;
        const size_t count = a.size();
        switch (letter) {
            case 'M':
                for (size_t i = 0; i + 2 <= count; i += 2) {
                    const float x = p.AbsX(rel, a[i]), y = p.AbsY(rel, a[i + 1]);
                    if (i == 0) {
                        MoveTo(x, y);
                        p.StartX = x;
                        p.StartY = y;
                    } else {
                        LineTo(x, y);
                    }
                    p.X = x;
                    p.Y = y;
                }
                break;
            case 'L':
                for (size_t i = 0; i + 2 <= count; i += 2) {
                    const float x = p.AbsX(rel, a[i]), y = p.AbsY(rel, a[i + 1]);
                    LineTo(x, y);
                    p.X = x;
                    p.Y = y;
                }
                break;
            case 'H':
                for (size_t i = 0; i < count; ++i) {
                    p.X = p.AbsX(rel, a[i]);
                    LineTo(p.X, p.Y);
                }
                break;
            case 'V':
                for (size_t i = 0; i < count; ++i) {
                    p.Y = p.AbsY(rel, a[i]);
                    LineTo(p.X, p.Y);
                }
                break;
            case 'C':
                for (size_t i = 0; i + 6 <= count; i += 6) {
                    const float x1 = p.AbsX(rel, a[i]), y1 = p.AbsY(rel, a[i + 1]);
                    const float x2 = p.AbsX(rel, a[i + 2]), y2 = p.AbsY(rel, a[i + 3]);
                    const float x = p.AbsX(rel, a[i + 4]), y = p.AbsY(rel, a[i + 5]);
                    CurveTo(x1, y1, x2, y2, x, y);
                    p.CubicX = x2;
                    p.CubicY = y2;
                    p.X = x;
                    p.Y = y;
                }
                break;
            case 'S':
                for (size_t i = 0; i + 4 <= count; i += 4) {
                    const bool afterCubic = UpperCase(p.Previous) == 'C' || UpperCase(p.Previous) == 'S';
                    const float x1 = afterCubic ? Reflect(p.X, p.CubicX) : p.X;
                    const float y1 = afterCubic ? Reflect(p.Y, p.CubicY) : p.Y;
                    const float x2 = p.AbsX(rel, a[i]), y2 = p.AbsY(rel, a[i + 1]);
                    const float x = p.AbsX(rel, a[i + 2]), y = p.AbsY(rel, a[i + 3]);
                    CurveTo(x1, y1, x2, y2, x, y);
                    p.CubicX = x2;
                    p.CubicY = y2;
                    p.Previous = command.Cmd;
                    p.X = x;
                    p.Y = y;
                }
                continue;  // the previous letter is set per group
            case 'Q':
            case 'T': {
                const size_t group = letter == 'Q' ? 4 : 2;
                for (size_t i = 0; i + group <= count; i += group) {
                    float qx = 0, qy = 0;
                    if (letter == 'Q') {
                        qx = p.AbsX(rel, a[i]);
                        qy = p.AbsY(rel, a[i + 1]);
                    } else {
                        const bool afterQuadratic = UpperCase(p.Previous) == 'Q' || UpperCase(p.Previous) == 'T';
                        qx = afterQuadratic ? Reflect(p.X, p.QuadX) : p.X;
                        qy = afterQuadratic ? Reflect(p.Y, p.QuadY) : p.Y;
                    }
                    const float x = p.AbsX(rel, a[i + group - 2]), y = p.AbsY(rel, a[i + group - 1]);
                    CurveTo(TwoThirdsToward(p.X, qx), TwoThirdsToward(p.Y, qy), TwoThirdsToward(x, qx),
                            TwoThirdsToward(y, qy), x, y);
                    p.QuadX = qx;
                    p.QuadY = qy;
                    if (letter == 'T') p.Previous = command.Cmd;
                    p.X = x;
                    p.Y = y;
                }
                if (letter == 'T') continue;
                break;
            }
            case 'A':
                for (size_t i = 0; i + 7 <= count; i += 7) {
                    const float x = p.AbsX(rel, a[i + 5]), y = p.AbsY(rel, a[i + 6]);
                    ArcTo(a[i + 3] != 0, a[i + 4] != 0, p.X, p.Y, a[i], a[i + 1], a[i + 2], x, y);
                    p.X = x;  // the end point as written, whatever the arc emitted
                    p.Y = y;
                }
                break;
            case 'Z':
                ClosePath();
                p.X = p.StartX;
                p.Y = p.StartY;
                break;
            default:
                break;
        }
        p.Previous = command.Cmd;
    }
}

}  // namespace quenvail::html
