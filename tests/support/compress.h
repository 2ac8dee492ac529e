#pragma once
// Compressed and chunked bodies as servers send them, made with zlib itself.

#include <QByteArray>
#include <QList>

#include <zlib.h>

enum class Packing { Gzip, Zlib, Raw };

// `data` packed by zlib: flushed to whole bytes first with `flush`, then ended unless
// `end` is false.
inline QByteArray Packed(const QByteArray& data, Packing packing, bool flush, bool end)
{
    const int windowBits = packing == Packing::Gzip ? 15 + 16 : packing == Packing::Zlib ? 15 : -15;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // A flush adds a few bytes that the bound does not count.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 16, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    bool ok = !flush || deflate(&z, Z_SYNC_FLUSH) == Z_OK;
    ok = ok && (!end || deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return ok ? out : QByteArray();
}

// With `flushFirst`, all of `data` is flushed to whole bytes before the stream's end,
// so a stream cut within its last bytes still inflates to all of it.
inline QByteArray Compressed(const QByteArray& data, Packing packing, bool flushFirst = false)
{
    return Packed(data, packing, flushFirst, true);
}

// `data` as a stream that a server flushed but never ended: no last block, no check.
inline QByteArray Flushed(const QByteArray& data, Packing packing) { return Packed(data, packing, true, false); }

// The pieces as one chunked body: each "size in hex" CR LF, the piece, CR LF; then the
// last chunk and `trailer` (header lines, each ending in CR LF) unless `last` is false.
inline QByteArray Chunked(const QList<QByteArray>& pieces, bool last = true, const QByteArray& trailer = {})
{
    QByteArray out;
    for (const QByteArray& piece : pieces)
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    if (last)
        out += "0\r\n" + trailer + "\r\n";
    return out;
}

// The text cut before each of the given positions.
inline QList<QByteArray> CutAt(const QByteArray& text, const QList<qsizetype>& cuts)
{
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        pieces << text.mid(from, cut - from);
        from = cut;
    }
    pieces << text.mid(from);
    return pieces;
}
