#pragma once

#include <string>
#include <string_view>

// Base of every exception the library raises.
class E_tanagrin_exception {
public:
    virtual ~E_tanagrin_exception() = default;
};

// Raised by error__report after its message has been written: it abandons the running library
// operation and unwinds to the interface method (or tool command) that called into the library.
class E_tanagrin_error : public E_tanagrin_exception {
public:
    E_tanagrin_error(std::string function, std::string message)
        : function_(std::move(function)), message_(std::move(message)) {}
    const std::string& function() const { return function_; }
    const std::string& message() const { return message_; }

private:
    std::string function_;
    std::string message_;
};

// Writes "\n***** ERROR: [function]: 'message'.\n" to the message sink
// (toolbox/foundation/message.h, standard output by default), then throws
// E_tanagrin_error.
[[noreturn]] void error__report(std::string_view function, std::string_view message);
[[noreturn]] void error__report_detail(std::string_view function, std::string_view message,
                                       std::string_view detail);

// Writes "\n***** WARNING: [function]: 'message'.\n" and returns.
void warning__report(std::string_view function, std::string_view message);
void warning__report_detail(std::string_view function, std::string_view message,
                            std::string_view detail);
