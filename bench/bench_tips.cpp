// Hovering a list cell: the time from the tool-tip request to the tip on screen, in
// the real list view, for a cell of 1 or 4 million characters of one kind. Letters
// fill a line; the others take no width. BM_TipRoom adds how much of the screen the
// shown tip takes, for narrow letters and mixed texts. Run it on an X display to
// measure the real window (without one it runs offscreen).
//
//   bench_tips [--benchmark_filter=…]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>

#include <functional>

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

// A list with `text` in the middle row's second cell, shown; calls `hover` with the
// view and where the pointer rests on that cell.
void WithLongCell(const QString& text, const std::function<void(ListView&, QPoint)>& hover)
{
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
    hover(view, view.visualRect(cell).center());
}

void AskForTip(ListView& view, QPoint at)
{
    QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

void BM_CellTip(benchmark::State& state)
{
    const Kind& kind = kKinds[state.range(0)];
    qsizetype shown = 0;
    WithLongCell(QString(qsizetype(state.range(1)), QChar(kind.unit)), [&](ListView& view, QPoint at) {
        for (auto _ : state) {
            AskForTip(view, at);
            shown = QToolTip::text().size();
            state.PauseTiming();
            QToolTip::hideText();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    });
    state.SetLabel(std::string(kind.name) + ", " + std::to_string(shown) + " characters shown");
}

struct RoomText {
    const char* name;
    QString (*make)();
};

const RoomText kRoomTexts[] = {
    {"20,000 x i", [] { return QString(20000, QLatin1Char('i')); }},
    {"20,000 x l", [] { return QString(20000, QLatin1Char('l')); }},
    {"8,191 x a, an emoji, tail",
     [] { return QString(8191, QLatin1Char('a')) + QString::fromUtf16(u"\U0001F600") + QStringLiteral("tail"); }},
    {"1 Mi x a", [] { return QString(qsizetype(1) << 20, QLatin1Char('a')); }},
    {"e, then 1 Mi combining marks", [] { return QLatin1Char('e') + QString(qsizetype(1) << 20, QChar(0x0301)); }},
    {"1 Mi zero-width spaces", [] { return QString(qsizetype(1) << 20, QChar(0x200B)); }},
};

// The shown tip's size against its room (the screen's free area) and the characters
// it shows (line breaks and the closing mark left out).
void BM_TipRoom(benchmark::State& state)
{
    const RoomText& row = kRoomTexts[state.range(0)];
    std::string label;
    WithLongCell(row.make(), [&](ListView& view, QPoint at) {
        for (auto _ : state) {
            AskForTip(view, at);
            state.PauseTiming();
            QApplication::processEvents();
            QWidget* tip = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            QString text = QToolTip::text();
            const bool cut = text.endsWith(QChar(0x2026));
            const qsizetype chars = text.size() - text.count(QLatin1Char('\n')) - (cut ? 1 : 0);
            const QRect room = view.screen()->availableGeometry();
            label = std::string(row.name) + ": " + std::to_string(chars) + " characters" + (cut ? " + ..." : "") +
                    ", tip " + (tip ? std::to_string(tip->width()) + "x" + std::to_string(tip->height()) : "none") +
                    " px, room " + std::to_string(room.width()) + "x" + std::to_string(room.height());
            QToolTip::hideText();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    });
    state.SetLabel(label);
}
BENCHMARK(BM_TipRoom)->DenseRange(0, int(std::size(kRoomTexts)) - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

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
