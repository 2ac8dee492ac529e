#pragma once
// Keeping a test's connections on loopback: a port nothing listens on, and the
// fixture as the one server the program reaches.

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"

// A port on loopback that nothing listens on; 0 when no port could be had.
inline quint16 ClosedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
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
