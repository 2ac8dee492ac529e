#pragma once
// The scan engine with its window stand-in (support/scan_host.h), and what the
// loopback fixture saw of a scan.

#include <QStringList>

#include "fixtures/http_server.h"
#include "support/scan_host.h"

// The host named by each request the fixture received, in order.
inline QStringList HostsRequested(const HttpFixture& fixture)
{
    QStringList hosts;
    for (const QByteArray& request : fixture.requests()) {
        for (const QByteArray& line : request.split('\n'))
            if (line.startsWith("Host: "))
                hosts << QString::fromLatin1(line.mid(6).trimmed());
    }
    return hosts;
}

