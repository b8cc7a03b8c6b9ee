/* A library the tests preload (LD_PRELOAD) to make the disk fail or stall
 * where the program calls it, for the files below one folder only: the
 * test's own temporary folder. No file system is mounted and nothing of
 * the machine changes; every other file and descriptor goes straight
 * through.
 *
 * Taken from the environment at load, and changed by the tests through
 * zev_disk_faults_set (tests/common/diskfaults.h does; see below):
 *   ZEV_FAULT_FOLDER  the folder; empty or unset: no faults at all
 *   ZEV_FAULT_FLUSH   what a flush (fsync, fdatasync, aio_fsync) does:
 *                       ENOSPC, EIO     fails with that error
 *                       sleep=<ms>      takes that long, then succeeds;
 *                                       sync_file_range and the close of a
 *                                       file open for writing take as
 *                                       long (the last close of a file
 *                                       waits for the pages being written)
 *                     followed by "/<first>/<count>" it hits only the
 *                     flushes numbered first to first + count - 1 (from 1;
 *                     count 0: all from first on). A failed write-back is
 *                     reported once per open file, as "ENOSPC/1/1" does.
 *                     Every flush of a file below the folder is counted,
 *                     with or without a fault, since the folder or the
 *                     fault last changed; zev_disk_faults_flushes() gives
 *                     the count, so that a test sees each file flushed.
 *                     EINTR fails the flush as a signal interrupting it
 *                     would (for "EINTR/1/1": once). "sleep=<ms>,EIO"
 *                     (or ",ENOSPC") takes that long and then fails, as
 *                     a write-back that ends in an error does.
 *   ZEV_FAULT_WRITE   what a write does:
 *                       part=<n>        takes at most n bytes at a time
 *                       ENOSPC@<size>   takes nothing past size bytes of
 *                                       the file: a write across it is
 *                                       taken in part, the next one fails
 *                                       with ENOSPC; "ENOSPC@<size>,
 *                                       sleep=<ms>" (no blank) fails it
 *                                       only after that long, as a slow
 *                                       disk that fills
 *                       sleep=<ms>      blocks that long, then takes the
 *                                       data; "sleep=<ms>,ENOSPC" then
 *                                       fails with ENOSPC instead; each
 *                                       followed by "/<first>/<count>"
 *                                       hits only those writes, counted
 *                                       as the flushes are
 *                       room=<n>        a disk of n bytes: takes nothing
 *                                       past what makes the regular files
 *                                       below the folder (the one written
 *                                       counted even without a name) hold
 *                                       n bytes together; a write across
 *                                       it is taken in part, the next one
 *                                       fails with ENOSPC
 *
 *   ZEV_FAULT_FSTYPE  what fstatfs says of a file below the folder, or of
 *                     a folder there or the folder itself: its file system
 *                     is "tmpfs", "ext4", "btrfs", or one that is not local:
 *                     "nfs", "cifs", "fuse", "9p"
 *   ZEV_FAULT_TMPFILE EOPNOTSUPP: an unnamed file (O_TMPFILE) in the folder
 *                     or below is refused, as a file system without them
 *                     refuses it
 *   ZEV_FAULT_FOLDER_FLUSH
 *                     EIO or EINTR: a flush of the folder itself fails
 *                     with it; followed by "/<first>/<count>" only those
 *                     flushes of the folder.
 *                     Every flush of the folder is counted, fault or not,
 *                     since the folder or this fault last changed;
 *                     zev_disk_faults_folder_flushes() gives the count.
 *                     Flushes of the folders below it are counted apart,
 *                     in zev_disk_faults_folders_below_flushes(); followed
 *                     by ",below" (before any "/<first>/<count>") the
 *                     fault hits those instead of the folder itself.
 *   ZEV_FAULT_CLOSE   EIO: the close of a file below the folder that is
 *                     open for writing closes it and then reports EIO, as
 *                     a network or FUSE file system reports a write-back
 *                     it could not make; followed by "/<first>/<count>"
 *                     only those closes, counted as the flushes are.
 *                     EINTR does the same with EINTR, as a signal that
 *                     interrupts the file system's flush at the close.
 *                     "EIO,any" fails the close of a file open only for
 *                     reading as well, as a FUSE file system reports the
 *                     flush it makes at every close
 *   ZEV_FAULT_UNLINK  sleep=<ms>: removing a name below the folder (unlink,
 *                     unlinkat, rmdir) takes that long first, as on a
 *                     device that has stopped answering
 *                     exchange=<a>:<b>: just before the first removal of a
 *                     name below <a>, <a> and <b> (paths in the folder)
 *                     trade places (renameat2 RENAME_EXCHANGE), once until
 *                     the folder or the setting changes: as another user
 *                     who may write the folder does between a check of <a>
 *                     and its removal
 *   ZEV_FAULT_FSTAT   size0: fstat, and statx of a descriptor, say that a
 *                     regular file below the folder is empty
 *
 * The library takes them from the environment at load; a test changes
 * them later with zev_disk_faults_set (DiskFaults does), never in the
 * environment, which the program's threads may not read while the test
 * writes it. They are looked at on every call. At load the library also
 * takes LD_PRELOAD out of the environment: the servers and programs a test
 * starts run without it, unless the test names it for them.
 */
#define _GNU_SOURCE
#include <aio.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

/* Found with dlsym by the tests: the library is loaded. */
__attribute__((visibility("default"))) int zev_disk_faults_loaded = 1;

/* A setting's value. One replaced is kept, never freed (a thread may be
 * reading it still), and held by the one that replaced it, so that the
 * leak check does not count it lost. */
struct value {
    struct value *replaced;
    char text[];
};

/* The settings by name. The test's thread changes them under the lock;
 * the program's threads read the count and the values published last
 * without it: a child forked while another thread held it would wait for
 * it for ever. */
static struct {
    char name[64];
    struct value *value;
} settings[32];
static int settings_used;
static pthread_mutex_t settings_lock = PTHREAD_MUTEX_INITIALIZER;

/* ThreadSanitizer's notes of an order between threads, where it is loaded:
 * it does not see this library's own atomic accesses. */
extern void __tsan_acquire(void *address) __attribute__((weak));
extern void __tsan_release(void *address) __attribute__((weak));

static void noted_release(void *address)
{
    if (__tsan_release)
        __tsan_release(address);
}

static void noted_acquire(void *address)
{
    if (__tsan_acquire)
        __tsan_acquire(address);
}

static void store_setting(const char *name, size_t name_length, const char *value)
{
    const size_t length = strlen(value);
    struct value *copy = malloc(sizeof(struct value) + length + 1);
    if (!copy || name_length >= sizeof(settings[0].name)) {
        free(copy);
        return;
    }
    memcpy(copy->text, value, length + 1);
    pthread_mutex_lock(&settings_lock);
    int i = 0;
    while (i < settings_used
           && !(strncmp(settings[i].name, name, name_length) == 0 && settings[i].name[name_length] == '\0'))
        ++i;
    if (i < settings_used) {
        copy->replaced = settings[i].value;
        noted_release(&settings[i].value);
        __atomic_store_n(&settings[i].value, copy, __ATOMIC_RELEASE);
    } else if (i < (int)(sizeof(settings) / sizeof(settings[0]))) {
        memcpy(settings[i].name, name, name_length);
        settings[i].name[name_length] = '\0';
        copy->replaced = NULL;
        settings[i].value = copy;
        noted_release(&settings_used);
        __atomic_store_n(&settings_used, i + 1, __ATOMIC_RELEASE);
    } else {
        free(copy);
    }
    pthread_mutex_unlock(&settings_lock);
}

/* Found with dlsym by the tests (DiskFaults): sets one of the variables
 * above for this process; an empty value for none. */
__attribute__((visibility("default"))) void zev_disk_faults_set(const char *name, const char *value)
{
    store_setting(name, strlen(name), value);
}

extern char **environ;

__attribute__((constructor)) static void loaded(void)
{
    for (char **entry = environ; *entry; ++entry) {
        const char *equals = strchr(*entry, '=');
        if (strncmp(*entry, "ZEV_FAULT_", 10) == 0 && equals)
            store_setting(*entry, (size_t)(equals - *entry), equals + 1);
    }
    unsetenv("LD_PRELOAD");
}

/* The function this library stands in front of, looked up once. */
#define REAL(name)                                                              \
    ({                                                                          \
        static __typeof__(name) *real;                                          \
        __typeof__(name) *found = __atomic_load_n(&real, __ATOMIC_ACQUIRE);    \
        if (!found) {                                                           \
            found = (__typeof__(name) *)dlsym(RTLD_NEXT, #name);                \
            __atomic_store_n(&real, found, __ATOMIC_RELEASE);                  \
        }                                                                       \
        found;                                                                  \
    })

static const char *setting(const char *name)
{
    const int used = __atomic_load_n(&settings_used, __ATOMIC_ACQUIRE);
    noted_acquire(&settings_used);
    for (int i = 0; i < used; ++i) {
        if (strcmp(settings[i].name, name) == 0) {
            const struct value *value = __atomic_load_n(&settings[i].value, __ATOMIC_ACQUIRE);
            noted_acquire(&settings[i].value);
            return *value->text ? value->text : NULL;
        }
    }
    return NULL;
}

/* The path the system gives for fd, in path; 0 when there is none. */
static int descriptor_path(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return 1;
}

/* True when path is below the folder; with itself, also the folder. */
static int path_below_folder(const char *path, int itself)
{
    const char *folder = setting("ZEV_FAULT_FOLDER");
    if (!folder)
        return 0;
    const size_t folder_length = strlen(folder);
    return strncmp(path, folder, folder_length) == 0
        && (path[folder_length] == '/' || (itself && path[folder_length] == '\0'));
}

/* fstat as the system has it: this library stands in front of fstat too. */
static int real_fstat(int fd, struct stat *status);

/* True when fd is a regular file below the folder. */
static int below_folder(int fd)
{
    if (!setting("ZEV_FAULT_FOLDER"))
        return 0;
    struct stat status;
    if (real_fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    char path[PATH_MAX];
    return descriptor_path(fd, path, sizeof(path)) && path_below_folder(path, 0);
}

/* 1 when fd is the folder itself, 2 when it is a folder below it, else 0. */
static int folder_kind(int fd)
{
    if (!setting("ZEV_FAULT_FOLDER"))
        return 0;
    struct stat status;
    if (real_fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
        return 0;
    char path[PATH_MAX];
    if (!descriptor_path(fd, path, sizeof(path)) || !path_below_folder(path, 1))
        return 0;
    return path_below_folder(path, 0) ? 2 : 1;
}

static void sleep_ms(long ms)
{
    struct timespec rest = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

struct flush_fault {
    int error;     /* errno to fail with, 0 for none */
    long sleep_ms; /* time to take, 0 for none */
};

/* The sleep a stalling disk takes, whichever flush it is; 0 for none. */
static long stall_ms(void)
{
    const char *wanted = setting("ZEV_FAULT_FLUSH");
    return wanted && strncmp(wanted, "sleep=", 6) == 0 ? atol(wanted + 6) : 0;
}

static pthread_mutex_t count_lock = PTHREAD_MUTEX_INITIALIZER;

/* Calls of one kind counted under one folder and fault. */
struct counter {
    char folder[PATH_MAX];
    char fault[256];
    long count;
};

static struct counter flush_counter, write_counter, folder_flush_counter, folders_below_flush_counter;

static const char *setting_or_empty(const char *name)
{
    const char *value = setting(name);
    return value ? value : "";
}

/* The calls counted under the folder and the fault that setting names,
 * plus added: the count starts again when either changes. */
static long count_calls(struct counter *counter, const char *fault_setting, long added)
{
    const char *folder = setting_or_empty("ZEV_FAULT_FOLDER");
    const char *wanted = setting_or_empty(fault_setting);
    pthread_mutex_lock(&count_lock);
    if (strncmp(counter->folder, folder, sizeof(counter->folder)) != 0
        || strncmp(counter->fault, wanted, sizeof(counter->fault)) != 0) {
        snprintf(counter->folder, sizeof(counter->folder), "%s", folder);
        snprintf(counter->fault, sizeof(counter->fault), "%s", wanted);
        counter->count = 0;
    }
    counter->count += added;
    const long count = counter->count;
    pthread_mutex_unlock(&count_lock);
    return count;
}

/* True when the call numbered number is one that a fault's
 * "/<first>/<count>" names; every call without them. */
static int numbered(const char *wanted, long number)
{
    long first = 1;
    long count = 0;
    const char *range = strchr(wanted, '/');
    if (range)
        sscanf(range, "/%ld/%ld", &first, &count);
    return number >= first && (count <= 0 || number < first + count);
}

/* Found with dlsym by the tests (DiskFaults::flushes). */
__attribute__((visibility("default"))) long zev_disk_faults_flushes(void)
{
    return count_calls(&flush_counter, "ZEV_FAULT_FLUSH", 0);
}

/* Found with dlsym by the tests (DiskFaults::folderFlushes). */
__attribute__((visibility("default"))) long zev_disk_faults_folder_flushes(void)
{
    return count_calls(&folder_flush_counter, "ZEV_FAULT_FOLDER_FLUSH", 0);
}

/* Found with dlsym by the tests (DiskFaults::foldersBelowFlushes). */
__attribute__((visibility("default"))) long zev_disk_faults_folders_below_flushes(void)
{
    return count_calls(&folders_below_flush_counter, "ZEV_FAULT_FOLDER_FLUSH", 0);
}

/* What the next flush of fd meets. */
static struct flush_fault flush_fault(int fd)
{
    struct flush_fault fault = {0, 0};
    if (!below_folder(fd))
        return fault;
    const char *wanted = setting("ZEV_FAULT_FLUSH");
    const long number = count_calls(&flush_counter, "ZEV_FAULT_FLUSH", 1);
    if (!wanted || !numbered(wanted, number))
        return fault;

    if (strncmp(wanted, "ENOSPC", 6) == 0)
        fault.error = ENOSPC;
    else if (strncmp(wanted, "EIO", 3) == 0)
        fault.error = EIO;
    else if (strncmp(wanted, "EINTR", 5) == 0)
        fault.error = EINTR;
    else if (strncmp(wanted, "sleep=", 6) == 0) {
        fault.sleep_ms = atol(wanted + 6);
        if (strstr(wanted, ",EIO"))
            fault.error = EIO;
        else if (strstr(wanted, ",ENOSPC"))
            fault.error = ENOSPC;
    }
    return fault;
}

static int flush_with_faults(int fd, int (*flush)(int))
{
    const int folder = folder_kind(fd);
    if (folder) {
        const int below = folder == 2;
        const long number = count_calls(below ? &folders_below_flush_counter : &folder_flush_counter,
                                        "ZEV_FAULT_FOLDER_FLUSH", 1);
        const char *wanted = setting_or_empty("ZEV_FAULT_FOLDER_FLUSH");
        int error = 0;
        if (strncmp(wanted, "EIO", 3) == 0)
            error = EIO;
        else if (strncmp(wanted, "EINTR", 5) == 0)
            error = EINTR;
        if (error && below == (strstr(wanted, ",below") != NULL) && numbered(wanted, number)) {
            errno = error;
            return -1;
        }
        return flush(fd);
    }
    const struct flush_fault fault = flush_fault(fd);
    if (fault.sleep_ms > 0)
        sleep_ms(fault.sleep_ms);
    if (fault.error) {
        errno = fault.error;
        return -1;
    }
    return flush(fd);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    return flush_with_faults(fd, REAL(fsync));
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    return flush_with_faults(fd, REAL(fdatasync));
}

/* A background request that the fault decides: it ends at once with the
 * error, or after the sleep with success. glibc reads a request's state
 * from these two fields of the control block. */
static void *finish_later(void *argument)
{
    struct aiocb *request = argument;
    sleep_ms(stall_ms());
    request->__return_value = 0;
    __atomic_store_n(&request->__error_code, 0, __ATOMIC_RELEASE);
    return NULL;
}

__attribute__((visibility("default"))) int aio_fsync(int operation, struct aiocb *request)
{
    const struct flush_fault fault = flush_fault(request->aio_fildes);
    if (fault.error && fault.sleep_ms > 0)
        sleep_ms(fault.sleep_ms);
    if (fault.error) {
        request->__return_value = -1;
        request->__error_code = fault.error;
        return 0;
    }
    if (fault.sleep_ms > 0) {
        request->__error_code = EINPROGRESS;
        pthread_t thread;
        if (pthread_create(&thread, NULL, finish_later, request) == 0) {
            pthread_detach(thread);
            return 0;
        }
    }
    return REAL(aio_fsync)(operation, request);
}

__attribute__((visibility("default"))) int sync_file_range(int fd, off64_t offset, off64_t size, unsigned int flags)
{
    const long stall = stall_ms();
    if (stall > 0 && below_folder(fd))
        sleep_ms(stall);
    return REAL(sync_file_range)(fd, offset, size, flags);
}

static struct counter close_counter;

__attribute__((visibility("default"))) int close(int fd)
{
    const long stall = stall_ms();
    const char *failing = setting("ZEV_FAULT_CLOSE");
    int fails = 0;
    if (stall > 0 || failing) {
        const int mode = fcntl(fd, F_GETFL);
        const int writing = mode != -1 && (mode & O_ACCMODE) != O_RDONLY;
        const int any = mode != -1 && failing && strstr(failing, ",any");
        if ((writing || any) && below_folder(fd)) {
            if (stall > 0 && writing)
                sleep_ms(stall);
            if (failing && strncmp(failing, "EIO", 3) == 0)
                fails = EIO;
            else if (failing && strncmp(failing, "EINTR", 5) == 0)
                fails = EINTR;
            if (fails && !numbered(failing, count_calls(&close_counter, "ZEV_FAULT_CLOSE", 1)))
                fails = 0;
        }
    }
    const int result = REAL(close)(fd);
    if (result == 0 && fails) {
        /* Closed all the same, as the system does (an interrupted close
         * too: the descriptor is gone, the file system's flush perhaps
         * not run). */
        errno = fails;
        return -1;
    }
    return result;
}

/* What add_held adds up, one sum a thread: nftw hands its callback
 * nothing of ours. */
static __thread long long held_bytes;

static int add_held(const char *path, const struct stat *status, int kind, struct FTW *where)
{
    (void)path;
    (void)where;
    if (kind == FTW_F && S_ISREG(status->st_mode))
        held_bytes += status->st_size;
    return 0;
}

/* The bytes the regular files below the folder hold, fd's own file with
 * them even where it has no name. */
static long long held_below_folder(int fd)
{
    held_bytes = 0;
    nftw(setting_or_empty("ZEV_FAULT_FOLDER"), add_held, 16, FTW_PHYS);
    struct stat status;
    if (real_fstat(fd, &status) == 0 && status.st_nlink == 0)
        held_bytes += status.st_size;
    return held_bytes;
}

/* The most of size bytes a write at fd may take on a disk of room bytes
 * (ZEV_FAULT_WRITE "room=<n>"); -1 for none at all. */
static long long room_for(int fd, size_t size, long long room)
{
    struct stat status;
    if (real_fstat(fd, &status) != 0)
        return (long long)size;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || (fcntl(fd, F_GETFL) & O_APPEND))
        at = status.st_size;
    /* The file may grow by what the disk has left. */
    const long long most = (long long)status.st_size + (room - held_below_folder(fd)) - (long long)at;
    if (most <= 0)
        return -1;
    return most < (long long)size ? most : (long long)size;
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void *data, size_t size)
{
    const char *wanted = setting("ZEV_FAULT_WRITE");
    if (wanted && size > 0 && below_folder(fd)) {
        if (strncmp(wanted, "sleep=", 6) == 0) {
            if (numbered(wanted, count_calls(&write_counter, "ZEV_FAULT_WRITE", 1))) {
                sleep_ms(atol(wanted + 6));
                if (strstr(wanted, ",ENOSPC")) {
                    errno = ENOSPC;
                    return -1;
                }
            }
        } else if (strncmp(wanted, "part=", 5) == 0) {
            const size_t most = (size_t)atol(wanted + 5);
            if (most > 0 && size > most)
                size = most;
        } else if (strncmp(wanted, "ENOSPC@", 7) == 0) {
            const off_t limit = atol(wanted + 7);
            struct stat status;
            off_t at = lseek(fd, 0, SEEK_CUR);
            if ((fcntl(fd, F_GETFL) & O_APPEND) && fstat(fd, &status) == 0)
                at = status.st_size;
            if (at >= limit) {
                const char *slow = strstr(wanted, ",sleep=");
                if (slow)
                    sleep_ms(atol(slow + 7));
                errno = ENOSPC;
                return -1;
            }
            if ((off_t)size > limit - at)
                size = (size_t)(limit - at);
        } else if (strncmp(wanted, "room=", 5) == 0) {
            const long long most = room_for(fd, size, atoll(wanted + 5));
            if (most < 0) {
                errno = ENOSPC;
                return -1;
            }
            size = (size_t)most;
        }
    }
    return REAL(write)(fd, data, size);
}

/* ZEV_FAULT_READ, what a read of a file below the folder does:
 *   EIO@<offset>    gives nothing from offset on: a read across it is
 *                   given in part, the next one fails with EIO
 *   sleep=<ms>      blocks that long first; followed by "/<first>/<count>"
 *                   only those reads, counted as the writes are
 *   part=<n>        gives at most n bytes a read
 * Every byte read from a file below the folder is counted, fault or not,
 * since the folder or this fault last changed; zev_disk_faults_bytes_read()
 * gives the count. */

static struct counter bytes_read_counter;

/* Found with dlsym by the tests (DiskFaults::bytesRead). */
__attribute__((visibility("default"))) long zev_disk_faults_bytes_read(void)
{
    return count_calls(&bytes_read_counter, "ZEV_FAULT_READ", 0);
}

static ssize_t read_with_faults(int fd, void *data, size_t size);

__attribute__((visibility("default"))) ssize_t read(int fd, void *data, size_t size)
{
    const ssize_t got = read_with_faults(fd, data, size);
    if (got > 0 && setting("ZEV_FAULT_FOLDER") && below_folder(fd))
        count_calls(&bytes_read_counter, "ZEV_FAULT_READ", got);
    return got;
}

static ssize_t read_with_faults(int fd, void *data, size_t size)
{
    const char *wanted = setting("ZEV_FAULT_READ");
    if (wanted && size > 0 && strncmp(wanted, "part=", 5) == 0 && below_folder(fd)) {
        const size_t most = (size_t)atol(wanted + 5);
        if (most > 0 && size > most)
            size = most;
    }
    if (wanted && size > 0 && strncmp(wanted, "sleep=", 6) == 0 && below_folder(fd)) {
        static struct counter read_counter;
        if (numbered(wanted, count_calls(&read_counter, "ZEV_FAULT_READ", 1)))
            sleep_ms(atol(wanted + 6));
    }
    if (wanted && size > 0 && strncmp(wanted, "EIO@", 4) == 0 && below_folder(fd)) {
        const off_t limit = atol(wanted + 4);
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= limit) {
            errno = EIO;
            return -1;
        }
        if ((off_t)size > limit - at)
            size = (size_t)(limit - at);
    }
    return REAL(read)(fd, data, size);
}

/* What fstatfs says of a file below the folder (ZEV_FAULT_FSTYPE). */
__attribute__((visibility("default"))) int fstatfs(int fd, struct statfs *status)
{
    const int result = REAL(fstatfs)(fd, status);
    const char *wanted = setting("ZEV_FAULT_FSTYPE");
    if (result != 0 || !wanted || !(below_folder(fd) || folder_kind(fd)))
        return result;
    static const struct {
        const char *name;
        long type;
    } types[] = {{"tmpfs", 0x01021994}, {"ext4", 0xEF53},     {"btrfs", 0x9123683E}, {"nfs", 0x6969},
                 {"cifs", 0xFF534D42},  {"fuse", 0x65735546}, {"9p", 0x01021997}};
    for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); ++i) {
        if (strcmp(wanted, types[i].name) == 0)
            status->f_type = types[i].type;
    }
    return result;
}

/* The real path of path, relative to dirfd as the *at calls take it, in
 * resolved (PATH_MAX bytes); 0 when it has none. */
static int resolved_at(int dirfd, const char *path, char *resolved)
{
    if (path[0] == '/' || dirfd == AT_FDCWD)
        return realpath(path, resolved) != NULL;
    char folder[PATH_MAX];
    char joined[2 * PATH_MAX + 2];
    if (!descriptor_path(dirfd, folder, sizeof(folder)))
        return 0;
    snprintf(joined, sizeof(joined), "%s/%s", folder, path);
    return strlen(joined) < PATH_MAX && realpath(joined, resolved) != NULL;
}

/* True when an unnamed file made at path, relative to dirfd, is to be
 * refused (ZEV_FAULT_TMPFILE). */
static int unnamed_refused(int dirfd, const char *path, int flags)
{
    if ((flags & __O_TMPFILE) != __O_TMPFILE || strcmp(setting_or_empty("ZEV_FAULT_TMPFILE"), "EOPNOTSUPP") != 0)
        return 0;
    char full[PATH_MAX];
    return resolved_at(dirfd, path, full) && path_below_folder(full, 1);
}

/* openat and openat64, with an unnamed file refused where it is to be. */
static int open_with_faults(int (*open_at)(int, const char *, int, ...), int dirfd, const char *path, int flags,
                            va_list arguments)
{
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    if (unnamed_refused(dirfd, path, flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return open_at(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = open_with_faults(REAL(openat), dirfd, path, flags, arguments);
    va_end(arguments);
    return fd;
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = open_with_faults(REAL(openat64), dirfd, path, flags, arguments);
    va_end(arguments);
    return fd;
}

/* The full path of path relative to dirfd, without following its last
 * name (which may be a link, or gone by now); 0 when it has none. */
static int name_path(int dirfd, const char *path, char *full, size_t size)
{
    char folder[PATH_MAX];
    const char *slash = strrchr(path, '/');
    char parent[PATH_MAX];
    const char *name = path;
    if (slash) {
        snprintf(parent, sizeof(parent), "%.*s", (int)(slash - path), path);
        if (parent[0] == '\0')
            snprintf(parent, sizeof(parent), "/");
        name = slash + 1;
    } else {
        snprintf(parent, sizeof(parent), ".");
    }
    if (!resolved_at(dirfd, parent, folder))
        return 0;
    return snprintf(full, size, "%s/%s", folder, name) < (int)size;
}

static void unlink_exchange(const char *full);

/* A removal below the folder waits as ZEV_FAULT_UNLINK says. */
static void unlink_stall(int dirfd, const char *path)
{
    const char *wanted = setting("ZEV_FAULT_UNLINK");
    if (!wanted || !setting("ZEV_FAULT_FOLDER"))
        return;
    const int stalls = strncmp(wanted, "sleep=", 6) == 0;
    if (!stalls && strncmp(wanted, "exchange=", 9) != 0)
        return;
    char full[PATH_MAX];
    if (!name_path(dirfd, path, full, sizeof(full)) || !path_below_folder(full, 0))
        return;
    if (stalls)
        sleep_ms(atol(wanted + 6));
    else
        unlink_exchange(full);
}

static struct counter exchange_counter;

/* ZEV_FAULT_UNLINK "exchange=<a>:<b>" for the removal of full. */
static void unlink_exchange(const char *full)
{
    const char *wanted = setting_or_empty("ZEV_FAULT_UNLINK") + 9;
    const char *folder = setting_or_empty("ZEV_FAULT_FOLDER");
    const char *colon = strchr(wanted, ':');
    if (!colon)
        return;
    char first[PATH_MAX];
    char second[PATH_MAX];
    snprintf(first, sizeof(first), "%s/%.*s", folder, (int)(colon - wanted), wanted);
    snprintf(second, sizeof(second), "%s/%s", folder, colon + 1);
    const size_t length = strlen(first);
    if (strncmp(full, first, length) != 0 || full[length] != '/')
        return;
    if (count_calls(&exchange_counter, "ZEV_FAULT_UNLINK", 1) == 1)
        renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

__attribute__((visibility("default"))) int unlink(const char *path)
{
    unlink_stall(AT_FDCWD, path);
    return REAL(unlink)(path);
}

__attribute__((visibility("default"))) int unlinkat(int dirfd, const char *path, int flags)
{
    unlink_stall(dirfd, path);
    return REAL(unlinkat)(dirfd, path, flags);
}

__attribute__((visibility("default"))) int rmdir(const char *path)
{
    unlink_stall(AT_FDCWD, path);
    return REAL(rmdir)(path);
}

/* ZEV_FAULT_FSTAT: a call that found a file of mode at fd is to say that
 * a regular file below the folder is empty. */
static int says_empty(mode_t mode, int fd)
{
    return S_ISREG(mode) && strcmp(setting_or_empty("ZEV_FAULT_FSTAT"), "size0") == 0
        && below_folder(fd);
}

static int real_fstat(int fd, struct stat *status)
{
    return REAL(fstat)(fd, status);
}

__attribute__((visibility("default"))) int fstat(int fd, struct stat *status)
{
    const int result = REAL(fstat)(fd, status);
    if (result == 0 && says_empty(status->st_mode, fd))
        status->st_size = 0;
    return result;
}

__attribute__((visibility("default"))) int fstat64(int fd, struct stat64 *status)
{
    const int result = REAL(fstat64)(fd, status);
    if (result == 0 && says_empty(status->st_mode, fd))
        status->st_size = 0;
    return result;
}

/* ThreadSanitizer's fstat and fstat64 call the C library's __fxstat and
 * __fxstat64, not fstat: the same fault there. */
int __fxstat(int version, int fd, struct stat *status);
int __fxstat64(int version, int fd, struct stat64 *status);

__attribute__((visibility("default"))) int __fxstat(int version, int fd, struct stat *status)
{
    const int result = REAL(__fxstat)(version, fd, status);
    if (result == 0 && says_empty(status->st_mode, fd))
        status->st_size = 0;
    return result;
}

__attribute__((visibility("default"))) int __fxstat64(int version, int fd, struct stat64 *status)
{
    const int result = REAL(__fxstat64)(version, fd, status);
    if (result == 0 && says_empty(status->st_mode, fd))
        status->st_size = 0;
    return result;
}

__attribute__((visibility("default"))) int statx(int dirfd, const char *path, int flags, unsigned int mask,
                                                 struct statx *status)
{
    const int result = REAL(statx)(dirfd, path, flags, mask, status);
    if (result == 0 && (flags & AT_EMPTY_PATH) && path[0] == '\0' && says_empty(status->stx_mode, dirfd))
        status->stx_size = 0;
    return result;
}
