/* Preloaded into the program (LD_PRELOAD) for a comparison: madvise(MADV_HUGEPAGE) does nothing
 * and reports success, every other advice reaches the system. The program then runs as built
 * but on plain pages wherever it asked for huge ones (bench_startup --huge-pages-off). */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>

int madvise(void* Address, size_t Length, int Advice)
{
#ifdef MADV_HUGEPAGE
    if (Advice == MADV_HUGEPAGE)
        return 0;
#endif
    typedef int (*TMadvise)(void*, size_t, int);
    static TMadvise next;  /* found once; threads racing here store the same address */
    TMadvise f = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (!f) {
        f = (TMadvise)dlsym(RTLD_NEXT, "madvise");
        __atomic_store_n(&next, f, __ATOMIC_RELEASE);
    }
    if (!f) {
        errno = ENOSYS;
        return -1;
    }
    return f(Address, Length, Advice);
}
