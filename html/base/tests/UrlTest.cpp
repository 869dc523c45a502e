// URLs: splitting and building the record, the path helpers, dot-segment removal and
// resolution (our particulars, the examples of RFC 3986 section 5.4, and python3's
// urllib.parse.urljoin over a few thousand generated references), percent-decoding, and
// data: URIs beside python3's base64 and urllib decoders over generated payloads.

#include "html/base/Glimmet.Url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.Base64.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
namespace rtl = quenvail::rtl;
namespace testsupport = quenvail::testsupport;
using quenvail::rtl::TMemoryStream;

namespace {

TGlimmetUrl Parsed(std::string_view text) {
    TGlimmetUrl url;
    TGlimmetUrl::Parse(url, text);
    return url;
}

std::string Resolved(std::string_view base, std::string_view reference) {
    TGlimmetUrl result;
    ResolveUrl(result, Parsed(base), Parsed(reference));
    return result.url;
}

// Hexadecimal with a leading 'x', so that an empty text is still a word for the oracle.
std::string Tagged(std::string_view s) { return "x" + rtl::HexLower(s); }

// The decoded bytes, "" for nullptr (which a data: URI with bytes never gives).
std::string DataBytes(std::string_view uri) {
    const auto stream = DecodeDataUri(uri);
    if (!stream) return "";
    EXPECT_GT(stream->Size(), 0) << uri;
    EXPECT_EQ(stream->Position(), 0) << uri;
    return std::string(stream->Bytes().begin(), stream->Bytes().end());
}

// Runs the python oracle once over the lines of cases and answers its output lines; nullopt
// when /usr/bin/python3 is not there. Texts travel as hexadecimal behind an 'x', so that an
// empty one is still a field.
std::optional<std::vector<std::string>> RunOracle(const char* script, const std::vector<std::string>& lines) {
    using namespace quenvail::testsupport;
    if (!std::filesystem::exists(kPython3)) return std::nullopt;
    TempFolder dir("qv-url");
    {
        std::ofstream(dir / "oracle.py") << script;
        std::ofstream cases(dir / "cases.txt");
        for (const auto& line : lines) cases << line << '\n';
    }
    const ExecResult r = RunProcess({kPython3, dir / "oracle.py", dir / "cases.txt"}, std::chrono::seconds(60));
    EXPECT_TRUE(r.Ok()) << r.Describe();
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    EXPECT_EQ(out.size(), lines.size());
    return out;
}

}  // namespace

TEST(GlimmetUrl, ParseSplitsTheSixTexts) {
    const struct {
        const char *text, *scheme, *authority, *path, *query, *fragment;
    } cases[] = {
        {"ab://h:8080/a/b?q=1#f", "ab", "h:8080", "/a/b", "q=1", "f"},
        {"a:b c:", "a", "", "b c:", "", ""},
        {"a b:c", "", "", "a b:c", "", ""},          // a blank before the ':': no scheme
        {":x", "", "", ":x", "", ""},                // no character before the ':'
        {"/a:b", "", "", "/a:b", "", ""},
        {"p#x?y", "", "", "p", "", "x?y"},           // '#' first: the '?' belongs to the fragment
        {"p?x#y?z", "", "", "p", "x", "y?z"},
        {"c:\\dir\\file.png", "c", "", "\\dir\\file.png", "", ""},  // a drive letter is a scheme
        {"localhost:8080/x", "localhost", "", "8080/x", "", ""},    // so is a host before its port
        {"a+b-c.d:rest", "a+b-c.d", "", "rest", "", ""},
        {"//h", "", "h", "", "", ""},
        {"//h?q", "", "h", "", "q", ""},
        {"//h#f/x", "", "h", "", "", "f/x"},
        {"//", "", "", "", "", ""},
        {"http:///p", "http", "", "/p", "", ""},
        {"mailto:x@y", "mailto", "", "x@y", "", ""},
        {"?#", "", "", "", "", ""},
        {"", "", "", "", "", ""},
        {"data:image/png;base64,AAAA", "data", "", "image/png;base64,AAAA", "", ""},
    };
    for (const auto& c : cases) {
        const TGlimmetUrl url = Parsed(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(url.url, c.text);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.authority, c.authority);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.query, c.query);
        EXPECT_EQ(url.fragment, c.fragment);
        EXPECT_EQ(url.HasScheme(), *c.scheme != 0);
        EXPECT_EQ(url.HasAuthority(), *c.authority != 0);
        EXPECT_EQ(url.HasPath(), *c.path != 0);
        EXPECT_EQ(url.HasQuery(), *c.query != 0);
    }
}

TEST(GlimmetUrl, BuildWritesOnlyThePartsThatAreThere) {
    TGlimmetUrl url;
    TGlimmetUrl::Build(url, "ab", "h:8080", "/a/b", "q=1", "f");
    EXPECT_EQ(url.url, "ab://h:8080/a/b?q=1#f");
    EXPECT_EQ(url, Parsed("ab://h:8080/a/b?q=1#f"));
    TGlimmetUrl::Build(url, "", "", "p", "", "");
    EXPECT_EQ(url.url, "p");
    TGlimmetUrl::Build(url, "s", "", "", "", "f");
    EXPECT_EQ(url.url, "s:#f");
    // Parts that are views into the record itself.
    TGlimmetUrl self = Parsed("x://h/p?q#f");
    TGlimmetUrl::Build(self, self.fragment, self.query, self.path, self.authority, self.scheme);
    EXPECT_EQ(self.url, "f://q/p?h#x");
    // Empty '?' and '#' are not kept.
    TGlimmetUrl empty = Parsed("x:/p?#");
    TGlimmetUrl::Build(empty, empty.scheme, empty.authority, empty.path, empty.query, empty.fragment);
    EXPECT_EQ(empty.url, "x:/p");
}

TEST(GlimmetUrl, PathHelpers) {
    for (const char c : std::string_view("azAZ09+-.")) EXPECT_TRUE(IsSchemeChar(c)) << c;
    for (const char c : std::string_view(" :/?#_~%@\x80")) EXPECT_FALSE(IsSchemeChar(c)) << c;
    EXPECT_TRUE(IsAbsolutePath("/"));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("a/"));

    const struct {
        const char *base, *rel, *directory, *joined, *resolved;
    } cases[] = {
        {"/a/b/c", "d", "/a/b/", "/a/b/c/d", "/a/b/d"},
        {"/a/b/", "d", "/a/b/", "/a/b/d", "/a/b/d"},
        {"page.html", "a.png", ".", "page.html/a.png", "./a.png"},
        {"", "a", ".", "a", "./a"},
        {"/a", "", "/", "/a", "/"},
        {"x/y", "/abs", "x/", "x/y//abs", "/abs"},  // a join does not look at rel's slash
        {"/", "../b", "/", "/../b", "/../b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " | " + c.rel);
        EXPECT_EQ(PathDirectory(c.base), c.directory);
        EXPECT_EQ(JoinPath(c.base, c.rel), c.joined);
        EXPECT_EQ(ResolvePath(c.base, c.rel), c.resolved);
    }
}

TEST(GlimmetUrl, RemoveDotSegments) {
    const struct {
        const char *path, *expected;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/b/..", "/a/"},     {"/a/./", "/a/"},         {"/..", "/"},
        {"/", "/"},            {"/.", "/"},            {"/../../x", "/x"},       {"/a//b/./c", "/a//b/c"},
        {"/a//..", "/a/"},     {"/a/b/c/./../../g", "/a/g"}, {"/.../..a/a..", "/.../..a/a.."},
        {"/a/.//b", "/a//b"},  {"//x/..", "//"},
        // Only paths that begin with '/' are cleaned.
        {"a/../b", "a/../b"},  {"", ""},               {"./x", "./x"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveDotSegments(c.path), c.expected) << c.path;
}

TEST(GlimmetUrl, ResolveOurParticulars) {
    const struct {
        const char *base, *reference, *expected;
    } cases[] = {
        {"ab://h/dir/page.html?x#y", "img.png", "ab://h/dir/img.png"},
        {"ab://h/dir/page.html?x#y", "../img.png", "ab://h/img.png"},
        {"ab://h/dir/page.html?x#y", "#top", "ab://h/dir/page.html?x#top"},
        {"ab://h/dir/page.html?x#y", "?z", "ab://h/dir/page.html?z"},
        {"ab://h/dir/page.html?x#y", "", "ab://h/dir/page.html?x"},  // the base's fragment goes
        {"ab://h/dir/page.html?x#y", "?#", "ab://h/dir/page.html?x"},
        {"ab://h", "a.png", "ab://h/a.png"},
        {"ab://h", "../a.png", "ab://h/a.png"},
        {"page.html", "a.png", "./a.png"},                  // no scheme, authority nor '/'
        {"page.html", "../a.png", "./../a.png"},            // a relative merge keeps its dots
        {"dir/page.html", "a.png", "dir/a.png"},
        {"/dir/page.html", "./a/../b.png", "/dir/b.png"},
        {"ab://h/p", "c:\\img.png", "c:\\img.png"},         // a drive letter reads as a scheme
        {"ab://h/p", "localhost:8080/x", "localhost:8080/x"},
        {"ab://h/p", "CD://X/a/./b/../c?q#f", "CD://X/a/c?q#f"},  // scheme and authority: cleaned
        {"ab://h/p", "cd://x/a/b?q#", "cd://x/a/b?q#"},     // nothing to clean: kept as written
        {"ab://h/p", "cd:a/../b", "cd:a/../b"},             // no authority: kept as written
        {"ab://h/p", "//g/./x/../y", "ab://g/y"},
        {"ab://h/p", "//g/..x/.y", "ab://g/..x/.y"},
        {"ab://h/p", "//g", "ab://g"},
        {"ab://h/p?q", "/x/../../y?", "ab://h/y"},
        {"", "a/./b", "./a/./b"},
        {"x:", "a", "x:./a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolved(c.base, c.reference), c.expected) << c.base << " + " << c.reference;

    // The result may be the base or the reference itself.
    TGlimmetUrl base = Parsed("ab://h/dir/page.html?x#y");
    ResolveUrl(base, base, Parsed("../up.png"));
    EXPECT_EQ(base.url, "ab://h/up.png");
    TGlimmetUrl reference = Parsed("#frag");
    ResolveUrl(reference, Parsed("ab://h/p?x"), reference);
    EXPECT_EQ(reference.url, "ab://h/p?x#frag");
    EXPECT_EQ(reference.fragment, "frag");
    TGlimmetUrl both = Parsed("ab://h/a/b/../c");
    ResolveUrl(both, both, both);
    EXPECT_EQ(both.url, "ab://h/a/c");
}

// RFC 3986 section 5.4: every normal and abnormal example against "http://a/b/c/d;p?q".
// All of them give the RFC's answer; "http:g" gets the strict parser's answer, ours too.
TEST(GlimmetUrl, ResolveRfc3986Examples) {
    const char* const base = "http://a/b/c/d;p?q";
    const struct {
        const char *reference, *expected;
    } cases[] = {
        // 5.4.1 normal examples
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // 5.4.2 abnormal examples
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolved(base, c.reference), c.expected) << c.reference;
}

// urljoin against our resolution over generated references. Three classes are left out
// where python3 departs from RFC 3986 and we do not:
//  - references with a scheme are not generated: urljoin resolves "http:g" against an http
//    base as if the scheme were absent;
//  - "//host" references whose path holds a "." or ".." segment: urljoin returns them with
//    the dot segments in place, RFC 3986 section 5.2.2 removes them;
//  - paths with an empty segment before their last: urljoin drops empty segments inside a
//    relative merge ("a//b" gives ".../a/b") and lets one take the root's place after a ".."
//    above it ("/..//x" gives "/x"), RFC 3986 keeps them;
//  - the empty reference against a base with a fragment: urljoin answers the base as it is,
//    RFC 3986 (and we) leave the base's fragment out.
TEST(GlimmetUrl, ResolveAgreesWithPythonUrljoin) {
    const char* const bases[] = {"http://a/b/c/d;p?q", "http://h", "http://h/", "http://h/dir/page.html?x#y",
                                 "https://h:8080/a/b/c/", "http://h/one/two/three/four.html"};
    const char* const segments[] = {".", "..", "", "a", "b.html", "g", "..", "."};
    std::mt19937 rng(20261214);
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> compared;
    size_t excluded = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string base = bases[rng() % std::size(bases)];
        std::string path;
        const unsigned start = rng() % 6;  // 0-2 relative, 3-4 absolute, 5 under "//host"
        const size_t count = rng() % 5;
        std::vector<std::string> parts;
        for (size_t k = 0; k < count; ++k) parts.push_back(segments[rng() % std::size(segments)]);
        // An empty segment stops being the last one only when more follow it.
        bool innerEmpty = false;
        for (size_t k = 0; k + 1 < parts.size(); ++k) innerEmpty |= parts[k].empty();
        bool dotSegment = false;
        for (const auto& p : parts) dotSegment |= p == "." || p == "..";
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k > 0 || start >= 3) path += '/';
            path += parts[k];
        }
        std::string reference = (start == 5 ? "//host" : "") + path;
        if (rng() % 4 == 0) reference += "?q" + std::to_string(rng() % 3);
        if (rng() % 4 == 0) reference += "#f";
        // (A relative or absolute path that begins with empty segments has an inner one.)
        if (innerEmpty || (start == 5 && dotSegment) || (reference.empty() && base.find('#') != base.npos)) {
            ++excluded;
            continue;
        }
        lines.push_back(Tagged(base) + " " + Tagged(reference));
        compared.emplace_back(base, reference);
    }
    const auto answers = RunOracle(R"PY(
import sys
from urllib.parse import urljoin
for line in open(sys.argv[1]):
    base, ref = (bytes.fromhex(x[1:]).decode() for x in line.split())
    print('x' + urljoin(base, ref).encode().hex())
)PY",
                                                       lines);
    if (!answers) GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(answers->size(), compared.size());
    size_t agreed = 0;
    for (size_t i = 0; i < compared.size(); ++i) {
        const auto& [base, reference] = compared[i];
        const std::string theirs = testsupport::BytesFromHex(std::string_view((*answers)[i]).substr(1));
        if (Resolved(base, reference) == theirs)
            ++agreed;
        else
            ADD_FAILURE() << base << " + " << reference << ": ours " << Resolved(base, reference) << ", urljoin " << theirs;
    }
    EXPECT_EQ(agreed, compared.size());
    EXPECT_GT(compared.size(), 3000u) << excluded << " excluded";
}

TEST(GlimmetUrl, PercentDecoding) {
    const struct {
        const char *text, *decoded;
    } cases[] = {
        {"a%20b+c", "a b c"},  {"%41%4a%4A", "AJJ"}, {"%", "%"},          {"%4", "%4"},
        {"%4g%g4", "%4g%g4"},  {"%%41", "%A"},       {"100%", "100%"},    {"%+1", "% 1"},
        {"%e2%82%ac", "\xe2\x82\xac"},                {"++", "  "},        {"", ""},
        {"%-1%0x", "%-1%0x"},  {"% 1", "% 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.text), c.decoded) << c.text;
    EXPECT_EQ(UrlDecode(std::string_view("%00z", 4)), std::string("\0z", 2));

    TMemoryStream m;
    PercentDecodeBytes(m, "skip,%41+b", 5);
    EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), "A b");
    PercentDecodeBytes(m, "abc", 3);  // nothing from the end on
    PercentDecodeBytes(m, "abc", 99);
    EXPECT_EQ(m.Size(), 3);
}

TEST(GlimmetUrl, DataUris) {
    const struct {
        const char *uri, *bytes;  // "" where nothing results
    } cases[] = {
        {"data:,a%20b+c", "a b c"},
        {"data:text/plain;base64,SGVsbG8=", "Hello"},
        {"data:text/plain;base64,SGVs\r\nbG8", "Hello"},
        {"data:;base64,SGVsbG8=;base64,SGk=", "Hello"},  // only the first marker counts
        {"x;base64,SGk=", "Hi"},                         // prefix and media type not examined
        {"DATA:;base64,SGk=", "Hi"},
        {"data:image/png;base64,", ""},                  // empty payload
        {"data:;base64,!!!", ""},                        // nothing decodes
        {"data:;base64,S", ""},                          // a lone sextet gives nothing
        {"data:;base64,SG", "H"},
        {"data:text/plain", ""},                         // no ','
        {"data:,", ""},
        {"data:", ""},
        {"DATA:,x", ""},                                 // "data:" is case-sensitive
        {"http://h/a,b", ""},
        {"data:text/plain;BASE64,SGk=", "SGk="},         // not the marker: percent path
        {"data:text/html,%3Cb%3E;base64x", "<b>;base64x"},
        {"data:a,b,c", "b,c"},
    };
    for (const auto& c : cases) {
        const auto stream = DecodeDataUri(c.uri);
        EXPECT_EQ(stream == nullptr, *c.bytes == 0) << c.uri;
        EXPECT_EQ(DataBytes(c.uri), c.bytes) << c.uri;
    }
    // Larger than one 4096-byte chunk of the decoder, with line breaks.
    std::string plain(100000, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + i / 300);
    std::string encoded = quenvail::rtl::Base64Encode(std::string_view(plain));
    for (size_t at = 76; at < encoded.size(); at += 78) encoded.insert(at, "\r\n");
    EXPECT_EQ(DataBytes("data:application/octet-stream;base64," + encoded), plain);
}

// Base64 payloads with junk mixed in, some without padding or cut anywhere, some with text
// after complete padding, against base64.b64decode (which discards characters outside the
// alphabet, as ours passes over them). Where python refuses (padding missing or a lone last
// character) ours must give what the padding rule says: the characters before the first
// '=', less a lone last one, decoded as if padded. Percent payloads against
// urllib.parse.unquote_to_bytes after '+' is made a blank, as ours makes it one.
TEST(GlimmetUrl, DataUrisAgreeWithPython) {
    std::mt19937 rng(20261215);
    const char junk[] = " \r\n\t!*-_.~%,;:\x80\xff\x01";
    std::vector<std::string> uris;
    std::vector<std::string> lines;
    for (int i = 0; i < 1500; ++i) {
        std::string plain(rng() % (i % 100 == 0 ? 20000 : 120), '\0');
        for (auto& c : plain) c = static_cast<char>(rng());
        std::string encoded = quenvail::rtl::Base64Encode(std::string_view(plain));
        switch (rng() % 6) {
            case 0:
                while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
                break;
            case 1:
                if (!encoded.empty()) encoded.resize(rng() % encoded.size());
                break;
            case 2:
                if (encoded.ends_with('=')) encoded += "!QUJD==";  // after complete padding: ignored
                break;
            default: break;
        }
        std::string payload;
        for (const char c : encoded) {
            while (rng() % 6 == 0) payload += junk[rng() % (sizeof junk - 1)];
            payload += c;
        }
        if (rng() % 2) payload += junk[rng() % (sizeof junk - 1)];
        uris.push_back((rng() % 2 ? "data:image/png;base64," : "data:;base64,") + payload);
        lines.push_back("B " + Tagged(payload));
    }
    const char percentPool[] = "%%%%0123456789abcdefABCDEFgG++ x,;/\x80\xff\x00";
    for (int i = 0; i < 1500; ++i) {
        std::string payload;
        const size_t length = rng() % 40;
        for (size_t k = 0; k < length; ++k) payload += percentPool[rng() % (sizeof percentPool - 1)];
        if (payload.find(";base64,") != std::string::npos) continue;
        uris.push_back("data:text/plain;charset=utf-8," + payload);
        lines.push_back("P " + Tagged(payload));
    }
    const auto answers = RunOracle(R"PY(
import base64, binascii, re, sys
from urllib.parse import unquote_to_bytes
for line in open(sys.argv[1]):
    kind, payload = line.split()
    payload = bytes.fromhex(payload[1:])
    if kind == 'P':
        print('O x' + unquote_to_bytes(payload.replace(b'+', b' ')).hex())
        continue
    try:
        print('O x' + base64.b64decode(payload).hex())
    except binascii.Error:
        clean = re.sub(rb'[^A-Za-z0-9+/=]', b'', payload).split(b'=')[0]
        if len(clean) % 4 == 1:
            clean = clean[:-1]
        clean += b'=' * (-len(clean) % 4)
        print('R x' + base64.b64decode(clean, validate=True).hex())
)PY",
                                                       lines);
    if (!answers) GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(answers->size(), uris.size());
    size_t refused = 0;
    for (size_t i = 0; i < uris.size(); ++i) {
        const std::string& answer = (*answers)[i];
        refused += answer[0] == 'R';
        EXPECT_EQ(Tagged(DataBytes(uris[i])), answer.substr(2)) << Tagged(uris[i]) << " (" << answer[0] << ")";
    }
    // Both kinds of Base64 answer were seen often enough to mean something.
    EXPECT_GT(refused, 200u);
    EXPECT_LT(refused, 1000u);
}
