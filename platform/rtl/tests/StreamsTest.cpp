// Byte streams: memory streams (growth, overwriting, refused seeks, 64-bit offsets), the
// read-only view, file streams (close-on-exec, creation mode, errors naming the file) and the
// Base64 decoding stream (padding rules, skipped characters, strict refusals, any split of
// the text across the source's reads and of the output across the caller's reads).

#include "platform/rtl/Rtl.Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.Base64.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::rtl;
using quenvail::testsupport::TempFolder;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes ReadAll(TStream& stream, size_t chunk) {
    Bytes all;
    std::vector<uint8_t> buffer(chunk);
    for (size_t n; (n = stream.Read(buffer.data(), chunk)) != 0;) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    return all;
}

// A source that hands out at most `step` bytes per read, so that groups of four and
// padding fall across the decoder's refills.
class TTrickleStream : public TStream {
public:
    TTrickleStream(std::string_view text, size_t step) : inner_(text.data(), text.size()), step_(step) {}
    size_t Read(void* buffer, size_t count) override { return inner_.Read(buffer, std::min(count, step_)); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }

private:
    TReadOnlyStream inner_;
    size_t step_;
};

Bytes Decode(std::string_view text, TBase64DecodingStream::TMode mode = TBase64DecodingStream::TMode::SkipOthers,
             size_t sourceStep = SIZE_MAX, size_t readChunk = 4096) {
    TTrickleStream source(text, sourceStep);
    TBase64DecodingStream decoder(source, mode);
    return ReadAll(decoder, readChunk);
}

}  // namespace

TEST(MemoryStream, WritesGrowOverwriteAndReadBack) {
    TMemoryStream m;
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Read(nullptr, 10), 0u);
    m.WriteBuffer(BytesOf("hello world"));
    EXPECT_EQ(m.Position(), 11);
    m.SetPosition(6);
    m.WriteBuffer(BytesOf("there, friend"));  // overwrites the tail and extends past it
    EXPECT_EQ(m.Bytes(), BytesOf("hello there, friend"));
    EXPECT_EQ(m.Size(), 19);
    EXPECT_EQ(m.Memory(), m.Bytes().data());

    m.SetPosition(0);
    char buf[5];
    m.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(m.Seek(-6, TSeekOrigin::soEnd), 13);
    EXPECT_EQ(ReadAll(m, 4), BytesOf("friend"));
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);

    // Many small appends stay amortised and keep every byte.
    TMemoryStream big;
    for (uint32_t i = 0; i < 100000; ++i) big.Write(&i, sizeof i);
    ASSERT_EQ(big.Size(), 400000);
    uint32_t v = 0;
    big.SetPosition(4 * 76543);
    big.ReadBuffer(&v, 4);
    EXPECT_EQ(v, 76543u);
}

TEST(MemoryStream, SeeksOutsideTheBlockAreRefusedAndKeepThePosition) {
    TMemoryStream m;
    m.WriteBuffer(BytesOf("0123456789"));
    m.SetPosition(4);
    const struct {
        int64_t offset;
        TSeekOrigin origin;
    } refused[] = {
        {-1, TSeekOrigin::soBeginning}, {11, TSeekOrigin::soBeginning}, {-5, TSeekOrigin::soCurrent},
        {7, TSeekOrigin::soCurrent},    {1, TSeekOrigin::soEnd},        {-11, TSeekOrigin::soEnd},
        {INT64_MAX, TSeekOrigin::soEnd}, {INT64_MAX, TSeekOrigin::soCurrent}, {INT64_MIN, TSeekOrigin::soCurrent},
        {INT64_MIN, TSeekOrigin::soBeginning},
    };
    for (const auto& r : refused) {
        EXPECT_THROW(m.Seek(r.offset, r.origin), EStreamError) << r.offset << " from " << int(r.origin);
        EXPECT_EQ(m.Position(), 4);
    }
    // Both ends themselves are places.
    EXPECT_EQ(m.Seek(0, TSeekOrigin::soEnd), 10);
    EXPECT_EQ(m.Seek(-10, TSeekOrigin::soCurrent), 0);
}

TEST(MemoryStream, SetSizeAndClearKeepThePositionInside) {
    TMemoryStream m;
    m.WriteBuffer(BytesOf("abcdef"));
    m.SetSize(3);
    EXPECT_EQ(m.Position(), 3);
    EXPECT_EQ(m.Bytes(), BytesOf("abc"));
    m.SetSize(5);  // zero-filled growth; the position stays
    EXPECT_EQ(m.Bytes(), Bytes({'a', 'b', 'c', 0, 0}));
    EXPECT_EQ(m.Position(), 3);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
    m.WriteBuffer(BytesOf("z"));
    EXPECT_EQ(m.Bytes(), BytesOf("z"));
}

TEST(MemoryStream, CopyFromTakesTheRestOrExactlyCount) {
    const std::string text(200000, 'x');
    TReadOnlyStream source(text.data(), text.size());
    source.SetPosition(100);
    TMemoryStream all;
    EXPECT_EQ(all.CopyFrom(source, 0), 199900);
    EXPECT_EQ(all.Size(), 199900);

    source.SetPosition(10);
    TMemoryStream some;
    EXPECT_EQ(some.CopyFrom(source, 70000), 70000);
    EXPECT_EQ(source.Position(), 70010);
    source.SetPosition(199990);
    EXPECT_THROW(some.CopyFrom(source, 11), EReadError);

    // A forward-only source works for "all that remains".
    const std::string encoded = Base64Encode(std::string_view(text));
    TReadOnlyStream encodedSource(encoded.data(), encoded.size());
    TBase64DecodingStream decoder(encodedSource, TBase64DecodingStream::TMode::Strict);
    TMemoryStream decoded;
    EXPECT_EQ(decoded.CopyFrom(decoder, 0), 200000);
}

TEST(MemoryStream, ItsOwnBytesWrittenAgainSurviveGrowth) {
    TMemoryStream stream;
    const std::string text = "abcdef";
    stream.WriteBuffer(text.data(), text.size());
    // Appending its own bytes makes the block grow and move while they are being read.
    stream.WriteBuffer(stream.Memory(), static_cast<size_t>(stream.Size()));
    stream.WriteBuffer(stream.Memory() + 1, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())),
              "abcdefabcdefbc");
    // Overwriting with bytes of an overlapping range.
    stream.SetPosition(1);
    stream.WriteBuffer(stream.Memory(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 6), "aabcdf");
}

TEST(ReadOnlyStream, ReadsTheCallersBytesAndRefusesWrites) {
    const char data[] = "read me";
    TReadOnlyStream r(data, 7);
    EXPECT_EQ(r.Memory(), reinterpret_cast<const uint8_t*>(data));
    EXPECT_EQ(r.Size(), 7);
    EXPECT_EQ(r.Position(), 0);
    EXPECT_THROW(r.Write("x", 1), EStreamError);
    EXPECT_EQ(ReadAll(r, 3), BytesOf("read me"));
    TReadOnlyStream empty(nullptr, 0);
    EXPECT_EQ(empty.Read(nullptr, 5), 0u);
    EXPECT_THROW(TReadOnlyStream(nullptr, 1), EArgumentException);
}

TEST(FileStream, CreatesWritesAndReadsBackCloseOnExec) {
    TempFolder dir("qv-streams");
    const std::string name = dir / "data.bin";
    const mode_t old = ::umask(027);
    {
        TFileStream f(name, TFileStream::TMode::fmCreate);
        // The one descriptor open on the file is close-on-exec.
        int flags = -1;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(e.path(), ec) == std::filesystem::path(name))
                flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
        }
        EXPECT_NE(flags, -1);
        EXPECT_TRUE(flags & FD_CLOEXEC);
        std::string big(300000, 'q');
        f.WriteBuffer(BytesOf(big));
        EXPECT_EQ(f.Size(), 300000);
        EXPECT_THROW(f.Read(big.data(), 1), EOSError);  // opened for writing only
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    TFileStream r(name, TFileStream::TMode::fmOpenRead);
    EXPECT_EQ(r.Size(), 300000);
    EXPECT_EQ(r.Seek(-5, TSeekOrigin::soEnd), 299995);
    EXPECT_EQ(ReadAll(r, 2), BytesOf("qqqqq"));
    r.SetPosition(0);
    EXPECT_EQ(ReadAll(r, 1 << 20).size(), 300000u);
    EXPECT_THROW(r.Write("x", 1), EOSError);

    // Creating truncates.
    { TFileStream again(name, TFileStream::TMode::fmCreate); }
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

TEST(FileStream, FailuresRaiseOSErrorNamingTheFile) {
    TempFolder dir("qv-streams");
    const std::string missing = dir / "no-such-file";
    try {
        TFileStream f(missing, TFileStream::TMode::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    const std::string inMissingDir = dir / "absent/out.bin";
    try {
        TFileStream f(inMissingDir, TFileStream::TMode::fmCreate);
        FAIL() << "created a file in a missing folder";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_NE(e.Message().find(inMissingDir), std::string::npos) << e.Message();
    }
    TFileStream f(dir / "x", TFileStream::TMode::fmCreate);
    try {
        f.Seek(-1, TSeekOrigin::soBeginning);
        FAIL() << "seeked before the start";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EINVAL);
        EXPECT_NE(e.Message().find(dir / "x"), std::string::npos) << e.Message();
    }
}

TEST(Base64DecodingStream, PaddingSkippingAndShortGroups) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"", ""},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYg", "foob"},                 // a last group of two: one byte
        {"Zm9vYmE", "fooba"},               // of three: two bytes
        {"Zm9vY", "foo"},                   // a lone last sextet: nothing
        {"Zg==Zm9v", "f"},                  // padding ends the data
        {"Zm9v=Zm9v", "foo"},               // also at a group boundary
        {"Zm=9v", "f"},                     // and mid-group, the group cut short
        {"=Zm9v", ""},
        {" Z m\r\n9v\tYm!!Fy*", "foobar"},  // skipping mode passes over the rest
        {"Zm9v\nYmFy\n", "foobar"},
        {"-_~\x80\xff", ""},
    };
    for (const auto& c : cases) {
        for (const size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, SIZE_MAX})
            for (const size_t chunk : {size_t{1}, size_t{2}, size_t{4}, size_t{4096}})
                EXPECT_EQ(Decode(c.text, TBase64DecodingStream::TMode::SkipOthers, step, chunk), BytesOf(c.plain))
                    << '"' << c.text << "\" step " << step << " chunk " << chunk;
    }
}

TEST(Base64DecodingStream, StrictModeRefusesOtherCharacters) {
    EXPECT_EQ(Decode("Zm9vYmFy", TBase64DecodingStream::TMode::Strict), BytesOf("foobar"));
    EXPECT_EQ(Decode("Zm9vYg==!!", TBase64DecodingStream::TMode::Strict), BytesOf("foob"));  // after the end: unread
    for (const char* text : {"Zm9v\nYmFy", "Zm9vYmF ", "*"})
        EXPECT_THROW(Decode(text, TBase64DecodingStream::TMode::Strict), EReadError) << text;
}

TEST(Base64DecodingStream, SeekAnswersThePositionAndRefusesMoves) {
    const std::string text = "Zm9vYmFy";
    TReadOnlyStream source(text.data(), text.size());
    TBase64DecodingStream d(source, TBase64DecodingStream::TMode::Strict);
    char buf[4];
    EXPECT_EQ(d.Read(buf, 4), 4u);
    EXPECT_EQ(d.Position(), 4);
    EXPECT_EQ(d.Seek(4, TSeekOrigin::soBeginning), 4);
    EXPECT_THROW(d.Seek(0, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_THROW(d.Seek(1, TSeekOrigin::soCurrent), EStreamError);
    EXPECT_THROW(d.Size(), EStreamError);
    EXPECT_EQ(d.Read(buf, 4), 2u);
    EXPECT_EQ(d.Read(buf, 4), 0u);
    EXPECT_EQ(d.Position(), 6);
}

// Random data, encoded, with junk and line breaks at random places, some of it left
// unpadded or cut anywhere, read through random splits: the result is what the lenient
// decoder makes of the same text cleaned of the junk and completed by the padding rule.
TEST(Base64DecodingStream, AgreesWithTheBlockDecoderOverRandomTexts) {
    std::mt19937 rng(20261214);
    const char junk[] = " \r\n\t!*-_.~%\x80\xff";
    for (int round = 0; round < 300; ++round) {
        Bytes plain(rng() % (round < 250 ? 200 : 40000));
        for (auto& b : plain) b = static_cast<uint8_t>(rng());
        std::string encoded = Base64Encode(plain);
        if (rng() % 3 == 0)
            while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
        if (rng() % 4 == 0 && !encoded.empty()) encoded.resize(rng() % encoded.size());
        std::string text;
        std::string clean;
        for (const char c : encoded) {
            while (rng() % 8 == 0) text += junk[rng() % (sizeof junk - 1)];
            text += c;
            if (c != '=') clean += c;
        }
        // The padding rule: a lone sextet goes, two or three are completed with '='.
        if (clean.size() % 4 == 1) clean.pop_back();
        while (clean.size() % 4 != 0) clean += '=';
        const auto expected = Base64DecodeLenient(clean);
        ASSERT_TRUE(expected.has_value()) << clean;
        const size_t step = 1 + rng() % 9000;
        const size_t chunk = 1 + rng() % 5000;
        ASSERT_EQ(Decode(text, TBase64DecodingStream::TMode::SkipOthers, step, chunk), *expected)
            << "round " << round << " step " << step << " chunk " << chunk;
    }
}
