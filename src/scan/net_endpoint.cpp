/*
 * Picks the host and port a connection goes to. The requested pair passes through unless a test
 * override is set, which then replaces both in ResolveEndpoint and in the libcurl connect-to
 * entry. One mutex guards the override and the last requested host; the abandoned-lookup flag is
 * atomic and needs no lock.
 */
#include "scan/net_endpoint.h"
#include "app/test_hooks.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace {
QMutex g_lock;
Endpoint g_override; // empty host: no override
QString g_lastResolved;
// Nothing resets it: once set, it stays set until the process ends.
std::atomic<bool> g_lookupAbandoned{false};
}

void NoteNameLookupAbandoned()
{
    g_lookupAbandoned = true;
}

bool NameLookupAbandoned()
{
    return g_lookupAbandoned;
}

// Test seams, declared in app/test_hooks.h.
void SetEndpointOverrideForTests(const QString& host, quint16 port)
{
    QMutexLocker locker(&g_lock);
    g_override = host.isEmpty() ? Endpoint{} : Endpoint{host, port};
}

Endpoint ResolveEndpoint(const QString& host, quint16 port)
{
    QMutexLocker locker(&g_lock);
    // Recorded before the override applies, so tests see the requested name.
    g_lastResolved = host;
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
    // Empty host and port fields match every request: ::1 with port 8080 gives "::[::1]:8080".
    return "::" + host + ':' + QByteArray::number(g_override.port);
}

QString LastHostResolvedForTests()
{
    QMutexLocker locker(&g_lock);
    return g_lastResolved;
}

QString AsciiHostName(const QString& host)
{
    if (std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return host;
    QString name = host;
    QString port;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon + 1 < host.size() &&
        std::all_of(host.cbegin() + colon + 1, host.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        name = host.left(colon);
        // Keeps its colon: "bücher.example:8080" splits into "bücher.example" and ":8080".
        port = host.mid(colon);
    }
    const QByteArray ace = QUrl::toAce(name);
    // A name toAce rejects goes back unchanged, port included.
    if (ace.isEmpty())
        return host;
    return QString::fromLatin1(ace) + port;
}
