#pragma once

#include <stdexcept>
#include <string>

// A request the workbench cannot answer, with the HTTP status that says why (400 a bad request,
// 403 a name that leads outside the directory, 404 nothing there, 413 too large, 422 a file that
// cannot be read as what it claims to be) and a sentence for the user.
class workbench_error : public std::runtime_error {
public:
    workbench_error(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};
