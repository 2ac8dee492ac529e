#pragma once
// Keeping a test's connections on loopback: a port nothing listens on, and the
// fixture as the one server the program reaches.

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"

// A port on loopback that nothing listens on; 0 when no port could be had. It stays
// bound, never listening, until the program ends: a connection to it is refused, and
// no other program (another test running beside this one) can listen on it meanwhile.
inline quint16 ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    return ntohs(address.sin_port); // the descriptor is kept open on purpose
}

// The scan's connections go to the fixture, whatever host they name.
inline void ScanThrough(const HttpFixture& fixture)
{
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), fixture.port());
}

// The scan's connections go to the fixture and its files to `programFolder`.
inline void ScanThrough(const HttpFixture& fixture, const QTemporaryDir& programFolder)
{
    ScanThrough(fixture);
    SetAppPathForTests(programFolder.path());
}

// The windows' browsers (they load the product site) reach the fixture as their
// proxy, whatever host they name.
inline void BrowseThrough(const HttpFixture& fixture)
{
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fixture.port()));
}
