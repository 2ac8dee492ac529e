#include "base/code_page.h"

#include "base/yield.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the unassigned five map to the C1 control
// character of the same number, as the Windows conversion does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

uchar AnsiCode(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return uchar(u);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == u)
            return uchar(0x80 + i);
    }
    return '?';
}

QString DecodeAnsi(QByteArrayView bytes)
{
    // Latin-1 and the code page differ only in the bytes 0x80 to 0x9F: Qt's vectorised
    // Latin-1 conversion does the rest.
    QString text = QString::fromLatin1(bytes.data(), bytes.size());
    const uchar* in = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // A byte below 0xA0 taken as signed is one of 0x80 to 0x9F.
    const __m128i limit = _mm_set1_epi8(char(0xA0));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)) != 0)
            break;
    }
#endif
    QChar* out = nullptr;
    for (; i < n; ++i) {
        const uchar b = in[i];
        if (b < 0x80 || b >= 0xA0)
            continue;
        if (!out)
            out = text.data();
        out[i] = QChar(kHighControls[b - 0x80]);
    }
    return text;
}

void DecodeAnsiTo(QByteArrayView bytes, QChar* out)
{
    const uchar* in = reinterpret_cast<const uchar*>(bytes.data());
    char16_t* to = reinterpret_cast<char16_t*>(out);
    const qsizetype n = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while none is one of 0x80 to 0x9F (below 0xA0 taken as
    // signed), widened as they are.
    const __m128i limit = _mm_set1_epi8(char(0xA0));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)) != 0) {
            for (qsizetype k = i; k < i + 16; ++k)
                to[k] = in[k] < 0x80 || in[k] >= 0xA0 ? char16_t(in[k]) : kHighControls[in[k] - 0x80];
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i)
        to[i] = in[i] < 0x80 || in[i] >= 0xA0 ? char16_t(in[i]) : kHighControls[in[i] - 0x80];
}

std::optional<QString> DecodeAnsi(QByteArrayView bytes, SlicedYield& slices, qsizetype piece)
{
    piece = std::max<qsizetype>(piece, 1);
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (at > 0 && !slices.goOn())
            return std::nullopt;
        DecodeAnsiTo(bytes.sliced(at, std::min(piece, bytes.size() - at)), text.data() + at);
    }
    return text;
}

void EncodeAnsiTo(QStringView text, char* out)
{
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time while they are ASCII, which they mostly are.
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
            continue;
        }
        for (qsizetype k = i; k < i + 16; ++k)
            out[k] = char(AnsiCode(QChar(in[k])));
    }
#endif
    for (; i < n; ++i)
        out[i] = in[i] < 0x80 ? char(in[i]) : char(AnsiCode(QChar(in[i])));
}

QByteArray EncodeAnsi(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    EncodeAnsiTo(text, bytes.data());
    return bytes;
}
