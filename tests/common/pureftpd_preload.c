/* A library the pure-ftpd fixture (tests/common/pureftpdserver.h) preloads
 * into the pure-ftpd it starts, so that the server keeps to the test's own
 * folders and tells the test what it received:
 *
 * - Its log goes to the file ZEV_PUREFTPD_LOG names (appended, one line an
 *   entry) instead of the system log, which the tests must not write to
 *   and which a test machine may not have. The file is opened at load,
 *   before the server chroots its sessions, and every process it forks
 *   writes to that one descriptor.
 * - During a transfer the server reads its control connection itself and
 *   logs nothing of what comes: it compares it with ABOR and QUIT and ends
 *   the transfer on either. An ABOR found there is logged here in the
 *   server's words for a command, so that its log shows every ABOR.
 * - Its session table (the "scoreboard" its who-is-online tool reads),
 *   which it keeps at a path built into it below /var/run, is refused: the
 *   server then goes on without one, as it does where it cannot make it.
 *
 * Every other call goes straight through.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

/* The folder of the session table, as the server is built; /var/run is a
 * link to /run on current systems, and either name may be used. */
static const char *const table_folders[] = {"/var/run/pure-ftpd", "/run/pure-ftpd"};

static int log_descriptor = -1;

__attribute__((constructor)) static void loaded(void)
{
    const char *path = getenv("ZEV_PUREFTPD_LOG");
    if (path && *path)
        log_descriptor = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

/* The function this library stands in front of, looked up on each call. */
#define NEXT(name) ((__typeof__(name) *)dlsym(RTLD_NEXT, #name))

static int in_table_folder(const char *path)
{
    for (size_t i = 0; i < sizeof(table_folders) / sizeof(table_folders[0]); ++i) {
        const size_t length = strlen(table_folders[i]);
        if (strncmp(path, table_folders[i], length) == 0 && (path[length] == '\0' || path[length] == '/'))
            return 1;
    }
    return 0;
}

/* One entry a write, so that the entries of processes writing at once do
 * not interleave. */
static void log_entry(const char *format, va_list arguments)
{
    if (log_descriptor < 0)
        return;
    char line[4096];
    int length = vsnprintf(line, sizeof(line) - 1, format, arguments);
    if (length < 0)
        return;
    if (length > (int)sizeof(line) - 2)
        length = (int)sizeof(line) - 2;
    line[length++] = '\n';
    const int saved = errno;
    while (write(log_descriptor, line, (size_t)length) < 0 && errno == EINTR) {
    }
    errno = saved;
}

static void log_text(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    log_entry(format, arguments);
    va_end(arguments);
}

void openlog(const char *ident, int option, int facility)
{
    (void)ident;
    (void)option;
    (void)facility;
}

void closelog(void)
{
}

void vsyslog(int priority, const char *format, va_list arguments)
{
    (void)priority;
    log_entry(format, arguments);
}

void syslog(int priority, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsyslog(priority, format, arguments);
    va_end(arguments);
}

/* What a build with _FORTIFY_SOURCE calls in place of syslog. */
void __syslog_chk(int priority, int flag, const char *format, ...)
{
    (void)flag;
    va_list arguments;
    va_start(arguments, format);
    vsyslog(priority, format, arguments);
    va_end(arguments);
}

void __vsyslog_chk(int priority, int flag, const char *format, va_list arguments)
{
    (void)flag;
    vsyslog(priority, format, arguments);
}

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    if (in_table_folder(path)) {
        errno = EACCES;
        return -1;
    }
    return NEXT(open)(path, flags, mode);
}

int mkdir(const char *path, mode_t mode)
{
    if (in_table_folder(path)) {
        errno = EACCES;
        return -1;
    }
    return NEXT(mkdir)(path, mode);
}

/* The server removes a finished session's entry by name. */
int unlink(const char *path)
{
    if (in_table_folder(path)) {
        errno = ENOENT;
        return -1;
    }
    return NEXT(unlink)(path);
}

int strncasecmp(const char *text, const char *word, size_t length)
{
    const int order = NEXT(strncasecmp)(text, word, length);
    if (order == 0 && length == 4 && strcmp(word, "ABOR") == 0)
        log_text("[DEBUG] Command [abor] [] (during a transfer)");
    return order;
}
