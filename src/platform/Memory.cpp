/*
 * Hands freed heap memory back through malloc_trim; true when some was released.
 */
#include "Memory.h"

#include <malloc.h>

namespace horavex::platform {

bool GiveBackFreeMemory() {
    return ::malloc_trim(0) != 0;
}

} // namespace horavex::platform
