// A received HTTP response: the receive loop's header reading (end of the header,
// Content-Length), the framing of the body (de-chunking, Content-Length, inflating)
// however it is cut into arrivals, the split into header and body, and the status check.

#include "fuzz_support.h"
#include "scan_rig.h"
#include "scan/http_response.h"
#include "base/code_page.h"

namespace {

// Small bounds, so inputs reach them; the scan's own is the same rule at 32 MiB.
constexpr qsizetype kBound = qsizetype(64) << 10;
constexpr qsizetype kTightBound = 300;

// The response fed in arrivals of `piece` bytes (all at once when 0), then finished.
QByteArray Framed(const QByteArray& received, qsizetype piece, qsizetype bound, bool* complete = nullptr)
{
    HttpResponseReader reader;
    QByteArray page;
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(1, received.size());
    for (qsizetype at = 0; at < received.size(); at += step) {
        reader.Feed(QByteArrayView(received).sliced(at, std::min(step, received.size() - at)), page, bound);
        FUZZ_CHECK(page.size() <= bound);
    }
    if (complete)
        *complete = reader.Complete();
    reader.Finish(page, bound);
    FUZZ_CHECK(page.size() <= bound);
    // Interim responses are dropped whole, each one a head of its own; the real
    // response's header is kept as it came after them.
    const qsizetype interim = reader.InterimSize();
    FUZZ_CHECK(interim >= 0 && interim <= received.size());
    FUZZ_CHECK(interim == 0 || HttpHeaderSize(received) > 0);
    if (reader.HeaderSize() >= 0) {
        const QByteArray real = received.sliced(interim);
        FUZZ_CHECK(reader.HeaderSize() == HttpHeaderSize(real));
        FUZZ_CHECK(page.first(reader.HeaderSize()) == real.first(reader.HeaderSize()));
    }
    return page;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScanRig* rig = new ScanRig;
    const QByteArray received = InputBytes(data, size);

    // The engine reads the header the framing found: whole, and read within 32 KB.
    if (const qsizetype headerSize = HttpHeaderSize(received); headerSize >= 0) {
        const std::optional<ReceivedHeader> head = ReadReceivedHeader(QByteArrayView(received).first(headerSize));
        FUZZ_CHECK(!head || head->size == headerSize);
        FUZZ_CHECK(head || headerSize > 32767);
    }

    // However the bytes arrive, the page is the same, and never above the bound.
    bool complete = false;
    const QByteArray page = Framed(received, 0, kBound, &complete);
    const qsizetype piece = size > 0 ? 1 + data[size - 1] % 61 : 1;
    bool completeInPieces = false;
    FUZZ_CHECK(Framed(received, piece, kBound, &completeInPieces) == page);
    FUZZ_CHECK(completeInPieces == complete);
    Framed(received, piece, kTightBound);

    const QString text = DecodeAnsi(received);
    FUZZ_CHECK(text.size() == received.size());
    const HttpResponseParts parts = SplitHttpResponse(received);
    FUZZ_CHECK(parts.header + parts.body == text);

    rig->forgetShown();
    rig->lstErr.clear();
    rig->engine.SetStateForTests({.bScanning = false}); // no note from the last input
    rig->engine.CheckHttpStatus(parts.header, QStringLiteral("site.example/page.html"));
    // A status the table names gives one error row, and the note says which.
    FUZZ_CHECK(rig->lstErr.count() <= 1);
    FUZZ_CHECK((rig->lstErr.count() == 1) == !rig->engine.note().isEmpty());
    if (rig->lstErr.count() == 1)
        FUZZ_CHECK(rig->lstErr.text(1) == rig->engine.note());
    return 0;
}
