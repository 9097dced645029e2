#pragma once

namespace horavex::platform {

// libsystemd, opened the first time one of its functions is needed rather than by the dynamic
// loader at start: the recorder must be running its own code within a millisecond of its start,
// and libsystemd brings half a dozen libraries of its own. Nothing when the library or the
// function is missing.
void* SystemdSymbol(const char* name);

// The function `name` of libsystemd, typed by its declaration in the systemd headers:
//   static const auto send = SystemdFunction<decltype(sd_journal_sendv)>("sd_journal_sendv");
template <class Function> Function* SystemdFunction(const char* name) {
    return reinterpret_cast<Function*>(SystemdSymbol(name));
}

} // namespace horavex::platform
