/*
 * Expands a format string by walking it once from left to right. Run copies literal text and "%%"
 * itself and hands every other "%" to Specifier, which reads the optional parts, takes an
 * argument, appends its text and pads it. pos_ is the cursor that Specifier and its helpers
 * advance, and next_ the argument cursor they share, so "*" parts must be read in the order
 * written. A misfit ends the whole call with an EConvertError; no partial text is returned.
 */
#include "platform/rtl/Rtl.Format.h"

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::rtl::format {
namespace {

constexpr int kMaxField = 1 << 20;  // largest width, precision or index

class Formatter {
public:
    Formatter(std::string_view fmt, const FormatArg* args, size_t count) : fmt_(fmt), args_(args), count_(count) {}

    std::string Run() {
        std::string out;
        out.reserve(fmt_.size() + count_ * 16);
        size_t pos = 0;
        while (pos < fmt_.size()) {
            const size_t percent = fmt_.find('%', pos);
            if (percent == std::string_view::npos) {
                out.append(fmt_.substr(pos));
                break;
            }
            out.append(fmt_.substr(pos, percent - pos));
            pos_ = percent + 1;
            if (pos_ < fmt_.size() && fmt_[pos_] == '%') {
                out += '%';
                pos = pos_ + 1;
                continue;
            }
            Specifier(out);
            pos = pos_;
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + std::string(fmt_) + "' invalid or incompatible with argument");
    }
    [[noreturn]] void NoArgument() const {
        throw EConvertError("No argument for format '" + std::string(fmt_) + "'");
    }

    bool AtDigit() const { return pos_ < fmt_.size() && fmt_[pos_] >= '0' && fmt_[pos_] <= '9'; }
    bool At(char c) const { return pos_ < fmt_.size() && fmt_[pos_] == c; }

    const FormatArg& NextArg() {
        if (next_ >= count_) NoArgument();
        return args_[next_++];
    }

    // A decimal number or "*"; -1 when neither stands here.
    int Number() {
        if (At('*')) {
            ++pos_;
            const FormatArg& a = NextArg();
            if (a.kind != ArgKind::Integer) Invalid();
            if (a.isSigned && static_cast<int64_t>(a.integer) < 0) Invalid();
            if (a.integer > static_cast<uint64_t>(kMaxField)) Invalid();
            return static_cast<int>(a.integer);
        }
        if (!AtDigit()) return -1;
        int value = 0;
        while (AtDigit()) {
            value = value * 10 + (fmt_[pos_++] - '0');
            // Checked after each digit, so value is at most 1048576 before the next
            // multiplication, and 1048576 * 10 + 9 fits an int.
            if (value > kMaxField) Invalid();
        }
        return value;
    }

    void Specifier(std::string& out) {
        // The first number is a width unless ":" follows, which makes it the argument index. In
        // "%1:-8s" it is index 1, and "-" and width 8 are read afterwards; in "%8d" it is already
        // the width, so the second read is skipped.
        int width = Number();
        bool left = false;
        if (width >= 0 && At(':')) {
            ++pos_;
            if (static_cast<size_t>(width) >= count_) NoArgument();
            next_ = static_cast<size_t>(width);
            width = -1;
        }
        if (width < 0) {
            if (At('-')) {
                left = true;
                ++pos_;
            }
            width = Number();
        }
        int precision = -1;
        if (At('.')) {
            ++pos_;
            precision = Number();
            // A point with no number after it is refused, not taken as zero.
            if (precision < 0) Invalid();
        }
        if (pos_ >= fmt_.size()) Invalid();
        const char type = static_cast<char>(fmt_[pos_++] | 0x20);  // either case
        // Taken before the type is checked, so a specifier with no argument left reports that even
        // when its letter is unknown.
        const FormatArg& a = NextArg();

        const size_t start = out.size();
        size_t length = 0;  // in characters; the bytes appended for everything but text
        if (type == 's') {
            if (a.kind != ArgKind::Text) Invalid();
            length = AppendText(out, a.text, precision);
        } else {
            AppendNumber(out, type, a, precision);
            length = out.size() - start;
        }
        // Padding only widens; longer text is left whole. Right alignment inserts the spaces at
        // start, ahead of any sign.
        if (width > 0 && static_cast<size_t>(width) > length) {
            const size_t pad = static_cast<size_t>(width) - length;
            if (left)
                out.append(pad, ' ');
            else
                out.insert(start, pad, ' ');
        }
    }

    // Appends at most `maxChars` UTF-8 characters (all when negative); answers how many.
    static size_t AppendText(std::string& out, std::string_view text, int maxChars) {
        size_t chars = 0;
        size_t end = 0;
        for (; end < text.size(); ++end) {
            if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;  // continuation byte
            // With maxChars 1, "éa" (C3 A9 61) counts C3, skips A9 and stops at 61, so the cut
            // keeps both bytes of the first character.
            if (maxChars >= 0 && chars == static_cast<size_t>(maxChars)) break;
            ++chars;
        }
        out.append(text.substr(0, end));
        return chars;
    }

    void AppendNumber(std::string& out, char type, const FormatArg& a, int precision) {
        switch (type) {
        case 'd':
            if (a.kind != ArgKind::Integer) Invalid();
            // Subtracting from zero in unsigned arithmetic gives the magnitude even of the
            // smallest int64_t, whose negation does not fit int64_t. An argument of -5, held as
            // 2^64 - 5, gives 5.
            if (a.isSigned && static_cast<int64_t>(a.integer) < 0)
                numtext::AppendDecimal(out, 0 - a.integer, true, precision);
            else
                numtext::AppendDecimal(out, a.integer, false, precision);
            return;
        case 'u':
            if (a.kind != ArgKind::Integer) Invalid();
            numtext::AppendDecimal(out, InOwnWidth(a), false, precision);
            return;
        case 'x':
            if (a.kind != ArgKind::Integer) Invalid();
            numtext::AppendHex(out, InOwnWidth(a), precision);
            return;
        case 'p':
            if (a.kind != ArgKind::Pointer) Invalid();
            numtext::AppendHex(out, a.integer, 16);
            return;
        case 'f':
            return Real(a, [&](auto v) { numtext::AppendFixed(out, v, Or(precision, 2), numtext::FixedStyle::Plain); });
        case 'n':
            return Real(a, [&](auto v) { numtext::AppendFixed(out, v, Or(precision, 2), numtext::FixedStyle::Thousands); });
        case 'm':
            return Real(a, [&](auto v) { numtext::AppendFixed(out, v, Or(precision, 2), numtext::FixedStyle::Money); });
        case 'e':
            return Real(a, [&](auto v) { numtext::AppendScientific(out, v, Or(precision, 15)); });
        case 'g':
            // AppendGeneral takes a count below 1 as a request for the shortest text of a double,
            // so ".0" is raised to 1 and a missing precision becomes 15.
            return Real(a, [&](auto v) { numtext::AppendGeneral(out, v, precision < 1 ? (precision < 0 ? 15 : 1) : precision); });
        default:
            Invalid();
        }
    }

    static int Or(int precision, int fallback) { return precision < 0 ? fallback : precision; }

    // The integer's bits as an unsigned number of its own width (two's complement).
    static uint64_t InOwnWidth(const FormatArg& a) {
        // An int8_t of -1 is held as 64 one bits and masked with 0xFF to give 255. The 64-bit case
        // is kept apart because shifting by the full width is undefined.
        return a.bits >= 64 ? a.integer : a.integer & ((uint64_t{1} << a.bits) - 1);
    }

    // Calls append with a double or a long double, so its auto parameter picks the matching
    // numtext overload and a long double is not narrowed.
    template <class Append>
    void Real(const FormatArg& a, Append append) {
        if (a.kind == ArgKind::Float)
            append(a.real);
        else if (a.kind == ArgKind::LongFloat)
            append(a.longReal);
        else
            Invalid();
    }

    std::string_view fmt_;
    const FormatArg* args_;
    size_t count_;
    size_t pos_ = 0;
    // Argument the next "*" or specifier takes; an index prefix moves it, and NextArg leaves it
    // one past the argument taken.
    size_t next_ = 0;
};

}  // namespace

std::string FormatArgs(std::string_view fmt, const FormatArg* args, size_t count) {
    return Formatter(fmt, args, count).Run();
}

}  // namespace quenvail::rtl::format
