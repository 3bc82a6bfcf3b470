// LD_PRELOAD library: every call that would cross the network on a file share (folder open, listing,
// item stat, attribute read) waits LAT_US microseconds first (default 500), as on a share a round
// trip away whose server answers any number of requests at once. It slows the whole process, so it
// measures a scan of a share without a share:
//
//   LAT_US=500 LD_PRELOAD=build/bench/liblatshim.so build/bench/zentorra-bench scan /tmp/tree
//
// The calls are the ones the scan makes: openat/open, getdents64, fstatat/statx (also through
// syscall()) and the getxattr family, getxattrat included.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

static long lat_ns = -1;
static void lat(void) {
  if (lat_ns < 0) { const char *e = getenv("LAT_US"); lat_ns = e ? atol(e) * 1000 : 500000; }
  if (lat_ns) { struct timespec t = {lat_ns / 1000000000, lat_ns % 1000000000}; nanosleep(&t, 0); }
}
#define REAL(ret, name, ...) static ret (*real_##name)(__VA_ARGS__); if (!real_##name) real_##name = dlsym(RTLD_NEXT, #name)

long syscall(long n, ...) {
  va_list ap; va_start(ap, n);
  long a = va_arg(ap, long), b = va_arg(ap, long), c = va_arg(ap, long), d = va_arg(ap, long),
       e = va_arg(ap, long), f = va_arg(ap, long);
  va_end(ap);
  REAL(long, syscall, long, ...);
  if (n == SYS_getdents64 || n == 464 /* getxattrat */ || n == SYS_newfstatat || n == SYS_statx) lat();
  return real_syscall(n, a, b, c, d, e, f);
}
int fstatat(int fd, const char *p, struct stat *s, int fl) { REAL(int, fstatat, int, const char *, struct stat *, int); lat(); return real_fstatat(fd, p, s, fl); }
int fstatat64(int fd, const char *p, struct stat64 *s, int fl) { REAL(int, fstatat64, int, const char *, struct stat64 *, int); lat(); return real_fstatat64(fd, p, s, fl); }
int statx(int fd, const char *p, int fl, unsigned m, struct statx *s) { REAL(int, statx, int, const char *, int, unsigned, struct statx *); lat(); return real_statx(fd, p, fl, m, s); }
ssize_t getxattr(const char *p, const char *n, void *v, size_t z) { REAL(ssize_t, getxattr, const char *, const char *, void *, size_t); lat(); return real_getxattr(p, n, v, z); }
ssize_t lgetxattr(const char *p, const char *n, void *v, size_t z) { REAL(ssize_t, lgetxattr, const char *, const char *, void *, size_t); lat(); return real_lgetxattr(p, n, v, z); }
ssize_t fgetxattr(int fd, const char *n, void *v, size_t z) { REAL(ssize_t, fgetxattr, int, const char *, void *, size_t); lat(); return real_fgetxattr(fd, n, v, z); }
int openat(int fd, const char *p, int fl, ...) { va_list ap; va_start(ap, fl); mode_t m = va_arg(ap, int); va_end(ap); REAL(int, openat, int, const char *, int, ...); lat(); return real_openat(fd, p, fl, m); }
int openat64(int fd, const char *p, int fl, ...) { va_list ap; va_start(ap, fl); mode_t m = va_arg(ap, int); va_end(ap); REAL(int, openat64, int, const char *, int, ...); lat(); return real_openat64(fd, p, fl, m); }
int open(const char *p, int fl, ...) { va_list ap; va_start(ap, fl); mode_t m = va_arg(ap, int); va_end(ap); REAL(int, open, const char *, int, ...); lat(); return real_open(p, fl, m); }
int open64(const char *p, int fl, ...) { va_list ap; va_start(ap, fl); mode_t m = va_arg(ap, int); va_end(ap); REAL(int, open64, const char *, int, ...); lat(); return real_open64(p, fl, m); }
