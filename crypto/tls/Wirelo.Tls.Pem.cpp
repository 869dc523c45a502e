#include "crypto/tls/Wirelo.Tls.Pem.h"

#include "platform/rtl/Rtl.Base64.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

constexpr std::string_view kBeginPrefix = "-----BEGIN ";
constexpr std::string_view kEndPrefix = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr std::size_t kBodyLine = 64;

// A label is printable ASCII that neither starts nor ends with a blank or a hyphen
// (empty is allowed); anything else makes the line plain text.
bool IsLabel(std::string_view label) {
    for (const char c : label)
        if (c < 0x20 || c > 0x7E) return false;
    if (label.empty()) return true;
    const auto edge = [](char c) { return c == ' ' || c == '-'; };
    return !edge(label.front()) && !edge(label.back());
}

// The label of a "<prefix><label>-----" line, or nullopt when the line is not one.
std::optional<std::string_view> FrameLabel(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size() + kDashes.size()) return std::nullopt;
    if (!line.starts_with(prefix) || !line.ends_with(kDashes)) return std::nullopt;
    const std::string_view label = line.substr(prefix.size(), line.size() - prefix.size() - kDashes.size());
    if (!IsLabel(label)) return std::nullopt;
    return label;
}

// The lines of the text one after the other, each without its LF or CRLF.
class TLines {
public:
    explicit TLines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (at_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(at_, stop - at_);
        if (line.ends_with('\r')) line.remove_suffix(1);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

TWireloTlsPemContents ReadPemBlocks(std::string_view text) {
    TWireloTlsPemContents contents;
    bool open = false;       // inside a block
    std::string_view label;  // the label of the block being read
    std::string body;
    TLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (const auto begin = FrameLabel(line, kBeginPrefix)) {
            if (open) ++contents.skipped;  // the previous block never ended
            open = true;
            label = *begin;
            body.clear();
            continue;
        }
        if (const auto end = FrameLabel(line, kEndPrefix)) {
            if (!open || *end != label || body.empty()) {
                ++contents.skipped;
            } else if (auto der = rtl::Base64DecodeStrict(body)) {
                contents.blocks.push_back({std::string(label), std::move(*der)});
            } else {
                ++contents.skipped;
            }
            open = false;
            continue;
        }
        if (open) body.append(line);
    }
    if (open) ++contents.skipped;  // the text ends inside a block
    return contents;
}

std::string WritePemBlock(std::string_view label, const TBytes& der) {
    const std::string encoded = rtl::Base64Encode(der);
    std::string out;
    out.append(kBeginPrefix).append(label).append(kDashes).push_back('\n');
    for (std::size_t at = 0; at < encoded.size(); at += kBodyLine)
        out.append(encoded, at, kBodyLine).push_back('\n');
    out.append(kEndPrefix).append(label).append(kDashes).push_back('\n');
    return out;
}

}  // namespace quenvail::crypto::tls
