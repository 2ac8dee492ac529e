/*
 * Counts scan events in memory, hands each new all-time total to saveSetting at once, and then
 * signals the display through changed().
 */
#include "base/statistics.h"

#include "base/text_utils.h"

void ScanStatistics::CountStat(int kind)
{
    switch (kind) {
    case PageScanned:
        lStatPagesScanned = SaturatingAdd(lStatPagesScanned, 1);
        lHistPagesScanned = SaturatingAdd(lHistPagesScanned, 1);
        // The guard matters because calling an empty std::function throws. The key is spelled
        // differently from the member it stores.
        if (saveSetting)
            saveSetting(QStringLiteral("lHistWebScanned"), QString::number(lHistPagesScanned));
        break;
    case PageFound:
        lStatPagesFound = SaturatingAdd(lStatPagesFound, 1);
        break;
    case LinkFound:
        lStatLinksFound = SaturatingAdd(lStatLinksFound, 1);
        lHistLinksFound = SaturatingAdd(lHistLinksFound, 1);
        if (saveSetting)
            saveSetting(QStringLiteral("lHistEmailFound"), QString::number(lHistLinksFound));
        break;
    default:
        break;
    }
    emit changed();
}

void ScanStatistics::ResetScan()
{
    // The all-time totals stay, and no changed() is emitted, so labels keep the old numbers until
    // the next signal.
    lStatPagesScanned = 0;
    lStatPagesFound = 0;
    lStatLinksFound = 0;
}
