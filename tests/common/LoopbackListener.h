#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket listening on 127.0.0.1 at a free port: the system takes connections whether or not
// anybody accepts them (a frozen service), or a test accepts and answers as it likes.
class TLoopbackListener
{
public:
    TLoopbackListener()
    {
        fFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fFd < 0 || bind(fFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            return;
        socklen_t len = sizeof(addr);
        getsockname(fFd, reinterpret_cast<sockaddr*>(&addr), &len);
        listen(fFd, 8);
        fPort = ntohs(addr.sin_port);
    }
    ~TLoopbackListener()
    {
        if (fFd >= 0)
            close(fFd);
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    int Fd() const { return fFd; }
    int Port() const { return fPort; }  // 0 when it could not listen

private:
    int fFd = -1;
    int fPort = 0;
};
