#pragma once

#include <stdexcept>
#include <string>

namespace horavex::platform {

// A failed store operation. what() reads like "<file>: <what went wrong>".
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace horavex::platform
