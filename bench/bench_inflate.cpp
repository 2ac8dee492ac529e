// How long a compressed body keeps the scan from its turns: a body of 30 MiB goes
// through HttpResponseReader::Finish with a yield, and the longest stretch of the
// thread's CPU time without a turn is reported, with what became of the body: the
// stretch before the first turn, which holds Finish's copy of the body (the same for
// any body of that size), and the longest one after it. Bodies of blocks that hold
// nothing beside ordinary pages of the same size; medians of the runs.
//
//   bench_inflate [--mib N] [--repeat R] [--only TEXT]   (--only: the rows whose name holds TEXT)

#include "scan/http_response.h"
#include "scan/scan_limits.h"
#include "support/compress.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Stretch {
    double firstMs = -1;
    double longestMs = 0; // after the first turn
    double totalMs = 0;
    int turns = 0;
    QByteArray outcome;
};

Stretch Measure(const QByteArray& coding, const QByteArray& body)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\n\r\n";
    const QByteArray response = head + body;
    HttpResponseReader reader;
    QByteArray page;
    reader.Feed(response, page, kMaxPageBytes);
    Stretch s;
    const double start = ThreadCpuMs();
    double last = start;
    reader.Finish(page, kMaxPageBytes, [&] {
        const double now = ThreadCpuMs();
        if (s.firstMs < 0)
            s.firstMs = now - last;
        else
            s.longestMs = std::max(s.longestMs, now - last);
        ++s.turns;
        last = ThreadCpuMs();
        return true;
    });
    const double end = ThreadCpuMs();
    if (s.firstMs < 0)
        s.firstMs = end - last;
    else
        s.longestMs = std::max(s.longestMs, end - last);
    s.totalMs = end - start;
    if (page == response)
        s.outcome = "kept as sent";
    else
        s.outcome = "read, " + QByteArray::number(page.size() - head.size()) + " bytes";
    return s;
}

// The number of blocks of a kind that make about `bytes` of stream.
qsizetype BlocksFor(EmptyBlock kind, qsizetype bytes)
{
    const qsizetype sample = 1000;
    const qsizetype size = EmptyBlocks(kind, sample, Packing::Raw, false).size();
    return bytes * sample / size;
}

// Text shaped like a site's pages, links and all, `bytes` long.
QByteArray Page(qsizetype bytes)
{
    QByteArray page = "<html><head><title>Links</title></head><body>\n";
    QRandomGenerator random(7);
    static const char* words[] = {"partner", "links", "site", "page", "about", "contact", "the", "and", "webmaster"};
    while (page.size() < bytes) {
        page += "<p><a href=\"http://site" + QByteArray::number(random.bounded(5000)) + ".example/" +
                words[random.bounded(9)] + ".html\">";
        for (int i = 0; i < 8; ++i)
            page += QByteArray(words[random.bounded(9)]) + ' ';
        page += "</a></p>\n";
    }
    page.truncate(bytes);
    return page;
}

QByteArray Noise(qsizetype bytes)
{
    QByteArray noise(bytes, Qt::Uninitialized);
    QRandomGenerator random(11);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), bytes / 4);
    return noise;
}

} // namespace

int main(int argc, char** argv)
{
    qsizetype mib = 30;
    int repeat = 3;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mib"))
            mib = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat"))
            repeat = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    const qsizetype bytes = mib << 20;

    struct Row {
        std::string name;
        QByteArray coding;
        QByteArray body;
    };
    std::vector<Row> rows;
    const struct {
        const char* name;
        EmptyBlock kind;
    } kinds[] = {{"dynamic", EmptyBlock::Dynamic},
                 {"dynamic, full tables", EmptyBlock::DynamicFullTables},
                 {"fixed", EmptyBlock::Fixed},
                 {"stored", EmptyBlock::Stored}};
    for (const auto& k : kinds) {
        const qsizetype n = BlocksFor(k.kind, bytes);
        const std::string name = std::string("empty ") + k.name + " blocks, ";
        const QByteArray raw = EmptyBlocks(k.kind, n, Packing::Raw, true);
        rows.push_back({name + "raw, cut", "deflate", EmptyBlocks(k.kind, n, Packing::Raw, false)});
        rows.push_back({name + "raw, whole", "deflate", raw});
        rows.push_back({name + "raw, whole + CR LF", "deflate", raw + "\r\n"});
        rows.push_back({name + "zlib, whole", "deflate", EmptyBlocks(k.kind, n, Packing::Zlib, true)});
        rows.push_back({name + "gzip, whole", "gzip", EmptyBlocks(k.kind, n, Packing::Gzip, true)});
        rows.push_back({name + "gzip, cut", "gzip", EmptyBlocks(k.kind, n, Packing::Gzip, false)});
    }
    // Ordinary pages: one of text, and one that does not compress, whose body is as
    // big as the empty ones.
    const QByteArray page = Page(bytes);
    const QByteArray noise = Noise(bytes);
    rows.push_back({"page of text, gzip", "gzip", Compressed(page, Packing::Gzip)});
    rows.push_back({"page of text, raw", "deflate", Compressed(page, Packing::Raw)});
    rows.push_back({"page that does not compress, gzip", "gzip", Compressed(noise, Packing::Gzip)});
    rows.push_back({"page that does not compress, raw", "deflate", Compressed(noise, Packing::Raw)});

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%-52s %6s %9s %9s %9s %6s  %s\n", "body", "MiB", "first ms", "later ms", "total ms", "turns",
                "outcome");
    bool warm = false;
    for (const Row& row : rows) {
        if (row.name.find(only) == std::string::npos)
            continue;
        // The process's first big buffers cost their pages once: a run outside the count.
        if (!warm)
            Measure(row.coding, row.body);
        warm = true;
        std::vector<double> first, later, total;
        Stretch s;
        for (int r = 0; r < repeat; ++r) {
            s = Measure(row.coding, row.body);
            first.push_back(s.firstMs);
            later.push_back(s.longestMs);
            total.push_back(s.totalMs);
        }
        std::printf("%-52s %6.2f %9.2f %9.2f %9.1f %6d  %s\n", row.name.c_str(), double(row.body.size()) / (1 << 20),
                    median(first), median(later), median(total), s.turns, s.outcome.constData());
        std::fflush(stdout);
    }
    return 0;
}
