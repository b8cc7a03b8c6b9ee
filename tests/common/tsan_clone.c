/* Linked into every test under ThreadSanitizer (ZEV_SANITIZE_THREAD).
 *
 * QProcess starts a child the way vfork does: clone with CLONE_VM |
 * CLONE_VFORK, the child running on the parent's memory until it execs.
 * ThreadSanitizer's clone interceptor then treats the child as a forked
 * process and rewrites its own state for it (after a fork of a threaded
 * process it stops following locks and forbids new threads), and that
 * state is the parent's, shared. The test that started a server then goes
 * on blind to its locks and reports races that are not there, or dies at
 * its next thread ("starting new threads after multi-threaded fork").
 *
 * This clone comes first for the process (the executable's symbols come
 * before every library's) and hands such a call on without CLONE_VM: the
 * child gets a copy of the memory, as fork gives it, and its changes stay
 * in it. CLONE_VFORK still holds the parent until the child has exec'd, and
 * QProcess's child reports a failure to the parent through a pipe, never
 * through memory, so nothing else changes. Built without the sanitizer,
 * as the fault library is: it only hands the call on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int clone_function(int (*)(void *), void *, int, void *, ...);

__attribute__((visibility("default"))) int clone(int (*function)(void *), void *stack, int flags, void *argument,
                                                 ...)
{
    /* The optional arguments, which the kernel reads only where flags ask
     * for them. */
    va_list more;
    va_start(more, argument);
    pid_t *parentTid = va_arg(more, pid_t *);
    void *tls = va_arg(more, void *);
    pid_t *childTid = va_arg(more, pid_t *);
    va_end(more);

    static clone_function *next;
    clone_function *found = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (!found) {
        found = (clone_function *)dlsym(RTLD_NEXT, "clone");
        __atomic_store_n(&next, found, __ATOMIC_RELEASE);
    }
    if ((flags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK))
        flags &= ~CLONE_VM;
    return found(function, stack, flags, argument, parentTid, tls, childTid);
}
