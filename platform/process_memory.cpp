// The allocator's settings for a short process, through mallopt.
#include "platform/process_memory.h"

#include <malloc.h>

namespace platform {

void keep_memory_until_exit() {
  constexpr int NEVER_MAPPED_ALONE = 32 << 20;  // the most the allocator takes
  constexpr int NEVER_TRIMMED = 1 << 30;
  constexpr int HEAP_STEP = 1 << 20;
  (void)::mallopt(M_MMAP_THRESHOLD, NEVER_MAPPED_ALONE);
  (void)::mallopt(M_TRIM_THRESHOLD, NEVER_TRIMMED);
  (void)::mallopt(M_TOP_PAD, HEAP_STEP);
}

}  // namespace platform
