/* Preloaded into the lock tests to make every folder behave as an NFS folder does: a Linux NFS
 * client emulates flock with whole-file byte-range locks, so an exclusive flock needs a descriptor
 * open for writing (EBADF otherwise). Open-file-description locks keep flock's ownership (each open
 * of a file holds its own lock, and closing another descriptor of it releases nothing), as the NFS
 * client's emulation does. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

int flock(int fd, int operation)
{
    struct flock range = {0};
    range.l_whence = SEEK_SET;
    switch (operation & ~LOCK_NB) {
    case LOCK_SH: range.l_type = F_RDLCK; break;
    case LOCK_EX: range.l_type = F_WRLCK; break;
    case LOCK_UN: range.l_type = F_UNLCK; break;
    default: errno = EINVAL; return -1;
    }
    const int result = fcntl(fd, (operation & LOCK_NB) ? F_OFD_SETLK : F_OFD_SETLKW, &range);
    if (result != 0 && (errno == EAGAIN || errno == EACCES))
        errno = EWOULDBLOCK;
    return result;
}
