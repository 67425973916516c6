// What the browser toolchain's C library lacks. A page starts no processes (posix_spawnp fails
// there: platform/web/no_processes.c), so there are no descriptors to keep from a child.
#pragma once
#include <spawn.h>

inline int posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t*, int) { return 0; }
