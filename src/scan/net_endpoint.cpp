#include "scan/net_endpoint.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_lock;
Endpoint g_override; // empty host: no override
}

void SetEndpointOverrideForTests(const QString& host, quint16 port)
{
    QMutexLocker locker(&g_lock);
    g_override = host.isEmpty() ? Endpoint{} : Endpoint{host, port};
}

Endpoint ResolveEndpoint(const QString& host, quint16 port)
{
    QMutexLocker locker(&g_lock);
    if (g_override.host.isEmpty())
        return {host, port};
    return g_override;
}

QByteArray CurlConnectTo()
{
    QMutexLocker locker(&g_lock);
    if (g_override.host.isEmpty())
        return {};
    QByteArray host = g_override.host.toUtf8();
    if (host.contains(':')) // an IPv6 literal needs its brackets in the entry
        host = '[' + host + ']';
    return "::" + host + ':' + QByteArray::number(g_override.port);
}
