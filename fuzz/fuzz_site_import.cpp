// The site import file: its bytes decoded and split into sites, which are appended to
// the site list as the automation window's Import does.

#include "fuzz_support.h"
#include "automation/site_import.h"
#include "base/list_items.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const QList<ImportedSite> sites = ParseSiteImportBytes(bytes);
    // At most one site a line.
    FUZZ_CHECK(sites.size() <= bytes.count('\r') + bytes.count('\n') + 1);

    static ListItems* List1 = new ListItems;
    List1->clear();
    for (const ImportedSite& site : sites) {
        FUZZ_CHECK(!site.website.contains(QLatin1Char('\r')) && !site.website.contains(QLatin1Char('\n')));
        FUZZ_CHECK(!site.website.contains(QLatin1Char('|')) && !site.number.contains(QLatin1Char('|')));
        FUZZ_CHECK(!site.website.startsWith(QLatin1Char(' ')) && !site.website.endsWith(QLatin1Char(' ')));
        const int row = AppendSiteEntry(*List1, site.website, site.number);
        FUZZ_CHECK(List1->text(row) == site.website && List1->subItem(row, 1) == site.number);
    }
    FUZZ_CHECK(List1->count() == sites.size());
    return 0;
}
