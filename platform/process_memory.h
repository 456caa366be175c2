// How the process takes its memory from the system.
#pragma once

namespace platform {

// Called once, at the start of the program: from then on every allocation,
// however large, comes from the heap, which grows in steps of a megabyte of
// address space and gives nothing back before the process ends. A run is
// short and its memory is bounded by the formats, whatever the song; left
// to itself the allocator maps and unmaps each file's 128 KiB block cache on
// its own and grows and trims the heap by small steps, each a system call
// and the unmapping a flush of the page tables. Pages are still touched only
// when used, so the peak memory is unchanged.
void keep_memory_until_exit();

}  // namespace platform
