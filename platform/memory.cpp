/*
 * Sets glibc's process-wide cap on malloc arenas through mallopt.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace platform::memory {

void share_one_arena() { mallopt(M_ARENA_MAX, 1); }

}  // namespace platform::memory
