/*
 * Cuts the version text out of a raw reply in two passes: the first finds the outermost bytes
 * above the blank, the second checks every byte between them and copies it. The caller's string is
 * filled only at the very end, so it is empty after a refusal.
 */
#include "app/update/General.OnlineUpdate.h"

#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::app {

namespace {

bool IsVersionChar(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
}

}  // namespace

TVersionReplyResult ParseVersionReply(std::span<const uint8_t> body, std::string& version) {
    version.clear();
    rtl::TByteReader reader(body);
    // Blanks and control characters around the text are not part of it.
    uint64_t first = body.size(), last = 0;
    // A first of body.size() means nothing visible yet. "\n1.2\r\n" gives first 1 and last 4,
    // three characters; a blank inside the text is refused later.
    while (reader.Remaining() > 0) {
        const uint64_t at = reader.Offset();
        if (reader.U8() > ' ') {
            if (first == body.size()) first = at;
            last = at + 1;
        }
    }
    if (first == body.size()) return {TVersionReplyKind::Empty, "the reply holds no version", 0};
    if (last - first > kMaxVersionLength)
        return {TVersionReplyKind::TooLong, "the reply is too long for a version", first + kMaxVersionLength};
    reader.Seek(first);
    std::string text;
    while (reader.Offset() < last) {
        const uint64_t at = reader.Offset();
        const uint8_t c = reader.U8();
        if (!IsVersionChar(c)) return {TVersionReplyKind::NotVersion, "the reply is not a version", at};
        text += static_cast<char>(c);
    }
    version = std::move(text);
    return {};
}

}  // namespace quenvail::app
