/*
 * Opens libsystemd on the first lookup, once per process, and hands out symbols from it or null.
 */
#include "Systemd.h"

#include <dlfcn.h>

namespace horavex::platform {

void* SystemdSymbol(const char* name) {
    static void* const library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

} // namespace horavex::platform
