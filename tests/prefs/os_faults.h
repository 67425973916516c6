#pragma once
// Makes the operating system refuse the preference store's file work under one folder, the way a
// read-only folder or file, an unreadable file or a full disk would, even when the tests run as root
// (where permissions stop nothing). It replaces system calls of SQLite's own file layer, so SQLite
// meets the errors exactly where it would meet the real ones; other programs and this test's own
// file handling are not affected. One at a time; everything is restored on destruction.
#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace rf::test {

class OsFaults {
 public:
  enum class Kind {
    read_only_folder,  // nothing can be created or removed in it; files in it stay writable
    read_only_file,    // the store file opens for reading only
    unreadable_file,   // the store file does not open at all
    disk_full,         // nothing under the folder can grow or be written
  };

  OsFaults(Kind kind, const std::filesystem::path& folder, std::string file_name = "prefs.sqlite3")
      : vfs_(sqlite3_vfs_find("unix")) {
    state().kind = kind;
    state().folder = std::filesystem::weakly_canonical(folder).string();
    state().file = state().folder + "/" + file_name;
    state().fds.clear();
    // Files already open under the folder are affected too.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
      if (!ec && under(target.c_str())) state().fds.insert(std::stoi(entry.path().filename().string()));
    }
    for (const Hook& h : hooks()) {
      *h.original = vfs_->xGetSystemCall(vfs_, h.name);
      // A call this build of SQLite does not use needs no fault.
      if (*h.original) vfs_->xSetSystemCall(vfs_, h.name, h.replacement);
    }
  }
  ~OsFaults() {
    for (const Hook& h : hooks())
      if (*h.original) vfs_->xSetSystemCall(vfs_, h.name, nullptr);
    state().fds.clear();
  }
  OsFaults(const OsFaults&) = delete;
  OsFaults& operator=(const OsFaults&) = delete;

 private:
  struct State {
    Kind kind = Kind::read_only_folder;
    std::string folder, file;
    std::set<int> fds;  // open descriptors of files under the folder
  };
  static State& state() {
    static State s;
    return s;
  }
  static bool under(const char* path) {
    const std::string p = path ? path : "";
    return p == state().folder || p.rfind(state().folder + "/", 0) == 0;
  }
  static bool exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
  }
  static int refuse(int error) {
    errno = error;
    return -1;
  }

  using OpenFn = int (*)(const char*, int, int);
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
  using TruncateFn = int (*)(int, off_t);
  using AllocateFn = int (*)(int, off_t, off_t);
  using PathFn = int (*)(const char*);
  using AccessFn = int (*)(const char*, int);
  using CloseFn = int (*)(int);
  using MkdirFn = int (*)(const char*, mode_t);

  static inline sqlite3_syscall_ptr open_, close_, write_, pwrite_, pwrite64_, ftruncate_, fallocate_, unlink_,
      access_, mkdir_, rmdir_;

  static int fake_open(const char* path, int flags, int mode) {
    if (under(path)) {
      const bool writing = (flags & O_ACCMODE) != O_RDONLY;
      const bool is_file = path == state().file;
      switch (state().kind) {
        case Kind::read_only_folder:
          if ((flags & O_CREAT) && !exists(path)) return refuse(EACCES);
          break;
        case Kind::read_only_file:
          if (is_file && writing) return refuse(EACCES);
          break;
        case Kind::unreadable_file:
          if (is_file) return refuse(EACCES);
          break;
        case Kind::disk_full:
          break;
      }
    }
    const int fd = reinterpret_cast<OpenFn>(open_)(path, flags, mode);
    if (fd >= 0) {
      if (under(path))
        state().fds.insert(fd);
      else
        state().fds.erase(fd);
    }
    return fd;
  }
  static bool full(int fd) { return state().kind == Kind::disk_full && state().fds.count(fd); }
  static int fake_close(int fd) {
    state().fds.erase(fd);
    return reinterpret_cast<CloseFn>(close_)(fd);
  }
  static ssize_t fake_write(int fd, const void* data, size_t n) {
    return full(fd) ? refuse(ENOSPC) : reinterpret_cast<WriteFn>(write_)(fd, data, n);
  }
  static ssize_t fake_pwrite(int fd, const void* data, size_t n, off_t at) {
    return full(fd) ? refuse(ENOSPC) : reinterpret_cast<PwriteFn>(pwrite_)(fd, data, n, at);
  }
  static ssize_t fake_pwrite64(int fd, const void* data, size_t n, off_t at) {
    return full(fd) ? refuse(ENOSPC) : reinterpret_cast<PwriteFn>(pwrite64_)(fd, data, n, at);
  }
  static int fake_ftruncate(int fd, off_t size) {
    struct stat st;
    if (full(fd) && ::fstat(fd, &st) == 0 && size > st.st_size) return refuse(ENOSPC);
    return reinterpret_cast<TruncateFn>(ftruncate_)(fd, size);
  }
  static int fake_fallocate(int fd, off_t at, off_t n) {
    return full(fd) ? ENOSPC : reinterpret_cast<AllocateFn>(fallocate_)(fd, at, n);
  }
  static bool folder_locked(const char* path) { return state().kind == Kind::read_only_folder && under(path); }
  static int fake_unlink(const char* path) {
    return folder_locked(path) ? refuse(EACCES) : reinterpret_cast<PathFn>(unlink_)(path);
  }
  static int fake_rmdir(const char* path) {
    return folder_locked(path) ? refuse(EACCES) : reinterpret_cast<PathFn>(rmdir_)(path);
  }
  static int fake_mkdir(const char* path, mode_t mode) {
    return folder_locked(path) ? refuse(EACCES) : reinterpret_cast<MkdirFn>(mkdir_)(path, mode);
  }
  static int fake_access(const char* path, int how) {
    if (how & W_OK) {
      const Kind k = state().kind;
      if ((k == Kind::read_only_folder && path == state().folder) ||
          ((k == Kind::read_only_file || k == Kind::unreadable_file) && path == state().file))
        return refuse(EACCES);
    }
    if ((how & R_OK) && state().kind == Kind::unreadable_file && path == state().file) return refuse(EACCES);
    return reinterpret_cast<AccessFn>(access_)(path, how);
  }

  struct Hook {
    const char* name;
    sqlite3_syscall_ptr* original;
    sqlite3_syscall_ptr replacement;
  };
  static const std::vector<Hook>& hooks() {
    static const std::vector<Hook> list = {
        {"open", &open_, reinterpret_cast<sqlite3_syscall_ptr>(fake_open)},
        {"close", &close_, reinterpret_cast<sqlite3_syscall_ptr>(fake_close)},
        {"write", &write_, reinterpret_cast<sqlite3_syscall_ptr>(fake_write)},
        {"pwrite", &pwrite_, reinterpret_cast<sqlite3_syscall_ptr>(fake_pwrite)},
        {"pwrite64", &pwrite64_, reinterpret_cast<sqlite3_syscall_ptr>(fake_pwrite64)},
        {"ftruncate", &ftruncate_, reinterpret_cast<sqlite3_syscall_ptr>(fake_ftruncate)},
        {"fallocate", &fallocate_, reinterpret_cast<sqlite3_syscall_ptr>(fake_fallocate)},
        {"unlink", &unlink_, reinterpret_cast<sqlite3_syscall_ptr>(fake_unlink)},
        {"rmdir", &rmdir_, reinterpret_cast<sqlite3_syscall_ptr>(fake_rmdir)},
        {"mkdir", &mkdir_, reinterpret_cast<sqlite3_syscall_ptr>(fake_mkdir)},
        {"access", &access_, reinterpret_cast<sqlite3_syscall_ptr>(fake_access)},
    };
    return list;
  }

  sqlite3_vfs* vfs_;
};

}  // namespace rf::test
