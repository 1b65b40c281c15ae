#pragma once
// Readable forms of a failure for log lines and standard error.
#include <exception>
#include <string>

namespace base {

// "<demangled type>: <message>" for a std::exception, the type alone for
// anything else, "no failure" for null.
std::string describe_failure(std::exception_ptr error);

// The demangled type alone ("std::runtime_error"; "unknown failure" when
// the type cannot be told, "no failure" for null): for lines that must not
// carry the message's content.
std::string failure_type(std::exception_ptr error);

// The message alone: what() of a std::exception, "unknown error" for
// anything else (and for null). For lines that show what went wrong, not
// where.
std::string failure_message(std::exception_ptr error);

}  // namespace base
