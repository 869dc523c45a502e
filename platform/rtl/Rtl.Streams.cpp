/*
 * Moves bytes between callers and memory blocks, file descriptors or Base64 text through one Read,
 * Write and Seek contract. The base class builds copying, exact reads and size queries on those
 * virtual calls. Memory streams read through a raw pointer and size, which the owning stream must
 * refresh whenever its vector changes size or storage. The Base64 stream pulls text from another
 * stream in chunks and keeps partial groups and surplus output in members, so callers may read in
 * pieces of whatever size.
 */
#include "platform/rtl/Rtl.Streams.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

namespace quenvail::rtl {

// ---- TStream ----------------------------------------------------------------------------

size_t TStream::Write(const void*, size_t) { throw EStreamError("This stream cannot be written"); }

// Measures by seeking to the end and back, so the position moves for a moment. A stream whose Seek
// refuses soEnd, such as the Base64 one, raises here instead of giving a size.
int64_t TStream::Size() {
    const int64_t here = Seek(0, TSeekOrigin::soCurrent);
    const int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

// Repeats Read until the request is filled, so short pieces are tolerated and only a return of 0
// counts as the end.
void TStream::ReadBuffer(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const size_t n = Read(out + done, count - done);
        if (n == 0) throw EReadError("Stream read error: the stream ended before the bytes it should hold");
        done += n;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count < 0) throw EArgumentException("CopyFrom: negative count");
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> buffer(kChunk);
    int64_t copied = 0;
    if (count == 0) {
        // Everything that remains; a forward-only source need not know its size.
        for (size_t n; (n = source.Read(buffer.data(), buffer.size())) != 0; copied += static_cast<int64_t>(n))
            WriteBuffer(buffer.data(), n);
        return copied;
    }
    // With a count given, ReadBuffer turns a short source into an error, though chunks already
    // written stay in the target. A count of 150000 goes as 65536, 65536 and 18928 bytes.
    while (copied < count) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count - copied, static_cast<int64_t>(kChunk)));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        copied += static_cast<int64_t>(n);
    }
    return copied;
}

// ---- Memory streams -------------------------------------------------------------------

size_t TCustomMemoryStream::Read(void* buffer, size_t count) {
    if (position_ >= size_) return 0;
    const size_t n = std::min(count, size_ - position_);
    if (n != 0) std::memcpy(buffer, memory_ + position_, n);
    position_ += n;
    return n;
}

// A target before the start or past the end is refused and the position stays: a reader
// that overshoots learns it at once instead of reading nothing from a distant place.
int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
        case TSeekOrigin::soBeginning: base = 0; break;
        case TSeekOrigin::soCurrent: base = static_cast<int64_t>(position_); break;
        case TSeekOrigin::soEnd: base = static_cast<int64_t>(size_); break;
        default: throw EArgumentException("Seek: unknown origin");
    }
    int64_t target = 0;
    // The sign test must precede the unsigned cast, which would turn a negative target into a huge
    // one. The end itself is a legal target: with size 10 and position 4, moving by 6 gives 10,
    // while moving by 7 raises.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || static_cast<uint64_t>(target) > size_)
        throw EStreamError("Seek outside the memory stream (size " + std::to_string(size_) + ", target from " +
                           std::to_string(base) + " by " + std::to_string(offset) + ")");
    position_ = static_cast<size_t>(target);
    return target;
}

// Keeps position_ at or below size_, which TMemoryStream::Write relies on when it subtracts the
// position from the size.
void TCustomMemoryStream::SetPointer(const uint8_t* memory, size_t size) {
    memory_ = memory;
    size_ = size;
    position_ = std::min(position_, size_);
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    size_t end = 0;
    if (__builtin_add_overflow(position_, count, &end) || end > bytes_.max_size())
        throw EStreamError("Memory stream write past the largest size");
    const auto* in = static_cast<const uint8_t*>(buffer);
    // Bytes of this stream written into it again are copied first: growing moves them.
    std::vector<uint8_t> ownBytes;
    // std::less orders pointers into unrelated blocks, which the built-in < does not guarantee.
    // The copy also keeps the memcpy below from working on overlapping ranges.
    const std::less<const uint8_t*> before;
    if (!bytes_.empty() && !before(in, bytes_.data()) && before(in, bytes_.data() + bytes_.size())) {
        ownBytes.assign(in, in + count);
        in = ownBytes.data();
    }
    // The position never lies past the end: overwrite what is there, append the rest.
    const size_t overwritten = std::min(count, bytes_.size() - position_);
    // With 10 bytes held, position 8 and a count of 5, 2 bytes are overwritten, 3 are appended and
    // the size becomes 13.
    if (overwritten != 0) std::memcpy(bytes_.data() + position_, in, overwritten);
    if (overwritten < count) {
        if (end > bytes_.capacity()) bytes_.reserve(std::max(end, bytes_.capacity() + bytes_.capacity() / 2));
        bytes_.insert(bytes_.end(), in + overwritten, in + count);
        SetPointer(bytes_.data(), bytes_.size());
    }
    position_ = end;
    return count;
}

void TMemoryStream::SetSize(size_t size) {
    bytes_.resize(size);
    SetPointer(bytes_.data(), bytes_.size());
}

void TMemoryStream::Reserve(size_t capacity) {
    bytes_.reserve(capacity);
    // Reserving may move the bytes, so the base class needs the new address.
    SetPointer(bytes_.data(), bytes_.size());
}

void TMemoryStream::Clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
    SetPointer(bytes_.data(), 0);
}

TReadOnlyStream::TReadOnlyStream(const void* data, size_t size) {
    // A null pointer with size 0 is accepted, since Read returns before it touches the memory.
    if (data == nullptr && size != 0) throw EArgumentException("TReadOnlyStream: no memory for a non-empty block");
    SetPointer(static_cast<const uint8_t*>(data), size);
}

// ---- TFileStream ----------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TMode mode) : fileName_(fileName) {
    const int flags = mode == TMode::fmCreate ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    do {
        fd_ = ::open(fileName.c_str(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw EOSError(std::string(mode == TMode::fmCreate ? "Cannot create file \"" : "Cannot open file \"") +
                           fileName + "\"",
                       errno);
}

TFileStream::~TFileStream() {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (fd_ >= 0) ::close(fd_);
}

// Loops because read may deliver less than asked before the end, for instance from a pipe; a short
// result here therefore means that read reported the end.
size_t TFileStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EOSError("Cannot read file \"" + fileName_ + "\"", errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EOSError("Cannot write file \"" + fileName_ + "\"", errno);
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = SEEK_SET;
    switch (origin) {
        case TSeekOrigin::soBeginning: whence = SEEK_SET; break;
        case TSeekOrigin::soCurrent: whence = SEEK_CUR; break;
        case TSeekOrigin::soEnd: whence = SEEK_END; break;
        default: throw EArgumentException("Seek: unknown origin");
    }
    // Unlike the memory streams, lseek allows a place past the end of a regular file; reading
    // there returns 0.
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) throw EOSError("Cannot seek in file \"" + fileName_ + "\"", errno);
    return static_cast<int64_t>(at);
}

int64_t TFileStream::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw EOSError("Cannot read the size of file \"" + fileName_ + "\"", errno);
    return static_cast<int64_t>(st.st_size);
}

// ---- TBase64DecodingStream ------------------------------------------------------------

namespace {

// Both markers have bit 7 set while sextets stay below 64, so one OR over four table values shows
// whether a group holds anything but alphabet characters.
constexpr uint8_t kNotSextet = 0x80;
constexpr uint8_t kPad = 0x81;

constexpr std::array<uint8_t, 256> MakeSextetTable() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = kNotSextet;
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The bound of 64 leaves out the literal's closing zero byte, which stays marked as outside
    // the alphabet.
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
    table['='] = kPad;
    return table;
}

constexpr std::array<uint8_t, 256> kSextet = MakeSextetTable();

// The text read from the source at a time; large enough that the source's Read is called
// rarely, small enough to stay in the first-level cache with the output.
constexpr size_t kInputChunk = 16 * 1024;

}  // namespace

// The source is held by reference and must outlive this stream.
TBase64DecodingStream::TBase64DecodingStream(TStream& source, TMode mode)
    : source_(source), mode_(mode), in_(new uint8_t[kInputChunk]) {}

TBase64DecodingStream::~TBase64DecodingStream() = default;

// Groups of four alphabet characters are decoded straight into the caller's buffer; only a
// group broken by a skipped character, padding or the end of a chunk goes character by
// character through quad_. Decoded bytes that do not fit the caller's buffer wait in out_.
size_t TBase64DecodingStream::Read(void* buffer, size_t count) {
    if (count == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t produced = 0;

    // Hands over what fits and parks the rest in out_, overwriting it. That is sound because Read
    // drains earlier leftovers first and enters the loop only while the caller still has room.
    const auto emit = [&](const uint8_t* bytes, size_t n) {
        const size_t now = std::min(n, count - produced);
        std::memcpy(out + produced, bytes, now);
        produced += now;
        outSize_ = static_cast<uint8_t>(n - now);
        outPos_ = 0;
        std::memcpy(out_, bytes + now, n - now);
    };
    // The end of the data: two sextets of an incomplete group carry one byte, three carry
    // two, a lone sextet carries none.
    const auto finish = [&] {
        uint8_t bytes[2];
        size_t n = 0;
        // "TQ==" gives sextets 19 and 16, so quad_ is 1232 and 1232 >> 4 is 77, "M". "TWE=" gives
        // 79236, whose shifts by 10 and 2 yield the bytes 77 and 97, "Ma".
        if (quadCount_ == 2) {
            bytes[0] = static_cast<uint8_t>(quad_ >> 4);
            n = 1;
        } else if (quadCount_ == 3) {
            bytes[0] = static_cast<uint8_t>(quad_ >> 10);
            bytes[1] = static_cast<uint8_t>(quad_ >> 2);
            n = 2;
        }
        quad_ = 0;
        quadCount_ = 0;
        ended_ = true;
        inSize_ = inPos_ = 0;
        if (n != 0) emit(bytes, n);
    };

    // Reading "TWFu" one byte at a time decodes the whole group in the first call, which returns
    // "M" and leaves "an" here for the next two.
    if (outPos_ < outSize_) {
        const size_t n = std::min<size_t>(count, outSize_ - outPos_);
        std::memcpy(out, out_ + outPos_, n);
        outPos_ = static_cast<uint8_t>(outPos_ + n);
        produced = n;
    }

    while (produced < count && !ended_) {
        if (inPos_ == inSize_) {
            // Reads ahead of what is decoded, so the source's position does not show the progress,
            // and other reads from it meanwhile would take text away from this stream.
            inSize_ = source_.Read(in_.get(), kInputChunk);
            inPos_ = 0;
            if (inSize_ == 0) {
                finish();
                break;
            }
        }
        const uint8_t* text = in_.get();
        size_t pos = inPos_;

        // An unfinished group must be completed by the character loop first; starting here would
        // shift the group boundaries.
        if (quadCount_ == 0) {
            // Whole groups while both the text and the caller's room last.
            size_t groups = std::min((inSize_ - pos) / 4, (count - produced) / 3);
            uint8_t* dst = out + produced;
            // The group count already bounds both buffers, so the loop needs no checks of its own:
            // 10 characters and room for 5 bytes give min(2, 1), one group.
            while (groups != 0) {
                const uint32_t a = kSextet[text[pos]], b = kSextet[text[pos + 1]], c = kSextet[text[pos + 2]],
                               d = kSextet[text[pos + 3]];
                // pos still points at the start of this group, so the character loop reads it
                // again from there.
                if ((a | b | c | d) & 0x80) break;
                const uint32_t bits = a << 18 | b << 12 | c << 6 | d;
                dst[0] = static_cast<uint8_t>(bits >> 16);
                dst[1] = static_cast<uint8_t>(bits >> 8);
                dst[2] = static_cast<uint8_t>(bits);
                dst += 3;
                pos += 4;
                --groups;
            }
            produced = static_cast<size_t>(dst - out);
            if (produced == count || pos == inSize_) {
                inPos_ = pos;
                continue;
            }
        }

        // One character at a time until a group completes, padding ends the data or the
        // chunk runs out.
        while (pos < inSize_) {
            const uint8_t ch = text[pos++];
            const uint8_t v = kSextet[ch];
            if (v < 64) {
                // quad_ and quadCount_ are members, so a group survives skipped characters and
                // chunk boundaries.
                quad_ = quad_ << 6 | v;
                if (++quadCount_ == 4) {
                    const uint8_t bytes[3] = {static_cast<uint8_t>(quad_ >> 16), static_cast<uint8_t>(quad_ >> 8),
                                              static_cast<uint8_t>(quad_)};
                    quad_ = 0;
                    quadCount_ = 0;
                    emit(bytes, 3);
                    break;
                }
            } else if (v == kPad) {
                finish();  // what follows the padding is not read
                break;
            } else if (mode_ == TMode::Strict) {
                inPos_ = pos;
                throw EReadError("Base64 text holds a character outside the alphabet (code " +
                                 std::to_string(static_cast<unsigned>(ch)) + ")");
            }
        }
        // finish has reset both input indexes; storing pos after it would put inPos_ past inSize_.
        if (!ended_) inPos_ = pos;
    }
    position_ += static_cast<int64_t>(produced);
    return produced;
}

int64_t TBase64DecodingStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Only moves that go nowhere are accepted, which is enough for Position(). Offsets from soEnd
    // are refused even if they would land here, as the decoded length is not known ahead.
    if ((origin == TSeekOrigin::soCurrent && offset == 0) ||
        (origin == TSeekOrigin::soBeginning && offset == position_))
        return position_;
    throw EStreamError("A Base64 decoding stream reads only forward");
}

}  // namespace quenvail::rtl
