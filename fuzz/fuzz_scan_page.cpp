// What the scan does with a page body: the hints about the site, the scratch files,
// the blanks removed and line breaks put before "href=", each line's link taken,
// resolved, tested and queued, result rows, and the redirect page followed.
//
// Input: the page's address up to the first LF, then the body (Windows-1252 bytes).

#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "scan_rig.h"
#include "app/test_hooks.h"
#include "base/code_page.h"

namespace {

// A loopback port that refuses every connection: bound, never listening. Redirect
// pages are followed there, so the fetch fails at once and touches no real host.
quint16 RefusingPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    FUZZ_CHECK(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    socklen_t len = sizeof addr;
    FUZZ_CHECK(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    return ntohs(addr.sin_port); // the socket stays open for the whole run
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    static QTemporaryDir programFolder; // the scratch page files go here
    FUZZ_CHECK(programFolder.isValid());
    SetAppPathForTests(programFolder.path());
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), RefusingPort());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [addressLine, bodyBytes] = SplitFirstLine(InputBytes(data, size));
    const QString address = addressLine.isEmpty() ? QStringLiteral("http://site.example/dir/page.html")
                                                  : DecodeAnsi(addressLine);

    // One engine for the whole run: a new one per input costs more than the page itself.
    // Every input starts where Start leaves a one-site scan. The page history is not
    // reset, as it is not between scans; only entries the page itself wrote are
    // consulted, apart from the slot a result row skips.
    static ScanRig* rig = [] {
        auto* r = new ScanRig;
        r->addSite(QStringLiteral("site.example"), QStringLiteral("2"));
        return r;
    }();
    rig->forgetShown();
    rig->List2.clear();
    rig->List3.clear();
    rig->lstErr.clear();
    ScanEngine& engine = rig->engine;

    // What the page step sets before it fetches the page.
    const PageTarget target = PageTargetOf(address);
    FUZZ_CHECK(target.curDir.endsWith(QLatin1Char('/')));
    FUZZ_CHECK(target.path.startsWith(QLatin1Char('/')));
    FUZZ_CHECK(!target.host.contains(QLatin1Char('/')));
    engine.SetStateForTests({.iCurrentSite = 1, .strSite = rig->List1.text(1), .iLinksExpected = 2, .page = address});

    QString body = DecodeAnsi(bodyBytes);
    engine.SavePage(body, 0);

    // With no page allowed after this one and no site after this one, the page
    // step ends the scan and makes the report.
    FUZZ_CHECK(!engine.scanning());
    FUZZ_CHECK(rig->host.reports == 1);
    FUZZ_CHECK(rig->List2.count() == 0);
    return 0;
}
