/* Tests only, preloaded into a program the test runs (LD_PRELOAD): fails
 * one of the program's looks (stat, lstat, fstat, fstatat, statx), reads
 * (read, pread), folder removals (rmdir, unlinkat of a folder), locks
 * (flock), folder listings (readdir) or folder makings (mkdir, mkdtemp)
 * with an errno, counted among those that touch a file under one folder,
 * so that a test can run a tool once per such call, failing each in turn.
 *
 *   CV_FAIL_UNDER=/t/work/   only calls on files below this folder count
 *                            (a path, or a descriptor open on such a file)
 *   CV_FAIL_KINDS=look,read  which calls count (also: rmdir, lock, list,
 *                            mkdir)
 *   CV_FAIL_AT=7             the 7th counted call fails (none without it);
 *                            "7+": the 7th and every one after it
 *   CV_FAIL_ERRNO=5          the errno it fails with (EIO without it)
 *   CV_FAIL_COUNT=/t/count   the number of calls counted so far is kept
 *                            there, and the failed call's name and file
 *                            written after it
 *
 * A program the sanitizers watch needs ASAN_OPTIONS=verify_asan_link_order=0. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *under(void)
{
    static const char *folder;
    static int read_;
    if (!read_) {
        folder = getenv("CV_FAIL_UNDER");
        read_ = 1;
    }
    return folder;
}

static int kind_on(const char *kind)
{
    const char *kinds = getenv("CV_FAIL_KINDS");
    return kinds && strstr(kinds, kind) != NULL;
}

static int starts_under(const char *path)
{
    const char *u = under();
    return u && *u && strncmp(path, u, strlen(u)) == 0;
}

/* The file a descriptor is open on, or the folder a relative name is in. */
static int fd_path(int fd, char *out, size_t size)
{
    char link[64];
    if (fd == AT_FDCWD)
        return getcwd(out, size) != NULL ? 0 : -1;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n < 0)
        return -1;
    out[n] = '\0';
    return 0;
}

static int path_counts(int dir, const char *name)
{
    char full[8192];
    if (!under())
        return 0;
    if (name && name[0] == '/')
        return starts_under(name);
    if (fd_path(dir, full, sizeof full - 1) != 0)
        return 0;
    if (name && *name) {
        strncat(full, "/", sizeof full - strlen(full) - 1);
        strncat(full, name, sizeof full - strlen(full) - 1);
    }
    return starts_under(full);
}

static long g_count;

/* Writes the text into path + tail, whatever else is intercepted. */
static void write_file(const char *path, const char *tail, const char *text, int len)
{
    char name[8300];
    snprintf(name, sizeof name, "%s%s", path, tail);
    int (*real_open)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    ssize_t (*real_write)(int, const void *, size_t) = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    const int fd = real_open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (len > 0)
        (void)!real_write(fd, text, (size_t)len);
    close(fd);
}

/* Whether this call fails: counted when it touches the folder. */
static int fails(const char *kind, const char *call, int dir, const char *name)
{
    if (!kind_on(kind) || !path_counts(dir, name))
        return 0;
    const long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
    const char *at = getenv("CV_FAIL_AT");
    const int failing = at && (atol(at) == n || (strchr(at, '+') && atol(at) <= n));
    const char *count = getenv("CV_FAIL_COUNT");
    if (count) {
        char line[8400], file[8192] = "", named[8200];
        int len = snprintf(line, sizeof line, "%ld\n", n);
        write_file(count, "", line, len);
        if (failing) {
            if (dir != AT_FDCWD || !name || name[0] != '/')
                fd_path(dir, file, sizeof file);
            len = snprintf(line, sizeof line, "%s %s%s%s\n", call, file, name && *name && *file ? "/" : "",
                           name ? name : "");
            snprintf(named, sizeof named, "%s", count);
            write_file(named, ".failed", line, len);
        }
    }
    if (!failing)
        return 0;
    const char *e = getenv("CV_FAIL_ERRNO");
    errno = e ? atoi(e) : EIO;
    return 1;
}

#define REAL(ret, name, ...) \
    static ret (*real)(__VA_ARGS__); \
    if (!real) \
        real = (ret (*)(__VA_ARGS__))dlsym(RTLD_NEXT, name)

int stat(const char *path, struct stat *st)
{
    REAL(int, "stat", const char *, struct stat *);
    return fails("look", "stat", AT_FDCWD, path) ? -1 : real(path, st);
}

int stat64(const char *path, struct stat64 *st)
{
    REAL(int, "stat64", const char *, struct stat64 *);
    return fails("look", "stat", AT_FDCWD, path) ? -1 : real(path, st);
}

int lstat(const char *path, struct stat *st)
{
    REAL(int, "lstat", const char *, struct stat *);
    return fails("look", "lstat", AT_FDCWD, path) ? -1 : real(path, st);
}

int lstat64(const char *path, struct stat64 *st)
{
    REAL(int, "lstat64", const char *, struct stat64 *);
    return fails("look", "lstat", AT_FDCWD, path) ? -1 : real(path, st);
}

int fstat(int fd, struct stat *st)
{
    REAL(int, "fstat", int, struct stat *);
    return fails("look", "fstat", fd, "") ? -1 : real(fd, st);
}

int fstat64(int fd, struct stat64 *st)
{
    REAL(int, "fstat64", int, struct stat64 *);
    return fails("look", "fstat", fd, "") ? -1 : real(fd, st);
}

int fstatat(int dir, const char *name, struct stat *st, int flags)
{
    REAL(int, "fstatat", int, const char *, struct stat *, int);
    return fails("look", "fstatat", dir, name) ? -1 : real(dir, name, st, flags);
}

int fstatat64(int dir, const char *name, struct stat64 *st, int flags)
{
    REAL(int, "fstatat64", int, const char *, struct stat64 *, int);
    return fails("look", "fstatat", dir, name) ? -1 : real(dir, name, st, flags);
}

int statx(int dir, const char *name, int flags, unsigned mask, struct statx *st)
{
    REAL(int, "statx", int, const char *, int, unsigned, struct statx *);
    return fails("look", "statx", dir, name) ? -1 : real(dir, name, flags, mask, st);
}

ssize_t read(int fd, void *buf, size_t n)
{
    REAL(ssize_t, "read", int, void *, size_t);
    return fails("read", "read", fd, "") ? -1 : real(fd, buf, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t at)
{
    REAL(ssize_t, "pread", int, void *, size_t, off_t);
    return fails("read", "pread", fd, "") ? -1 : real(fd, buf, n, at);
}

ssize_t pread64(int fd, void *buf, size_t n, off64_t at)
{
    REAL(ssize_t, "pread64", int, void *, size_t, off64_t);
    return fails("read", "pread", fd, "") ? -1 : real(fd, buf, n, at);
}

int rmdir(const char *path)
{
    REAL(int, "rmdir", const char *);
    return fails("rmdir", "rmdir", AT_FDCWD, path) ? -1 : real(path);
}

int unlinkat(int dir, const char *name, int flags)
{
    REAL(int, "unlinkat", int, const char *, int);
    if ((flags & AT_REMOVEDIR) && fails("rmdir", "unlinkat", dir, name))
        return -1;
    return real(dir, name, flags);
}

int flock(int fd, int op)
{
    REAL(int, "flock", int, int);
    return fails("lock", "flock", fd, "") ? -1 : real(fd, op);
}

struct dirent *readdir(DIR *dir)
{
    REAL(struct dirent *, "readdir", DIR *);
    return fails("list", "readdir", dirfd(dir), "") ? NULL : real(dir);
}

struct dirent64 *readdir64(DIR *dir)
{
    REAL(struct dirent64 *, "readdir64", DIR *);
    return fails("list", "readdir", dirfd(dir), "") ? NULL : real(dir);
}

int mkdir(const char *path, mode_t mode)
{
    REAL(int, "mkdir", const char *, mode_t);
    return fails("mkdir", "mkdir", AT_FDCWD, path) ? -1 : real(path, mode);
}

char *mkdtemp(char *pattern)
{
    REAL(char *, "mkdtemp", char *);
    return fails("mkdir", "mkdtemp", AT_FDCWD, pattern) ? NULL : real(pattern);
}
