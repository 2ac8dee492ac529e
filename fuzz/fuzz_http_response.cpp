// A received HTTP response: the receive loop's header reading (end of the header,
// Content-Length), the split into header and body, and the status check.

#include "fuzz_support.h"
#include "scan_rig.h"
#include "scan/web_fetch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScanRig* rig = new ScanRig;
    const QByteArray received = InputBytes(data, size);

    if (const std::optional<ReceivedHeader> head = ReadReceivedHeader(received)) {
        FUZZ_CHECK(head->size >= 4 && head->size <= received.size());
        FUZZ_CHECK(received.mid(head->size - 4, 4) == "\r\n\r\n");
    }

    const QString page = DecodeAnsi(received);
    FUZZ_CHECK(page.size() == received.size());
    const HttpResponseParts parts = SplitHttpResponse(received);
    FUZZ_CHECK(parts.header + parts.body == page);

    rig->lstErr.clear();
    rig->engine.strNote.clear();
    rig->engine.CheckHttpStatus(parts.header, QStringLiteral("site.example/page.html"));
    // A status the table names gives one error row, and the note says which.
    FUZZ_CHECK(rig->lstErr.count() <= 1);
    FUZZ_CHECK((rig->lstErr.count() == 1) == !rig->engine.strNote.isEmpty());
    if (rig->lstErr.count() == 1)
        FUZZ_CHECK(rig->lstErr.text(1) == rig->engine.strNote);
    return 0;
}
