#pragma once
// A network and mount namespace of the process's own, where /etc/resolv.conf names a
// name server on 127.0.0.1 that takes every query and never answers, so a real look-up
// (getaddrinfo) waits for it; /etc/hosts names the hosts that should resolve. Needs
// root; entered before any thread has looked anything up.

#include <QByteArray>
#include <QString>

#include "support/loopback_up.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct SilentNameServer {
    int udp = -1; // bound, never answered: the queries pile up here
    int tcp = -1;

    // Enters the namespaces, with `hosts` ("127.0.0.1 localhost a.example …") as the
    // hosts file and the resolver's files written into `folder`. Empty when done, else
    // why not.
    QString enter(const QByteArray& folder, const QByteArray& hosts)
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root for its own network and mount namespaces");
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            return Errno("unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("private mounts");
        if (!BringLoopbackUp())
            return Errno("lo up");
        const QByteArray resolvPath = folder + "/resolv.conf";
        const QByteArray hostsPath = folder + "/hosts";
        if (!WriteText(resolvPath, "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n") ||
            !WriteText(hostsPath, hosts + "\n"))
            return Errno("write resolver files");
        if (::mount(resolvPath.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(hostsPath.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
            return Errno("bind mount");
        udp = BoundSocket(SOCK_DGRAM);
        tcp = BoundSocket(SOCK_STREAM);
        if (udp < 0 || tcp < 0)
            return Errno("name server");
        return {};
    }

    // True once a query has reached the name server since the last call; takes it.
    bool queryArrived() const
    {
        char buffer[1500];
        bool any = false;
        while (::recv(udp, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
            any = true;
        return any;
    }

private:
    static QString Errno(const char* what)
    {
        return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    static bool WriteText(const QByteArray& path, const QByteArray& text)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        return ::close(fd) == 0 && ok;
    }
    static int BoundSocket(int type)
    {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (type == SOCK_STREAM && ::listen(fd, 64) != 0))
            return -1;
        return fd;
    }
};
