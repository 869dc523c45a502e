#pragma once
// CSS tokens and the tokenizer. One class carries both the flat tokens read from text and
// the component values (functions and blocks with their children) that the parser builds
// from them. Text is UTF-8 with 1-based byte positions. Tokenizing never fails: bad bytes
// and bad escapes become U+FFFD, unterminated strings, urls and comments end at the end of
// the input, a newline in a string gives a bad string and a broken url a bad url.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.RecordArena.h"

namespace quenvail::html {

// Token and component-value codes. Any other code is a delimiter or punctuation token whose
// code is its code point ("(" 40, ")" 41, "," 44, ":" 58, ";" 59, "{" 123, "!" 33, "&" 38 ...).
inline constexpr int32_t kCssEndOfInput = -1;
inline constexpr int32_t kCssWhitespace = 32;
inline constexpr int32_t kCssCdc = -8;  // "-->"
inline constexpr int32_t kCssCdo = -9;  // "<!--"
inline constexpr int32_t kCssDimension = -10;
inline constexpr int32_t kCssPercentage = -11;
inline constexpr int32_t kCssNumber = -12;
inline constexpr int32_t kCssBadUrl = -13;
inline constexpr int32_t kCssUrl = -14;
inline constexpr int32_t kCssBadString = -15;
inline constexpr int32_t kCssString = -16;
inline constexpr int32_t kCssHash = -17;
inline constexpr int32_t kCssAtKeyword = -18;
inline constexpr int32_t kCssFunctionToken = -19;
inline constexpr int32_t kCssIdent = -20;
// Component values: a function, and the blocks, whose code is -100 minus the code of their
// opening bracket.
inline constexpr int32_t kCssFunction = -100;
inline constexpr int32_t kCssParenBlock = -140;
inline constexpr int32_t kCssSquareBlock = -191;
inline constexpr int32_t kCssCurlyBlock = -223;

// The tokens a style sheet's values keep (var() references, custom properties, late math),
// with their lists and long texts, live in an arena the sheet owns, so that a big sheet lets
// them go at once instead of one by one; every other token, and every other list's storage
// of the small sizes lists mostly have, comes from the heap through small per-thread caches
// (Glimmet.CssTokenizer.Blocks.cpp), every other text from the heap. Lists and texts are
// pointer-aligned: their header is 8 bytes. A token carries no header: it marks itself.
struct TGlimmetKeptTokenRecords;
using TGlimmetKeptTokenArena = TGlimmetRecordArena<TGlimmetKeptTokenRecords, 512 * 1024, alignof(void*), true>;

// A token's text: a long one from the kept-token arena while KeepCssTokens moves the token
// there, so that it lies with its token; from the heap at any other time.
using TGlimmetCssTokenText =
    std::basic_string<char, std::char_traits<char>, TGlimmetRecordAllocator<char, TGlimmetKeptTokenArena>>;

// The storage of a token list: a kept-token record, as TGlimmetRecordAllocator makes it,
// except that outside a kept-token route room for one, two, four or eight items (growth from
// empty, a function's first room) is handed out again from small per-thread caches.
void* AllocateTokenListStorage(std::size_t size);
void FreeTokenListStorage(void* block, std::size_t size) noexcept;
template <class T>
struct TGlimmetTokenListAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = TGlimmetTokenListAllocator<U>;
    };
    TGlimmetTokenListAllocator() noexcept = default;
    template <class U>
    TGlimmetTokenListAllocator(const TGlimmetTokenListAllocator<U>&) noexcept {}
    static_assert(alignof(T) <= TGlimmetKeptTokenArena::kRecordAlignment);
    T* allocate(std::size_t count) { return static_cast<T*>(AllocateTokenListStorage(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { FreeTokenListStorage(block, count * sizeof(T)); }
    template <class U>
    bool operator==(const TGlimmetTokenListAllocator<U>&) const noexcept {
        return true;
    }
};

class TGlimmetCssToken;
using TGlimmetCssTokenList =
    std::vector<std::unique_ptr<TGlimmetCssToken>, TGlimmetTokenListAllocator<std::unique_ptr<TGlimmetCssToken>>>;
// The room a reader gives a function's or block's items at once: most hold a few (rgb()
// five, var() three), which would otherwise grow their list three or four times.
inline constexpr std::size_t kCssChildrenReserved = 8;

// While a sheet parses: where KeepCssTokens moves the tokens its values keep.
class TGlimmetKeptTokenScope {
public:
    explicit TGlimmetKeptTokenScope(TGlimmetKeptTokenArena& arena);
    ~TGlimmetKeptTokenScope();
    TGlimmetKeptTokenScope(const TGlimmetKeptTokenScope&) = delete;
    TGlimmetKeptTokenScope& operator=(const TGlimmetKeptTokenScope&) = delete;

private:
    TGlimmetKeptTokenArena* previous_;
};

// While alive inside a kept-token scope, the tokens, token lists and long texts the thread
// makes come from the scope's arena, marked as KeepCssTokens marks those it moves there: a
// value known to be kept is read into place instead of being moved afterwards. Outside a
// scope it changes nothing.
class TGlimmetKeptTokenRoute {
public:
    TGlimmetKeptTokenRoute();
    ~TGlimmetKeptTokenRoute();
    TGlimmetKeptTokenRoute(const TGlimmetKeptTokenRoute&) = delete;
    TGlimmetKeptTokenRoute& operator=(const TGlimmetKeptTokenRoute&) = delete;

private:
    std::optional<TGlimmetKeptTokenArena::TScope> route_;
};

// Moves the list's items and storage, and their children's at every depth, into the arena
// of the open kept-token scope; nothing when none is open. The items keep their contents.
void KeepCssTokens(TGlimmetCssTokenList& list);
// Whether the list's storage and its items, with their children at every depth, all lie in
// the arena and hold no text long enough to need a block of its own: such a list can be let
// go with the arena without being visited.
bool CssTokensLieIn(const TGlimmetCssTokenList& list, const TGlimmetKeptTokenArena& arena);
// A run of items of some list, owned by that list (a list's sub-range, or a whole list).
using TGlimmetCssTokenSpan = std::span<const std::unique_ptr<TGlimmetCssToken>>;

class TGlimmetCssToken {
public:
    explicit TGlimmetCssToken(int32_t tokenType) : TokenType(tokenType) {}
    // With its texts, made at once rather than assigned afterwards. The readers make most
    // tokens through it in long functions, where the compiler would otherwise call it.
    [[gnu::always_inline]] TGlimmetCssToken(int32_t tokenType, std::string_view text, std::string_view repr)
        : TokenType(tokenType), Text(text), Repr(repr) {}
    ~TGlimmetCssToken() {
        if (!Children.empty()) FreeChildren();
    }
    TGlimmetCssToken(TGlimmetCssToken&&) noexcept = default;
    TGlimmetCssToken& operator=(TGlimmetCssToken&&) noexcept = default;
    static std::unique_ptr<TGlimmetCssToken> Create(int32_t tokenType);
    static std::unique_ptr<TGlimmetCssToken> CreateNumeric(int32_t tokenType, float number, uint8_t isNumberType,
                                                           TGlimmetCssTokenText text);
    static std::unique_ptr<TGlimmetCssToken> CreateText(int32_t tokenType, TGlimmetCssTokenText text);

    // Token blocks come from the open kept-token arena, else from a small per-thread cache
    // or the heap (Glimmet.CssTokenizer.Blocks.cpp). Deleting a token reads its mark before
    // it is destroyed, to give its block back where it came from.
    static void* operator new(std::size_t size);
    static void operator delete(TGlimmetCssToken* token, std::destroying_delete_t) noexcept;
    // Only for a constructor that throws inside a new-expression.
    static void operator delete(void* block, std::size_t size) noexcept;

    // Functions and blocks; only they hold children.
    bool HasChildren() const { return TokenType < -99; }

    int32_t TokenType;

private:
    // Whether this object lies in a kept-token arena: set as it is made while a route to the
    // arena is open (operator new takes its block there then), never copied or moved with
    // the contents, since it says where the object itself lives. It takes the room the
    // alignment leaves after TokenType.
    struct TArenaMark {
        bool inArena = TGlimmetKeptTokenArena::IsOpen();
        TArenaMark() = default;
        TArenaMark(const TArenaMark&) noexcept {}
        TArenaMark& operator=(const TArenaMark&) noexcept { return *this; }
    };
    TArenaMark arenaMark_;
    friend void KeepCssTokens(TGlimmetCssTokenList& list);
    friend bool CssTokensLieIn(const TGlimmetCssTokenList& list, const TGlimmetKeptTokenArena& arena);

public:
    // Ident, function, at-keyword (no "@") or hash (no "#") name; a string's unescaped
    // content; a url's unescaped address; a dimension's unit.
    TGlimmetCssTokenText Text;
    float Number = 0;
    uint8_t IsNumberType = 0;  // 1 when written with a fraction or an exponent; 0 for percentages
    uint8_t IsIdHash = 0;      // 1 when a hash's name would start an identifier
    TGlimmetCssTokenText Repr;  // the source text after preprocessing, without preceding comments
    TGlimmetCssTokenList Children;

private:
    // Frees the descendants from a list of its own, so that no depth of nesting recurses.
    void FreeChildren();
};

// NUL becomes U+FFFD, FF and CR become LF, CR LF one LF. Answers false, leaving output
// untouched, when the text holds none of NUL, FF and CR (the text is then used as it is).
bool PreprocessCss(std::string_view text, std::string& output);

class TGlimmetCssTokenizer {
public:
    // The text must outlive the tokenizer unless it needed preprocessing (then it is copied).
    explicit TGlimmetCssTokenizer(std::string_view text);
    TGlimmetCssTokenizer(const TGlimmetCssTokenizer&) = delete;
    TGlimmetCssTokenizer& operator=(const TGlimmetCssTokenizer&) = delete;

    // One new token per call; at the end a token of kCssEndOfInput, again and again.
    std::unique_ptr<TGlimmetCssToken> ConsumeToken();
    // Every token up to the end, without the end token.
    [[nodiscard]] TGlimmetCssTokenList TokenizeAll();

    // The preprocessed input; bytes past Size read as 0 through ByteAt.
    std::string_view Data;
    int64_t Size = 0;
    int64_t Pos = 1;      // 1-based position of the next unread byte
    int32_t Current = 0;  // the last code point NextCodePoint read; 0 after the end

    uint8_t ByteAt(int64_t position) const {
        return position >= 1 && position <= Size ? static_cast<uint8_t>(Data[static_cast<size_t>(position - 1)]) : 0;
    }

private:
    int32_t NextCodePoint();
    void Reconsume();
    int32_t PeekCodePoint() const;
    void PeekThree(int32_t& c1, int32_t& c2, int32_t& c3) const;
    void ConsumeComments();
    int32_t ConsumeEscape();
    TGlimmetCssTokenText ConsumeIdentName();
    std::unique_ptr<TGlimmetCssToken> ConsumeString(int32_t ending);
    std::unique_ptr<TGlimmetCssToken> ConsumeNumeric();
    std::unique_ptr<TGlimmetCssToken> ConsumeIdentLike();
    std::unique_ptr<TGlimmetCssToken> ConsumeUrl();
    void ConsumeBadUrlRemnants();
    std::unique_ptr<TGlimmetCssToken> ConsumeTokenBody();

    std::string preprocessed_;
    // Where the last code point NextCodePoint read began: Reconsume returns here, so that a
    // malformed sequence is never stepped over twice or behind the token's start.
    int64_t previousPos_ = 1;
};

[[nodiscard]] TGlimmetCssTokenList TokenizeCss(std::string_view text);
// The token that starts at the 0-based position of text already preprocessed (a tokenizer's
// Data), after any comments there; the position moves past it.
[[nodiscard]] std::unique_ptr<TGlimmetCssToken> ReadCssTokenAt(std::string_view preprocessed, size_t& position);

// The engine's own number conversion, independent of the locale: at most 18 significant
// digits, a decimal scale within ±1000, ±1e30 above a scale of 30 and 0 below -60.
double CssStrToNumber(std::string_view text);

bool WouldStartIdentifier(int32_t c1, int32_t c2, int32_t c3);
bool WouldStartNumber(int32_t c1, int32_t c2, int32_t c3);

// "(" to ")", "[" to "]", "{" to "}"; any other code unchanged.
int32_t CssClosingBracket(int32_t code);

// Serialising: functions and blocks rebuild their brackets around their children, every
// other token gives its Repr. With spaced set each item is followed by a blank and the last
// blank is dropped. A negative count means every item from start on.
std::string CssTokenToText(const TGlimmetCssToken& token, bool spaced);
std::string CssTokensToText(TGlimmetCssTokenSpan list, int64_t start, int64_t count, bool spaced);

// An ident's name, ASCII lower-cased unless it begins with "--"; empty for other tokens and
// for nullptr.
std::string CssIdentLower(const TGlimmetCssToken* token);

}  // namespace quenvail::html
