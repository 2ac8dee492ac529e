// How the list object copes with a long scan: appending result rows and
// re-sorting them by a column.
#include <benchmark/benchmark.h>

#include "base/list_items.h"

static void BM_AppendRows(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh list per pass keeps the row count at the argument, so building and destroying
        // the list are timed too.
        ListItems list;
        for (int i = 0; i < state.range(0); ++i) {
            const int row = list.add(QStringLiteral("site%1.example").arg(i));
            list.setSubItem(row, 1, QStringLiteral("Direct Link"));
            list.setSubItem(row, 3, QStringLiteral("site%1.example/links.html").arg(i));
        }
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_AppendRows)->Arg(1000)->Arg(10000);

static void BM_SortRows(benchmark::State& state)
{
    ListItems list;
    // 7919 shares no factor with 10000, so each number comes once, scattered: 0, 7919, 5838, 3757.
    // The product is an int and would overflow past i = 271181.
    for (int i = 0; i < state.range(0); ++i)
        list.add(QStringLiteral("site%1.example").arg((i * 7919) % state.range(0)));
    list.setSorted(true);
    bool down = false;
    for (auto _ : state) {
        // Flipped so that no two passes in a row ask for the same order; the first asks for
        // Descending.
        down = !down;
        list.setSortOrder(down ? ListItems::Descending : ListItems::Ascending);
    }
}
BENCHMARK(BM_SortRows)->Arg(10000);

BENCHMARK_MAIN();
