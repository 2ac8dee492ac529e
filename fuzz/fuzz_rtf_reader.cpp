// The rich text reader the help window shows its file with.

#include <QTextDocument>

#include "fuzz_support.h"
#include "controls/rtf_reader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    QTextDocument document;
    const bool read = ReadRtf(bytes, &document);
    const QString text = document.toPlainText();
    // Nothing but RTF is read, and every shown character came from a byte or a \u word.
    if (!read)
        FUZZ_CHECK(document.isEmpty());
    FUZZ_CHECK(text.size() <= bytes.size());
    return 0;
}
