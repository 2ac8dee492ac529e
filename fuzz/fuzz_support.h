#pragma once
// Shared pieces of the fuzz targets: the Qt application they need, input helpers,
// and a check that stops the run like a crash.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

// A broken expectation is a finding: say which and stop, so the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// The input as an owned byte array, as the program holds what it received or read.
inline QByteArray InputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Splits an input at its first LF: the first line (a CR before the LF dropped) and the
// rest. Without a LF the whole input is the rest and the line is empty.
std::pair<QByteArray, QByteArray> SplitFirstLine(const QByteArray& input);

// The application object the code under test expects; created once, never destroyed.
// Qt's own warnings are dropped (they would only slow the run); fatal messages still abort.
void StartCoreApplication(int* argc, char*** argv);
// The same with a GUI application on the offscreen platform (documents, fonts).
void StartGuiApplication(int* argc, char*** argv);
