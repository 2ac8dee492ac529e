// The inputs a busy webmaster has, at the sizes that used to stall the window:
// Generate Links over a long result list, the readers of the automation window, and
// site import of a large file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

#include "automation/link_candidates.h"
#include "automation/site_import.h"
#include "projects/page_builder.h"
#include "base/list_items.h"
#include "bench_process.h"

namespace {

// Peak resident size since the last reset, in MiB; the reset sets the mark back to
// the current size.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMiB() { return std::max(0L, bench::StatusKiB("VmHWM")) / 1024.0; }

void AddColumns(ListItems& list, int columns)
{
    for (int c = 0; c < columns; ++c)
        list.addColumn(QStringLiteral("c%1").arg(c));
}

} // namespace

// Every site of the list links back; each has its own row in the site list.
static void BM_GenerateLinks(benchmark::State& state)
{
    const int sites = int(state.range(0));
    ListItems List1, List3;
    AddColumns(List1, 5);
    AddColumns(List3, 4);
    for (int i = 0; i < sites; ++i) {
        const QString site = QStringLiteral("partner%1.example").arg(i);
        int row = List1.add(site);
        List1.setSubItem(row, 1, QStringLiteral("1"));
        if (i % 2)
            List1.setSubItem(row, 3, QStringLiteral("<b>Partner %1</b>").arg(i));
        row = List3.add(site);
        List3.setSubItem(row, 1, QStringLiteral("Direct Link"));
        List3.setSubItem(row, 2, QStringLiteral("001"));
        List3.setSubItem(row, 3, site + QStringLiteral("/links.html"));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateLinks(List3, List1, true, true));
    state.SetItemsProcessed(state.iterations() * sites);
}
BENCHMARK(BM_GenerateLinks)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A script's answer holding a link tag per name (about 60 bytes a name).
static void BM_DomainListLinks(benchmark::State& state)
{
    QString answer;
    for (int i = 0; i < state.range(0); ++i)
        answer += QStringLiteral("<a href=\"http://partner%1.example/\">partner%1.example</a>|").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(DomainListFromScript(answer, QStringLiteral("|")));
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
}
BENCHMARK(BM_DomainListLinks)->Arg(2000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Every tag different (about 25 bytes a tag).
static void BM_DomainListDistinctTags(benchmark::State& state)
{
    QString answer;
    for (int i = 0; i < state.range(0); ++i)
        answer += QStringLiteral("<t%1>n%1.org</t%1>,").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(DomainListFromScript(answer, QStringLiteral(",")));
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
}
BENCHMARK(BM_DomainListDistinctTags)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Malformed answers: a stray "<" before each name's closing tag, so that removing a tag
// joins the text around it; and random text over "<", ">", "a" and "b".
static void BM_DomainListStrayOpen(benchmark::State& state)
{
    QString answer;
    for (int i = 0; i < state.range(0); ++i)
        answer += QStringLiteral("<li>n%1.org < </li><br>|").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(DomainListFromScript(answer, QStringLiteral("|")));
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
}
BENCHMARK(BM_DomainListStrayOpen)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_DomainListRandomMarks(benchmark::State& state)
{
    QString answer;
    quint32 seed = 1;
    for (int i = 0; i < state.range(0); ++i) {
        seed = seed * 1103515245 + 12345;
        answer += QLatin1Char("<>ab"[(seed >> 16) & 3]);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DomainListFromScript(answer, QStringLiteral("|")));
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
}
BENCHMARK(BM_DomainListRandomMarks)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The user's links page as one line of the size a script answer may have (4 MB).
static void BM_LinksPageOneLine(benchmark::State& state)
{
    QString page;
    const qsizetype bytes = state.range(0) << 20;
    for (int i = 0; page.size() < bytes; ++i)
        page += QStringLiteral("<a href=\"http://partner%1.example/links.html\">Partner %1</a> ").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExtractExternalLinks(page, QStringLiteral("mysite.example/")));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_LinksPageOneLine)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Site import of a file of noise (printable bytes, lines of 1 to N bytes): reading,
// decoding, splitting, and appending the rows to a site list, as Import does. Files
// past the import's bound are read up to it.
static void BM_SiteImportNoise(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the noise file");
            return;
        }
        QRandomGenerator random(15);
        QByteArray chunk;
        for (qint64 written = 0; written < (state.range(0) << 20);) {
            chunk.clear();
            while (chunk.size() < (1 << 20)) {
                const int length = int(random.bounded(1, int(state.range(1)) + 1));
                for (int i = 0; i < length; ++i)
                    chunk += char(random.bounded(0x20, 0x7F));
                chunk += "\r\n";
            }
            file.write(chunk);
            written += chunk.size();
        }
    }
    double peak = 0;
    qsizetype sites = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        ListItems List1;
        AddColumns(List1, 5);
        const ImportFile file = ReadSiteImportFile(path);
        for (const ImportedSite& site : file.sites)
            AppendSiteEntry(List1, site.website, site.number);
        sites = List1.count();
        peak = std::max(peak, PeakMemoryMiB());
    }
    state.counters["sites"] = double(sites);
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_SiteImportNoise)
    ->ArgNames({"MB", "line"})
    ->Args({4, 250})
    ->Args({16, 250})
    ->Args({64, 250})
    ->Args({256, 250})
    ->Args({64, 20})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
