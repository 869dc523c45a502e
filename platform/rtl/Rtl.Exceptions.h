#pragma once
// The exception base every library's error family derives from, and the run-time
// library's own general errors.

#include <stdexcept>
#include <string>

namespace quenvail::rtl {

// Base of every exception the program raises on purpose: carries a message text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text could not be converted into a value (number, address, date).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: the caller cancels an operation without a message of its own.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};

// A stream or blob ended before the bytes it promised.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A stream is missing or refused a read or write.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A built-in resource is not linked into the program.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// A system call failed; carries its errno value.
class EOSError : public Exception {
public:
    EOSError(const std::string& context, int errorCode);
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// A caller passed an argument outside what the routine accepts.
class EArgumentException : public Exception {
public:
    using Exception::Exception;
};

// An index, offset or count lies outside the object it refers to.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// An integer division by zero, raised by the code before the processor would trap.
class EDivByZero : public Exception {
public:
    EDivByZero() : Exception("Division by zero") {}
    using Exception::Exception;
};

}  // namespace quenvail::rtl
