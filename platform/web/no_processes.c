// A page starts no processes: the browser toolchain's C library declares posix_spawnp but has
// none, so it fails here with ENOSYS and the caller says it could not start the helper.
#include <errno.h>
#include <spawn.h>

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  (void)pid, (void)file, (void)actions, (void)attributes, (void)argv, (void)envp;
  return ENOSYS;
}
