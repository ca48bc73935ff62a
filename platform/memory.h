#pragma once

// How the program's heap is kept.

namespace platform::memory {

// One malloc arena for every thread; call before any thread starts. The allocator would otherwise
// open an arena for each thread that allocates while another does (up to eight per core), and
// each keeps the pages it once used: here the threads other than the UI thread mostly wait on the
// network, and a thread's answer read on one of them left its pages in an arena of its own.
void share_one_arena();

}  // namespace platform::memory
