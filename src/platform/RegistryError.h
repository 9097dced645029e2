#pragma once

#include <stdexcept>
#include <string>

namespace horavex::platform {

// A failed store operation. what() reads like "<file>: <what went wrong>".
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another program held the store's lock for longer than this connection waits.
class RegistryBusy : public RegistryError {
public:
    using RegistryError::RegistryError;
};

} // namespace horavex::platform
