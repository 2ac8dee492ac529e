#pragma once
// Compressed and chunked bodies as servers send them, made with zlib itself.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <algorithm>
#include <utility>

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

// Deflate blocks that hold nothing: a stored block of no bytes, a fixed-code block that
// is only its end code, a dynamic one whose codes are the fewest zlib takes, and a
// dynamic one with whole code tables (the most table work zlib does for a block).
enum class EmptyBlock { Stored, Fixed, Dynamic, DynamicFullTables };

namespace empty_blocks {

// Deflate's bits, first bit lowest.
struct BitWriter {
    QByteArray bytes;
    int used = 8; // bits of the last byte taken
    void put(quint32 value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            if (used == 8) {
                bytes.append('\0');
                used = 0;
            }
            if ((value >> i) & 1)
                bytes.back() = char(uchar(bytes.back()) | (1u << used));
            ++used;
        }
    }
    // A Huffman code goes out from its highest bit.
    void putCode(quint32 code, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            put((code >> i) & 1, 1);
    }
    void toByte() { used = 8; }
};

// The canonical codes of a set of code lengths.
inline QList<quint32> Codes(const QList<int>& lengths)
{
    QList<int> count(16, 0);
    for (const int length : lengths)
        ++count[length];
    count[0] = 0;
    QList<quint32> next(16, 0);
    quint32 code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + quint32(count[bits - 1])) << 1;
        next[bits] = code;
    }
    QList<quint32> codes(lengths.size(), 0);
    for (qsizetype i = 0; i < lengths.size(); ++i)
        if (lengths[i] != 0)
            codes[i] = next[lengths[i]]++;
    return codes;
}

// The header of a dynamic block and its end code. `lengths` holds the literal/length
// code lengths, then the distance ones; `sequence` is how they are sent, as symbols of
// the code-length code with their extra bits (symbol, extra value).
inline void DynamicBlock(BitWriter& out, int literals, int distances, const QList<int>& lengths,
                         const QList<std::pair<int, int>>& sequence)
{
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // The code-length code: two bits for each symbol used, made complete.
    QList<int> used;
    for (const auto& [symbol, extra] : sequence)
        if (!used.contains(symbol))
            used << symbol;
    QList<int> clen(19, 0);
    // Lengths that make a complete code for 2 to 8 symbols.
    static const QList<QList<int>> shapes{{},        {},           {1, 1},          {1, 2, 2},
                                          {2, 2, 2, 2}, {2, 2, 2, 3, 3}, {2, 2, 3, 3, 3, 3}, {2, 3, 3, 3, 3, 3, 3},
                                          {3, 3, 3, 3, 3, 3, 3, 3}};
    for (qsizetype i = 0; i < used.size(); ++i)
        clen[used[i]] = shapes[used.size()][i];
    int sent = 19;
    while (sent > 4 && clen[order[sent - 1]] == 0)
        --sent;
    out.put(0, 1); // not the last block
    out.put(2, 2);
    out.put(quint32(literals - 257), 5);
    out.put(quint32(distances - 1), 5);
    out.put(quint32(sent - 4), 4);
    for (int i = 0; i < sent; ++i)
        out.put(quint32(clen[order[i]]), 3);
    const QList<quint32> clenCodes = Codes(clen);
    for (const auto& [symbol, extra] : sequence) {
        out.putCode(clenCodes[symbol], clen[symbol]);
        if (symbol == 16)
            out.put(quint32(extra), 2);
        else if (symbol == 17)
            out.put(quint32(extra), 3);
        else if (symbol == 18)
            out.put(quint32(extra), 7);
    }
    const QList<quint32> codes = Codes(lengths.first(literals));
    out.putCode(codes[256], lengths[256]);
}

// A run of `count` lengths `length` as sent: the length, then repeats of it.
inline void Run(QList<std::pair<int, int>>& sequence, QList<int>& lengths, int length, int count)
{
    sequence.append({length, 0});
    lengths << length;
    for (int left = count - 1; left > 0;) {
        const int repeat = std::min(left, 6);
        if (repeat < 3) {
            for (int i = 0; i < repeat; ++i)
                sequence.append({length, 0});
        } else {
            sequence.append({16, repeat - 3});
        }
        for (int i = 0; i < repeat; ++i)
            lengths << length;
        left -= repeat;
    }
}

inline void Block(BitWriter& out, EmptyBlock kind)
{
    switch (kind) {
    case EmptyBlock::Stored:
        out.put(0, 3);
        out.toByte();
        out.bytes.append("\0\0\xff\xff", 4);
        return;
    case EmptyBlock::Fixed:
        out.put(2, 3); // not last, fixed codes
        out.put(0, 7); // the end code, 256
        return;
    case EmptyBlock::Dynamic: {
        // One literal/length code, the end code, one bit long; no distance code.
        static const QList<int> lengths = [] {
            QList<int> l(258, 0);
            l[256] = 1;
            return l;
        }();
        DynamicBlock(out, 257, 1, lengths, {{18, 127}, {18, 107}, {1, 0}, {0, 0}});
        return;
    }
    case EmptyBlock::DynamicFullTables: {
        // Every literal/length and distance code, each set complete.
        static const auto tables = [] {
            std::pair<QList<int>, QList<std::pair<int, int>>> t;
            auto& [lengths, sequence] = t;
            for (const auto& [length, count] : {std::pair{8, 144}, {9, 112}, {7, 24}, {8, 4}, {7, 2}, {5, 28}, {4, 2}})
                Run(sequence, lengths, length, count);
            return t;
        }();
        DynamicBlock(out, 286, 30, tables.first, tables.second);
        return;
    }
    }
}

} // namespace empty_blocks

// `count` empty blocks as a gzip, zlib or raw stream; unless `end` is false an empty
// last block and the stream's check follow, its last byte filled with zero bits.
inline QByteArray EmptyBlocks(EmptyBlock kind, qsizetype count, Packing packing, bool end)
{
    empty_blocks::BitWriter out;
    if (packing == Packing::Gzip)
        out.bytes = QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    else if (packing == Packing::Zlib)
        out.bytes = QByteArray("\x78\x9c", 2);
    for (qsizetype i = 0; i < count; ++i)
        empty_blocks::Block(out, kind);
    if (!end)
        return out.bytes;
    out.put(3, 3); // the last block, fixed codes
    out.put(0, 7); // its end code
    if (packing == Packing::Gzip)
        out.bytes.append(QByteArray(8, '\0')); // the check and size of nothing
    else if (packing == Packing::Zlib)
        out.bytes.append(QByteArray("\0\0\0\x01", 4));
    return out.bytes;
}
