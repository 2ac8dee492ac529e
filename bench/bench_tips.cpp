// Hovering a list cell: the time from the tool-tip request to the tip on screen, in
// the real list view, for a cell of 1 or 4 million characters of one kind. Letters
// fill a line; the others take no width. Run it on an X display to measure the real
// window (without one it runs offscreen).
//
//   bench_tips [--benchmark_filter=…]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "base/list_items.h"
#include "controls/list_view.h"

namespace {

struct Kind {
    const char* name;
    char16_t unit;
};

constexpr Kind kKinds[] = {
    {"letter a", u'a'},          {"zero-width space", u'\u200B'}, {"zero-width joiner", u'\u200D'},
    {"combining acute", u'\u0301'}, {"soft hyphen", u'\u00AD'},      {"byte order mark", u'\uFEFF'},
    {"lone CR", u'\r'},
};

void BM_CellTip(benchmark::State& state)
{
    const Kind& kind = kKinds[state.range(0)];
    const QString text(qsizetype(state.range(1)), QChar(kind.unit));
    ListItems list;
    list.addColumn("Site");
    list.addColumn("URL");
    for (int r = 1; r <= 3; ++r) {
        list.add(QStringLiteral("site%1.example").arg(r));
        list.setSubItem(r, 1, r == 2 ? text : QStringLiteral("http://site%1.example/").arg(r));
    }
    ListView view;
    view.setItems(&list);
    view.resize(500, 200);
    view.show();
    QApplication::processEvents();
    const QModelIndex cell = view.model()->index(1, 1);
    const QPoint at = view.visualRect(cell).center();
    qsizetype shown = 0;
    for (auto _ : state) {
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        shown = QToolTip::text().size();
        state.PauseTiming();
        QToolTip::hideText();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(kind.name) + ", " + std::to_string(shown) + " characters shown");
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int k = 0; k < int(std::size(kKinds)); ++k)
        for (const int64_t size : {int64_t(1) << 20, int64_t(4) << 20})
            b->Args({k, size});
}
BENCHMARK(BM_CellTip)->Apply(Args)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
