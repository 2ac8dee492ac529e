// The engine's test seam: a scan begun mid-way, without the steps that lead there.

#include "scan/scan_engine.h"

// Puts the engine into the middle of a scan by copying the given state, zeroing the counters and
// deriving the address fields from one page. Members not assigned here keep their earlier values,
// so a reused engine carries them over.
void ScanEngine::SetStateForTests(const StateForTests& state)
{
    bScanning = state.bScanning;
    iCurrentSite = state.iCurrentSite;
    strSite = state.strSite;
    iLinksExpected = state.iLinksExpected;
    iLinksFound = state.iLinksFound;
    bLinkFound = state.bLinkFound;
    bRedirect = state.bRedirect;
    lFoundCount = state.lFoundCount;
    strNote = state.strNote;
    strRedirectPage = state.strRedirectPage;
    lLinkNo = 0;
    lPagesScanned = lPagesFound = 0;
    bEmulate = false;
    siteRowUrls.clear();

    // With an empty page the target stays default-constructed, which overwrites any address left
    // from before.
    PageTarget target;
    if (!state.page.isEmpty())
        target = PageTargetOf(state.page);
    strURL = target.url;
    strCurUrl = target.url;
    strCurDir = target.curDir;
    strHost = target.host;
    strPath = target.path;
}
