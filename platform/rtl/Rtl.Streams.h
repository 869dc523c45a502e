#pragma once
// Byte streams: a seekable source or sink of bytes that readers and writers share without
// knowing where the bytes live. Memory streams (owning, or read-only over bytes the caller
// keeps), file streams, and a stream that decodes Base64 read from another stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::rtl {

enum class TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Up to count bytes; fewer only at the end of the stream, 0 there.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes all count bytes or raises EStreamError; a stream that cannot be written raises.
    virtual size_t Write(const void* buffer, size_t count);
    // The new position; raises EStreamError when the stream cannot seek there.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Exactly count bytes or EReadError.
    void ReadBuffer(void* buffer, size_t count);
    void WriteBuffer(const void* buffer, size_t count) { Write(buffer, count); }
    void WriteBuffer(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
    // Copies count bytes from source's position (all that remains when count is 0); the
    // number copied.
    int64_t CopyFrom(TStream& source, int64_t count = 0);
};

// Reading and seeking over a block of memory. Seeking to a place before the start or past
// the end raises EStreamError and leaves the position where it was.
class TCustomMemoryStream : public TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(size_); }
    const uint8_t* Memory() const { return memory_; }

protected:
    void SetPointer(const uint8_t* memory, size_t size);
    size_t position_ = 0;

private:
    const uint8_t* memory_ = nullptr;
    size_t size_ = 0;
};

// A growing block of memory of its own. Writing at the position overwrites and extends;
// SetSize zero-fills what it adds and pulls the position back inside what remains.
class TMemoryStream : public TCustomMemoryStream {
public:
    size_t Write(const void* buffer, size_t count) override;
    void SetSize(size_t size);
    // Room for capacity bytes without a new allocation; the size stays.
    void Reserve(size_t capacity);
    void Clear();
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::span<const uint8_t> View() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads bytes the caller owns; it neither copies nor frees them and cannot be written.
class TReadOnlyStream : public TCustomMemoryStream {
public:
    TReadOnlyStream(const void* data, size_t size);
    explicit TReadOnlyStream(std::span<const uint8_t> bytes) : TReadOnlyStream(bytes.data(), bytes.size()) {}
};

// A file opened for reading (O_RDONLY) or created and truncated for writing (mode 0666
// under the umask); every descriptor close-on-exec. Failures of opening, reading, writing
// and seeking raise EOSError naming the file; interrupted calls are retried.
class TFileStream : public TStream {
public:
    enum class TMode : uint8_t { fmOpenRead = 0, fmCreate = 1 };
    TFileStream(const std::string& fileName, TMode mode);
    ~TFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

private:
    int fd_ = -1;
    std::string fileName_;
};

// Decodes the Base64 text that it reads from source (RFC 4648, "+/" alphabet). In skipping
// mode every character outside the alphabet is passed over, as data: URIs and mail bodies
// are read; in strict mode such a character raises EReadError. '=' ends the data (nothing
// after it is read); a last group of two or three characters gives one or two bytes, a
// lone last character none. Read only forward: Seek answers the position and refuses moves.
class TBase64DecodingStream : public TStream {
public:
    enum class TMode : uint8_t { Strict = 0, SkipOthers = 1 };
    TBase64DecodingStream(TStream& source, TMode mode);
    ~TBase64DecodingStream() override;

    size_t Read(void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    TStream& source_;
    TMode mode_;
    int64_t position_ = 0;
    std::unique_ptr<uint8_t[]> in_;  // undecoded text read ahead
    size_t inSize_ = 0;
    size_t inPos_ = 0;
    uint8_t out_[3] = {};            // decoded bytes that did not fit the caller's buffer
    uint8_t outSize_ = 0;
    uint8_t outPos_ = 0;
    uint32_t quad_ = 0;              // sextets of an incomplete group
    int quadCount_ = 0;
    bool ended_ = false;             // padding or the end of the source seen
};

}  // namespace quenvail::rtl
