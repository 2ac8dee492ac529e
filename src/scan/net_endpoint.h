#pragma once
// Where network connections really go. The program always connects to the host it
// names; tests point every connection at a server they started on loopback. The
// override is set from test code only: no environment variable, setting or option
// reaches it.

#include <QByteArray>
#include <QString>

struct Endpoint {
    QString host;
    quint16 port = 0;
};

// The endpoint to connect to for host:port: the override when one is set
// (SetEndpointOverrideForTests, app/test_hooks.h), otherwise host:port unchanged.
// Requests still name the original host.
Endpoint ResolveEndpoint(const QString& host, quint16 port);

// The name a host goes by on the wire (Host header, look-up): a name with letters
// outside ASCII in its IDNA form ("xn--"), a ":port" after it kept. An ASCII name, or
// one that has no IDNA form, stays as it is.
QString AsciiHostName(const QString& host);

// The libcurl connect-to entry ("::HOST:PORT", any host and port to the override)
// while an override is set; empty otherwise.
QByteArray CurlConnectTo();

// Whether the scan gave up a connection while its host name was still being looked
// up. Qt cannot stop a look-up once it runs, and waits for its threads when the
// application object goes: as long as the name server takes, which may be never. The
// program's end (EndWithoutWaitingForAbandonedLookups, app/program.h) asks.
void NoteNameLookupAbandoned();
bool NameLookupAbandoned();
