// The user's links page (automation window, Simple mode): the links that lead away
// from the user's site, resolved, joined and split into candidates.
//
// Input: the links page's address up to the first LF, then the page (Windows-1252 bytes).

#include "fuzz_support.h"
#include "automation/link_candidates.h"
#include "base/code_page.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [addressLine, pageBytes] = SplitFirstLine(InputBytes(data, size));
    const QString address = addressLine.isEmpty() ? QStringLiteral("http://www.mysite.example/links.htm")
                                                  : DecodeAnsi(addressLine);
    const QString base = SiteBase(address);
    const QString page = DecodeAnsi(pageBytes);

    int yields = 0;
    qsizetype reported = 0;
    const QString list = ExtractExternalLinks(
        page, base,
        [&yields] {
            ++yields;
            return true;
        },
        [&reported](const QString&) { ++reported; });

    // One link at most for every "href=" of the page, and each one reported.
    const qsizetype hrefs = page.count(QLatin1String("href="), Qt::CaseInsensitive);
    FUZZ_CHECK(reported <= hrefs);
    FUZZ_CHECK(list.isEmpty() == (reported == 0));
    FUZZ_CHECK(yields >= reported);
    const QStringList pieces = SplitExtractedList(list);
    FUZZ_CHECK(pieces.size() >= reported);
    return 0;
}
