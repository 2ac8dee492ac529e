// The framing of a response as the scan's socket receives it: the end of the header,
// de-chunking, the end told by Content-Length or the last chunk, inflating, and the
// bound on what is kept, however the bytes are cut into arrivals.

#include <QtTest>

#include "scan/http_response.h"
#include "scan/scan_engine.h"
#include "support/compress.h"
#include "support/every_point.h"

#include <zlib.h>

#include <algorithm>

namespace {

// What one response left behind after it went through the reader. A headerSize of -1 means that no
// header end was found, so a test must check for it before it slices the page by that size, as
// framing() does.
struct Read {
    QByteArray page;
    bool complete = false;
    qsizetype headerSize = -1;
    // Counts the bytes of the interim responses dropped from the front. It is an offset into the
    // bytes received, not into page: the real response's header starts there, and page begins with
    // that header.
    qsizetype interimSize = 0;
};

// Feeds the response in arrivals cut before each of `cuts`, then finishes it.
Read ReadResponse(const QByteArray& response, const QList<qsizetype>& cuts = {}, qsizetype maxBytes = 1 << 20)
{
    // The reader and the page are new in each call, so the loops that try one cut after another
    // carry nothing over from the cut before. The page is built up across the arrivals, since Feed
    // gets the same array each time.
    HttpResponseReader reader;
    Read read;
    for (const QByteArray& arrival : CutAt(response, cuts))
        reader.Feed(arrival, read.page, maxBytes);
    // Asked before Finish, because the answer wanted is whether the framing itself told the end. A
    // body that runs until the close must still say false here, although its page comes out whole
    // after Finish.
    read.complete = reader.Complete();
    reader.Finish(read.page, maxBytes);
    read.headerSize = reader.HeaderSize();
    read.interimSize = reader.InterimSize();
    return read;
}

// 354 bytes: 47 up to the line end, 300 of x and 7 of closing tag. It begins with well over 16
// bytes of text, which the rows with a raw stream cut short after its text count on.
const QByteArray kBody = "<html><a href=\"http://mysite.example/\">me</a>\r\n" + QByteArray(300, 'x') + "</html>";

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once a row and reads the columns with QFETCH by the names
// given there.
class TestHttpResponse : public QObject {
    Q_OBJECT

private slots:
    // The sizes count the blank line that ends the header but nothing after it. They are wrapped
    // in qsizetype because Qt Test checks the type of each value streamed into a row against its
    // column, and a plain int would not match.
    void headerSize_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<qsizetype>("size");
        // The status line takes 15 bytes and its line end 2, the field 4, and the two line ends
        // after it 4, which makes 25. The row with bare LF has three line ends of one byte, so 15
        // + 4 + 3 = 22.
        QTest::newRow("CR LF CR LF") << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody") << qsizetype(25);
        QTest::newRow("bare LF") << QByteArray("HTTP/1.1 200 OK\nA: b\n\nbody") << qsizetype(22);
        // This row and the next hold two blank lines written in different ways. The earlier one
        // must win in both orders; a search for CR LF CR LF first and LF LF second would give 9
        // here instead of 5.
        QTest::newRow("LF LF before CR LF CR LF") << QByteArray("H\nA\n\nB\r\n\r\nC") << qsizetype(5);
        QTest::newRow("CR LF CR LF before LF LF") << QByteArray("H\r\n\r\nB\n\nC") << qsizetype(5);
        QTest::newRow("CR LF then LF") << QByteArray("H\r\n\nB") << qsizetype(4);
        QTest::newRow("LF then CR LF") << QByteArray("HTTP/1.1 200 OK\nA: b\n\r\nbody") << qsizetype(23);
        // The CR may be the start of the blank line's CR LF, but its LF has not arrived. The
        // header must stay open until it does, or the size would come out one byte short.
        QTest::newRow("LF CR, no LF yet") << QByteArray("HTTP/1.1 200 OK\nA: b\n\r") << qsizetype(-1);
        QTest::newRow("CR alone is no line end") << QByteArray("H\rA\r\rB\nC") << qsizetype(-1);
        QTest::newRow("none yet") << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\r") << qsizetype(-1);
        QTest::newRow("empty") << QByteArray() << qsizetype(-1);
    }
    void headerSize()
    {
        QFETCH(QByteArray, received);
        QFETCH(qsizetype, size);
        QCOMPARE(HttpHeaderSize(received), size);
        // Cut anywhere, the reader finds the same end.
        for (qsizetype cut = 0; cut <= received.size(); ++cut)
            QCOMPARE(ReadResponse(received, {cut}).headerSize, size);
    }

    // The receive loop reads Content-Length from the header, however its blank line is written.
    void receivedHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint32>("contentLength");
        QTest::newRow("CR LF CR LF") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n") << 2000;
        QTest::newRow("LF LF") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2000\n\n") << 2000;
        QTest::newRow("LF CR LF") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2000\n\r\n") << 2000;
        QTest::newRow("CR LF LF") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\n") << 2000;
        // ReadReceivedHeader matches the field name by case and gives 0 when it finds none.
        // HttpResponseReader differs: the framing rows show it taking content-LENGTH as well.
        QTest::newRow("lower case is not read") << QByteArray("HTTP/1.1 200 OK\ncontent-length: 2000\n\r\n") << 0;
    }
    // Checks that two functions agree on one header: HttpHeaderSize finds its end with body bytes
    // behind it, and ReadReceivedHeader reports the same size from the header alone. The length is
    // compared after that.
    void receivedHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint32, contentLength);
        QCOMPARE(HttpHeaderSize(header + "body"), header.size());
        const std::optional<ReceivedHeader> head = ReadReceivedHeader(header);
        QVERIFY(head.has_value());
        QCOMPARE(head->size, header.size());
        QCOMPARE(head->contentLength, contentLength);
    }

    void framing_data()
    {
        // The columns are the bytes sent, whether the reader knows the end before the close, and
        // the page left after Finish. The page keeps the header as it was sent, so a decoded body
        // still stands under its Transfer-Encoding or Content-Encoding line.
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("complete"); // before the close
        QTest::addColumn<QByteArray>("page");

        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";
        // Cut at 10, the 354 bytes of kBody travel as chunks of 10 and 344 bytes. The same bytes
        // serve the rows where chunking is undone and the one where it must be left in place.
        const QByteArray twoChunks = Chunked(CutAt(kBody, {10}));
        // With neither a length nor chunking, just the close can tell the end. So complete is
        // false although nothing is lacking from the page.
        QTest::newRow("until the close") << ok + "\r\n" + kBody << false << ok + "\r\n" + kBody;
        QTest::newRow("Content-Length") << ok + "Content-Length: 5\r\n\r\nhello" << true
                                        << ok + "Content-Length: 5\r\n\r\nhello";
        QTest::newRow("Content-Length, any case, bytes after it dropped")
            << ok + "content-LENGTH:3\r\n\r\nabcdef" << true << ok + "content-LENGTH:3\r\n\r\nabc";
        QTest::newRow("Content-Length not yet reached") << ok + "Content-Length: 9\r\n\r\nabc" << false
                                                        << ok + "Content-Length: 9\r\n\r\nabc";
        QTest::newRow("Content-Length 0") << ok + "Content-Length: 0\r\n\r\nextra" << true
                                          << ok + "Content-Length: 0\r\n\r\n";
        // A length repeated, in one field or in several, still counts as long as the values agree.
        // When they differ, as in the next row, none of them is trusted and the body runs until
        // the close.
        QTest::newRow("same length twice") << ok + "Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabcd" << true
                                           << ok + "Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc";
        QTest::newRow("lengths that differ: until the close")
            << ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcde" << false
            << ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcde";
        QTest::newRow("length that is no number: until the close")
            << ok + "Content-Length: -3\r\n\r\nabcde" << false << ok + "Content-Length: -3\r\n\r\nabcde";
        QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << true
                                         << QByteArray("HTTP/1.1 204 No Content\r\n\r\n");
        QTest::newRow("chunked") << chunkedHead + twoChunks << true << chunkedHead + kBody;
        QTest::newRow("chunked rules over Content-Length")
            << ok + "Content-Length: 4\r\nTransfer-Encoding: Chunked\r\n\r\n" + twoChunks << true
            << ok + "Content-Length: 4\r\nTransfer-Encoding: Chunked\r\n\r\n" + kBody;
        // Chunking can be undone only when it is the last coding applied. Here another one follows
        // it, so the chunk lines stay in the page and the last chunk inside them does not end the
        // response.
        QTest::newRow("chunked not last: until the close, as it came")
            << ok + "Transfer-Encoding: chunked, x-other\r\n\r\n" + twoChunks << false
            << ok + "Transfer-Encoding: chunked, x-other\r\n\r\n" + twoChunks;
        // The size A is 10 bytes, with blanks on both sides of it. The second size line starts
        // with a tab and carries an extension after the semicolon, which is ignored, so 1 is read
        // and Z is the whole chunk.
        QTest::newRow("upper-case hex, blanks before the size")
            << chunkedHead + "  A \r\n0123456789\r\n\t1;x=y\r\nZ\r\n0\r\n\r\n" << true << chunkedHead + "0123456789Z";
        // Five bytes are taken off the end, the last chunk's 0 CR LF CR LF. The body has come
        // whole by then, but nothing has said so, hence the full page with complete still false.
        QTest::newRow("no last chunk") << chunkedHead + twoChunks.left(twoChunks.size() - 5) << false
                                       << chunkedHead + kBody;
        // The size has 16 hex digits and is refused. Damaged chunking ends the body: what came
        // before it is kept, the rest is dropped, and complete turns true, since no later byte
        // could be placed.
        QTest::newRow("size with too many digits") << chunkedHead + "2\r\nab\r\n1000000000000000\r\nxyz" << true
                                                   << chunkedHead + "ab";
        // The limit on digits counts from the first one that is not zero. The first size here is
        // 17 characters long and still means 10 bytes, while the next row has 16 digits left after
        // its four zeros and is refused.
        QTest::newRow("sizes with leading zeros")
            << chunkedHead + "0000000000000000a\r\n0123456789\r\n000000000000000000001\r\nZ\r\n"
                             "00000000000000000000\r\n\r\n"
            << true << chunkedHead + "0123456789Z";
        QTest::newRow("leading zeros, then too many digits")
            << chunkedHead + "2\r\nab\r\n00001000000000000000\r\nxyz" << true << chunkedHead + "ab";
        QTest::newRow("empty size line") << chunkedHead + "2\r\nab\r\n\r\n2\r\ncd\r\n0\r\n\r\n" << true
                                         << chunkedHead + "ab";
        // After the two bytes announced a line end must follow. A c stands there instead, so the
        // body ends with ab, as for other damage.
        QTest::newRow("data longer than its size") << chunkedHead + "2\r\nabc\r\n0\r\n\r\n" << true
                                                   << chunkedHead + "ab";
        QTest::newRow("no header end") << QByteArray("HTTP/1.1 200 OK\r\nA: b") << false
                                       << QByteArray("HTTP/1.1 200 OK\r\nA: b");
        QTest::newRow("header ended by LF CR LF, Content-Length")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 5\n\r\nhelloextra") << true
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 5\n\r\nhello");

        // Interim responses go; the real one is framed as if it had come alone.
        const QByteArray hundred = "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
        QTest::newRow("100, then Content-Length") << hundred + ok + "Content-Length: 5\r\n\r\nhelloextra" << true
                                                  << ok + "Content-Length: 5\r\n\r\nhello";
        QTest::newRow("103, then chunked") << hints + chunkedHead + twoChunks << true << chunkedHead + kBody;
        QTest::newRow("100 and 103, then until the close") << hundred + hints + ok + "\r\n" + kBody << false
                                                           << ok + "\r\n" + kBody;
        // The interim header ends by bare LF and the real one by CR LF, so the way one ends says
        // nothing about the next. The x is dropped because a 204 has no body.
        QTest::newRow("100 ended by bare LF, then 204") << QByteArray("HTTP/1.1 100 Continue\n\nHTTP/1.1 204 No Content\r\n\r\nx")
                                                        << true << QByteArray("HTTP/1.1 204 No Content\r\n\r\n");
        // After the interim response goes nothing is left: the page is empty, and complete stays
        // false because the real response was still to come.
        QTest::newRow("100 alone, then the close") << hundred << false << QByteArray();
        // 101 is the one code in the hundreds here that counts as a final answer. What follows it
        // belongs to its body, even though it looks like another response, and with no length
        // given it runs until the close.
        QTest::newRow("101 is the response")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx") << false
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx");
        QTest::newRow("not a status line: kept") << QByteArray("ICY 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx")
                                                 << false
                                                 << QByteArray("ICY 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx");
        QTest::newRow("code 1000 is no interim") << QByteArray("HTTP/1.1 1000 X\r\n\r\nbody") << false
                                                 << QByteArray("HTTP/1.1 1000 X\r\n\r\nbody");

        const QByteArray gzipped = Compressed(kBody, Packing::Gzip);
        const QByteArray gzipHead = ok + "Content-Encoding: gzip\r\n\r\n";
        QTest::newRow("gzip") << gzipHead + gzipped << false << gzipHead + kBody;
        QTest::newRow("x-gzip, chunked")
            << ok + "Content-Encoding: X-Gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(CutAt(gzipped, {3}))
            << true << ok + "Content-Encoding: X-Gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + kBody;
        QTest::newRow("gzip as a transfer coding") << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" +
                                                          Chunked({gzipped})
                                                   << true
                                                   << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + kBody;
        // A gzip body may consist of several members, one after the other. Inflating must go on
        // past the end of the first, or the tail would be lost or left compressed.
        QTest::newRow("two gzip members") << gzipHead + gzipped + Compressed("tail", Packing::Gzip) << false
                                          << gzipHead + kBody + "tail";
        // The words "cut short" in the row's name choose the check in framing(): the page column
        // is then ignored and a prefix of kBody is asked for, as how much inflates depends on how
        // zlib packed it. A new row with these words gets the loose check, too.
        QTest::newRow("gzip cut short keeps what inflated")
            << gzipHead + gzipped.left(gzipped.size() / 2) << false << QByteArray(); // see below
        QTest::newRow("gzip without its last byte, cut short keeps what inflated")
            << gzipHead + gzipped.chopped(1) << false << QByteArray();
        QTest::newRow("100, then gzip") << hundred + gzipHead + gzipped << false << gzipHead + kBody;
        const QByteArray deflateHead = ok + "Content-Encoding: deflate\r\n\r\n";
        const QByteArray zlibbed = Compressed(kBody, Packing::Zlib);
        const QByteArray raw = Compressed(kBody, Packing::Raw);
        QTest::newRow("zlib cut short keeps what inflated") << deflateHead + zlibbed.left(zlibbed.size() / 2) << false
                                                            << QByteArray();
        QTest::newRow("raw deflate without its last byte, cut short keeps what inflated")
            << deflateHead + raw.chopped(1) << false << QByteArray();
        QTest::newRow("raw deflate cut short keeps what inflated") << deflateHead + raw.left(raw.size() / 2) << false
                                                                   << QByteArray();
        // The stream was flushed before its end, so the whole text lies ahead of the byte cut off.
        // That allows an exact page here, where the rows above can ask just for a prefix.
        QTest::newRow("raw deflate flushed, without its last byte")
            << deflateHead + Compressed(kBody, Packing::Raw, true).chopped(1) << false << deflateHead + kBody;
        QByteArray varied; // packed with its own code tables, which come before any text
        for (int i = 0; i < 3000; ++i)
            varied += char('a' + (i * i * 7 + i * 13) % 26);
        // Four bytes are 32 bits, and the start of a block with its own tables takes more than
        // that before the first letter. Inflating therefore gives nothing, and nothing shows that
        // this was deflate at all, so the bytes stay as they came.
        const QByteArray tablesOnly = Compressed(varied, Packing::Raw).left(4);
        QTest::newRow("raw deflate cut before any text: kept as it came")
            << deflateHead + tablesOnly << false << deflateHead + tablesOnly;
        QTest::newRow("plain text as deflate: kept as it came") << deflateHead + kBody << false << deflateHead + kBody;
        QTest::newRow("deflate, zlib") << ok + "Content-Encoding: deflate\r\n\r\n" + Compressed(kBody, Packing::Zlib)
                                       << false << ok + "Content-Encoding: deflate\r\n\r\n" + kBody;
        QTest::newRow("deflate, raw") << ok + "Content-Encoding: deflate\r\n\r\n" + Compressed(kBody, Packing::Raw)
                                      << false << ok + "Content-Encoding: deflate\r\n\r\n" + kBody;
        QTest::newRow("not gzip at all") << gzipHead + kBody << false << gzipHead + kBody;
        QTest::newRow("two codings kept as they came")
            << ok + "Content-Encoding: gzip, gzip\r\n\r\n" + gzipped << false
            << ok + "Content-Encoding: gzip, gzip\r\n\r\n" + gzipped;
        QTest::newRow("unknown coding kept") << ok + "Content-Encoding: br\r\n\r\n" + gzipped << false
                                             << ok + "Content-Encoding: br\r\n\r\n" + gzipped;
    }
    void framing()
    {
        QFETCH(QByteArray, response);
        QFETCH(bool, complete);
        QFETCH(QByteArray, page);
        const Read whole = ReadResponse(response);
        QCOMPARE(whole.complete, complete);
        // The header is measured from the front of the response, so a "cut short" row must not
        // begin with an interim response. The check that the page is longer than the header
        // matters, because startsWith also holds for an empty body.
        if (QByteArray(QTest::currentDataTag()).contains("cut short")) {
            // A prefix of the page, not empty, without the compressed bytes.
            const qsizetype head = HttpHeaderSize(response);
            QVERIFY(whole.page.size() > head);
            QVERIFY(kBody.startsWith(whole.page.mid(head)));
        } else {
            QCOMPARE(whole.page, page);
        }
        // The header kept is the real response's, as it came after any interim ones.
        if (whole.headerSize >= 0) {
            // Skipping interimSize bytes must land exactly on the real response's header.
            // Comparing the size alone would miss a header that was kept but altered, so the bytes
            // are compared as well.
            QCOMPARE(HttpHeaderSize(response.sliced(whole.interimSize)), whole.headerSize);
            QCOMPARE(whole.page.first(whole.headerSize), response.sliced(whole.interimSize, whole.headerSize));
        }
        // Cut into arrivals at any one place, or byte by byte, it reads the same.
        for (qsizetype cut = 1; cut < response.size(); ++cut) {
            const Read split = ReadResponse(response, {cut});
            QCOMPARE(split.page, whole.page);
            QCOMPARE(split.complete, whole.complete);
        }
        QList<qsizetype> everyByte;
        for (qsizetype i = 1; i < response.size(); ++i)
            everyByte << i;
        QCOMPARE(ReadResponse(response, everyByte).page, whole.page);
    }

    // When a body labelled gzip or deflate counts as compressed, one row a rule: gzip and
    // zlib by their headers, whatever follows; a raw stream ending with the body, whatever
    // it gives; a raw stream with bytes after it or cut short, only after 16 bytes of text.
    void deflateDecision_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("page");
        // The remainder by 32 keeps each value below 0x20, and the first byte is a NUL. Packed,
        // this is a sound stream whose output can't pass for text, which separates the rules that
        // look at the text from those that look at the end of the stream.
        QByteArray binary; // no text: control characters from its first byte on
        for (int i = 0; i < 3000; ++i)
            binary += char((i * i * 7 + i * 13) % 32);
        const QByteArray raw = Compressed(kBody, Packing::Raw);
        const QByteArray gzip = Compressed(kBody, Packing::Gzip), zlib = Compressed(kBody, Packing::Zlib);
        const QByteArray john = Compressed("John", Packing::Raw), empty = Compressed("", Packing::Raw);
        // Ten bytes of text with the stream's last byte gone: fewer than the 16 that an unfinished
        // raw stream must give. The row that uses it therefore expects the body back as it came.
        const QByteArray digits = Compressed("0123456789", Packing::Raw, true).chopped(1);
        const QByteArray noText = Compressed(binary, Packing::Raw);
        const QByteArray noTextCut = Compressed(binary, Packing::Raw, true).chopped(1);
        const QByteArray d = "deflate";
        QTest::newRow("gzip, then extra bytes") << QByteArray("gzip") << gzip + "\r\n" << kBody;
        QTest::newRow("zlib, then extra bytes") << d << zlib + "\r\n" << kBody;
        // The first ten bytes of gzip are its header, as the first two are for zlib. With nothing
        // inflated behind it, a header alone is not enough, and the body is kept.
        QTest::newRow("gzip cut before it gave anything") << QByteArray("gzip") << gzip.left(10) << gzip.left(10);
        QTest::newRow("zlib cut before it gave anything") << d << zlib.left(2) << zlib.left(2);
        QTest::newRow("raw, whole, a little text") << d << john << QByteArray("John");
        QTest::newRow("raw, whole, no text") << d << noText << binary;
        QTest::newRow("raw, whole, nothing") << d << empty << QByteArray();
        QTest::newRow("raw, then a line end") << d << raw + "\r\n" << kBody;
        QTest::newRow("raw, then padding") << d << raw + QByteArray(4, '\0') << kBody;
        QTest::newRow("raw, then a line end, a little text") << d << john + "\r\n" << QByteArray("John");
        QTest::newRow("raw, then a line end, no text") << d << noText + "\r\n" << binary;
        QTest::newRow("raw, then blanks, nothing") << d << empty + " \t\n" << QByteArray();
        // An empty block with fixed codes takes ten bits, so six bits of the second byte are fill.
        // A compressor leaves them zero; here some are set, and the two bytes are taken for plain
        // data.
        QTest::newRow("raw, whole, nothing, fill bits not zero") << d << QByteArray("\x03\x50") << QByteArray("\x03\x50");
        // The size is passed because the literal contains NULs, at the first of which QByteArray
        // would otherwise stop. The same holds for the other arrays here that are given a length.
        QTest::newRow("raw, stored, nothing") << d << QByteArray("\x01\x00\x00\xff\xff", 5) << QByteArray();
        QTest::newRow("raw, then other bytes, a little text") << d << john + "\r\nx" << john + "\r\nx";
        QTest::newRow("raw, then other bytes, no text") << d << noText + "ab" << noText + "ab";
        QTest::newRow("raw, then other bytes, nothing") << d << empty + "ok" << empty + "ok";
        // Short pages, and pages that do not start as text, followed by a stray byte.
        const QByteArray utf16 = QByteArray("\xff\xfe", 2) +
                                 QByteArray(reinterpret_cast<const char*>(u"<a href=\"http://mysite.example/\">"), 66);
        const QByteArray escaped = "\x1b" + kBody, nulFirst = '\0' + kBody;
        // A stray line end or NUL after the end of a raw stream counts as padding, so the page
        // inflates whether or not it is 16 bytes long or looks like text. The UTF-16 page is 33
        // characters at two bytes, the 66 above, behind its mark of two bytes.
        for (const auto& [name, page, after] : {std::tuple{"ok", QByteArray("ok"), QByteArray("\r\n")},
                                                std::tuple{"15 bytes", QByteArray("fifteen bytes!!"), QByteArray("\r\n")},
                                                std::tuple{"short UTF-8", QByteArray("\xe6\x97\xa5\xe6\x9c\xac"),
                                                           QByteArray(1, '\0')},
                                                std::tuple{"UTF-16 with its mark", utf16, QByteArray("\r\n")},
                                                std::tuple{"starts with an escape", escaped, QByteArray(1, '\0')},
                                                std::tuple{"starts with a NUL", nulFirst, QByteArray("\n")}})
            QTest::addRow("raw page, %s, then a stray byte", name) << d << Compressed(page, Packing::Raw) + after << page;
        QTest::newRow("zlib flushed, nothing") << d << QByteArray("\x78\x9c\x00\x00\x00\xff\xff", 7) << QByteArray();
        QTest::newRow("gzip flushed, nothing") << QByteArray("gzip") << Flushed("", Packing::Gzip) << QByteArray();
        QTest::newRow("zlib flushed, a page") << d << Flushed(kBody, Packing::Zlib) << kBody;
        QTest::newRow("raw cut short after text") << d << Compressed(kBody, Packing::Raw, true).chopped(1) << kBody;
        QTest::newRow("raw cut short, a little text") << d << digits << digits;
        QTest::newRow("raw cut short, no text") << d << noTextCut << noTextCut;
        QTest::newRow("plain text") << d << kBody << kBody;
    }
    void deflateDecision()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, page);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\n\r\n";
        QCOMPARE(ReadResponse(head + body).page, head + page);
        QByteArray inflated;
        // The page column also gives the verdict: a page that differs from the body means it must
        // inflate. A row whose inflated bytes equalled its body could not be told from one that is
        // kept. InflateBody is called directly as well, to check its answer and not just the page.
        QCOMPARE(InflateBody(body, 1 << 20, inflated), page != body);
        if (page != body)
            QCOMPARE(inflated, page);
    }

    // Short bodies labelled "deflate": plain text stays as it came, whatever its length;
    // the same text sent as a real raw or zlib stream inflates.
    void shortDeflateBodies_data()
    {
        QTest::addColumn<QByteArray>("text");
        for (const char* text : {"\nOK\n", "Success", "John", "{\"a\":1}", "OK", "x", "Not Found",
                                 "<html><body>hello</body></html>"})
            QTest::newRow(text) << QByteArray(text);
        // Random bodies of 1 to 32 bytes, the same every run.
        quint32 seed = 12345;
        // Gives 64 rows, one printable and one binary for each size. They all draw on one running
        // seed, so a change to the sizes or their order changes the bodies of the rows after it.
        for (int size = 1; size <= 32; ++size) {
            for (const bool printable : {true, false}) {
                QByteArray text;
                for (int i = 0; i < size; ++i) {
                    // The unsigned product wraps at 32 bits, which is defined and the same on each
                    // platform. The byte is taken from bit 16 up because the low bits of such a
                    // generator repeat after a few steps.
                    seed = seed * 1103515245u + 12345u;
                    const uchar b = uchar(seed >> 16);
                    // The remainder by 95 maps the byte to 0x20 through 0x7e, the printable ASCII
                    // range: 94 gives 0x7e and 95 starts again at the blank.
                    text += char(printable ? 0x20 + b % 95 : b);
                }
                QTest::addRow("random %d bytes%s", size, printable ? "" : ", binary") << text;
            }
        }
    }
    void shortDeflateBodies()
    {
        QFETCH(QByteArray, text);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n";
        // Bodies that happen to be a whole raw deflate stream are one when it ends where
        // they end or before line ends, blanks and NULs, or gave 16 bytes of text before
        // other bytes; everything else is none.
        QByteArray expected = text;
        // Works out the expected answer with zlib itself, apart from the reader under test, since
        // a random body may happen to be a valid stream. The negative window bits ask for raw
        // deflate without a header or checksum.
        z_stream z{};
        QVERIFY(inflateInit2(&z, -15) == Z_OK);
        QByteArray out(4096, '\0');
        z.next_in = reinterpret_cast<Bytef*>(text.data());
        z.avail_in = uInt(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // One call is given all the input and the whole output buffer. Z_STREAM_END then means
        // that the final block was reached; what is left in next_in and avail_in lies after the
        // stream and is judged below.
        const bool ended = inflate(&z, Z_FINISH) == Z_STREAM_END;
        out.truncate(qsizetype(z.total_out));
        // The size is tested first, so begin() + 16 is not formed on a shorter output. Control
        // characters other than tab, LF, CR and form feed rule text out, as does DEL, while bytes
        // from 0x80 up pass, as UTF-8 needs them.
        const bool gaveText = out.size() >= 16 && std::none_of(out.begin(), out.begin() + 16, [](char c) {
            return (uchar(c) < 0x20 && !QByteArrayView("\t\n\r\f").contains(c)) || c == 0x7f;
        });
        // The length 5 takes in the NUL that ends the literal, so the set is CR, LF, blank, tab
        // and NUL. With no bytes left over all_of is true, which covers a stream that ends exactly
        // with the body.
        const bool padding = std::all_of(z.next_in, z.next_in + z.avail_in,
                                         [](Bytef c) { return QByteArrayView("\r\n \t", 5).contains(char(c)); });
        // An empty stream counts with zero fill bits only: in a short body, 03 00.
        const bool filled = !out.isEmpty() || text.startsWith(QByteArrayView("\x03\x00", 2));
        // The stream must have ended in either case. With padding or nothing behind it, it also
        // has to have given something or be the plain empty stream; with other bytes behind it, 16
        // bytes of text decide.
        const bool whole = ended && ((padding && filled) || gaveText);
        inflateEnd(&z);
        if (whole)
            expected = out;
        QCOMPARE(ReadResponse(head + text).page, head + expected);
        for (const Packing packing : {Packing::Raw, Packing::Zlib})
            QCOMPARE(ReadResponse(head + Compressed(text, packing)).page, head + text);
    }

    // Every plain body of one or two printable bytes labelled "deflate" stays as sent.
    void shortPrintableBodiesStayAsSent()
    {
        QByteArray inflated;
        for (int a = 0x20; a < 0x7f; ++a) {
            // The value 0x1f stands for no second byte. For each of the 95 first characters there
            // are thus 96 bodies, one of a single byte and 95 of two, 9120 in all.
            for (int b = 0x1f; b < 0x7f; ++b) {
                QByteArray body(1, char(a));
                if (b >= 0x20)
                    body += char(b);
                QVERIFY2(!InflateBody(body, 1 << 20, inflated), body.constData());
            }
        }
    }

    // A long inflate hands the caller turns; when the caller says stop, the page is
    // left alone and the reader says so. Every point a turn, so that the inflate has
    // turns on any machine, however fast.
    void finishYields()
    {
        // Has to be a named object: it holds for as long as it lives, and a temporary would be
        // gone before the first Finish.
        const TurnAtEveryPoint everyPoint;
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";
        const QByteArray response = head + Compressed(QByteArray(64 << 20, 'a'), Packing::Gzip);
        const qsizetype bound = qsizetype(32) << 20;
        for (const bool goOn : {true, false}) {
            HttpResponseReader reader;
            QByteArray page;
            reader.Feed(response, page, bound);
            int turns = 0;
            // The callback is the caller's turn, and its answer decides: true goes on, false stops
            // the inflate and makes Finish return false.
            const bool kept = reader.Finish(page, bound, [&turns, goOn] {
                ++turns;
                return goOn;
            });
            QCOMPARE(kept, goOn);
            QVERIFY(turns >= 1);
            // The data would inflate to 64 MiB, so going on fills the page to the 32 MiB bound,
            // header included. When stopped, the page has to be the compressed response again,
            // byte for byte, with nothing half inflated in it.
            QCOMPARE(page.size(), goOn ? bound : response.size());
            QVERIFY(goOn ? page.startsWith(head + "aaaa") : page == response);
        }
    }

    // Bodies of blocks that hold nothing: zlib works through them and gives no bytes,
    // so nothing but their input marks the way. They take a turn along every stretch of
    // input, on both readings of an empty raw stream, and a stop at any of them leaves
    // the page as it came.
    void emptyBlocksTakeTurns_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("inflates");
        // For an empty raw stream that counts: the same blocks without its end.
        QTest::addColumn<QByteArray>("unended");
        // The counts bring each body above 1 MiB, which the test checks. An empty stored block
        // takes 5 bytes, so 220,000 of them make 1,100,000; an empty fixed one takes 10 bits, so
        // 900,000 make 1,125,000.
        const struct {
            const char* name;
            EmptyBlock kind;
            qsizetype count;
        } kinds[] = {{"stored", EmptyBlock::Stored, 220'000},
                     {"fixed", EmptyBlock::Fixed, 900'000},
                     {"dynamic", EmptyBlock::Dynamic, 100'000},
                     {"dynamic, full tables", EmptyBlock::DynamicFullTables, 30'000}};
        for (const auto& k : kinds) {
            const QByteArray raw = EmptyBlocks(k.kind, k.count, Packing::Raw, true);
            const QByteArray rawCut = EmptyBlocks(k.kind, k.count, Packing::Raw, false);
            const QByteArray none;
            QTest::addRow("%s, raw, cut", k.name) << QByteArray("deflate") << rawCut << false << none;
            QTest::addRow("%s, raw, whole", k.name) << QByteArray("deflate") << raw << true << rawCut;
            QTest::addRow("%s, raw, whole, CR LF", k.name) << QByteArray("deflate") << raw + "\r\n" << true << rawCut;
            QTest::addRow("%s, raw, then other bytes", k.name) << QByteArray("deflate") << raw + "x" << false << none;
            QTest::addRow("%s, zlib, whole", k.name) << QByteArray("deflate")
                                                     << EmptyBlocks(k.kind, k.count, Packing::Zlib, true) << true
                                                     << none;
            QTest::addRow("%s, gzip, whole", k.name) << QByteArray("gzip")
                                                     << EmptyBlocks(k.kind, k.count, Packing::Gzip, true) << true
                                                     << none;
            // Cut short, gzip counts only when it stops at a flush: the empty stored
            // block is one.
            QTest::addRow("%s, gzip, cut", k.name) << QByteArray("gzip")
                                                   << EmptyBlocks(k.kind, k.count, Packing::Gzip, false)
                                                   << (k.kind == EmptyBlock::Stored) << none;
        }
    }
    void emptyBlocksTakeTurns()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        QFETCH(bool, inflates);
        QFETCH(QByteArray, unended);
        QVERIFY(body.size() > (qsizetype(1) << 20));
        const TurnAtEveryPoint everyPoint;
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\n\r\n";
        const QByteArray response = head + body;
        const qsizetype bound = qsizetype(32) << 20;
        // Runs a fresh reader over the response and says no at turn number stopAt. Turns are
        // counted from 1, so a stopAt of 0 is never met and the inflate runs to its end.
        const auto finish = [&](int stopAt, int& turns, QByteArray& page) {
            HttpResponseReader reader;
            reader.Feed(response, page, bound);
            return reader.Finish(page, bound, [&turns, stopAt] { return ++turns != stopAt; });
        };

        int turns = 0;
        QByteArray page;
        QVERIFY(finish(0, turns, page));
        // The blocks hold nothing, so a body that counts as compressed leaves the bare header, and
        // one that does not stays in full.
        QCOMPARE(page, inflates ? head : response);
        // A turn for every 64 KiB of body at least.
        QVERIFY2(turns >= body.size() / (64 << 10), qPrintable(QString::number(turns)));
        // The blocks without their end go through a single reading, so their turns stand for the
        // first one. Taking them from the total leaves the turns of the second reading, which must
        // also reach one for each 64 KiB.
        if (!unended.isEmpty()) {
            // An empty raw stream is read twice, to see how it was written: the second
            // reading takes its turns too.
            int cutTurns = 0;
            QByteArray cutPage;
            HttpResponseReader reader;
            reader.Feed(head + unended, cutPage, bound);
            QVERIFY(reader.Finish(cutPage, bound, [&cutTurns] { return ++cutTurns > 0; }));
            QVERIFY2(turns - cutTurns >= body.size() / (64 << 10),
                     qPrintable(QStringLiteral("%1 against %2").arg(turns).arg(cutTurns)));
        }

        // At least 16 turns were counted, because the body is over 1 MiB, so the three stops
        // differ. The last one checks that a no at the very end still undoes the work. Comparing
        // the counts shows that the reader does not ask again after a no.
        for (const int stopAt : {2, turns / 2, turns}) {
            int stoppedTurns = 0;
            QByteArray stoppedPage;
            QVERIFY(!finish(stopAt, stoppedTurns, stoppedPage));
            QCOMPARE(stoppedTurns, stopAt);
            QCOMPARE(stoppedPage, response);
        }
    }

    // The bound holds for the decoded body: chunk lines do not count against it, and
    // a body that inflates far beyond it is cut at it.
    void bound()
    {
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray body(4000, 'b');
        QList<qsizetype> everyByte;
        for (qsizetype i = 1; i < body.size(); ++i)
            everyByte << i;
        const QByteArray oneByteChunks = chunkedHead + Chunked(CutAt(body, everyByte));
        // A chunk of one byte takes six on the wire: the digit, CR LF, the byte and CR LF. The
        // 4000 bytes thus arrive as about 24,000, far over the bound used next, which would cut
        // the page early if chunk lines counted.
        QVERIFY(oneByteChunks.size() > 5 * body.size());
        const qsizetype exact = chunkedHead.size() + body.size();
        QCOMPARE(ReadResponse(oneByteChunks, {100, 7000}, exact).page, chunkedHead + body);
        // One byte less room costs one byte of body. The header counts against the bound, as exact
        // includes its size.
        QCOMPARE(ReadResponse(oneByteChunks, {100, 7000}, exact - 1).page, chunkedHead + body.chopped(1));

        const QByteArray gzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";
        const QByteArray bomb = Compressed(QByteArray(64 << 20, '\0'), Packing::Gzip);
        // Deflate packs a run of equal bytes at about 1000 to one, so 64 MiB fit in well under 100
        // KiB. The body as received is far below the limit, and what cuts the page is the bound on
        // inflated bytes.
        QVERIFY(bomb.size() < 100 * 1024);
        const qsizetype limit = qsizetype(1) << 20;
        const Read read = ReadResponse(gzipHead + bomb, {}, limit);
        QCOMPARE(read.page.size(), limit);
        QVERIFY(read.page.startsWith(gzipHead + QByteArray(1000, '\0')));

        // An interim response dropped leaves its room to the real one.
        const QByteArray hundred = "HTTP/1.1 100 Continue\r\nX: " + QByteArray(200, 'c') + "\r\n\r\n";
        const QByteArray plain = "HTTP/1.1 200 OK\r\n\r\n" + body;
        // The interim response is 230 bytes long, so the cuts fall inside it, 10 bytes into the
        // real header, and in the body. The bound is the size of the real response alone: had the
        // dropped bytes used up room, the end of the page would be missing.
        for (const QList<qsizetype>& cuts : {QList<qsizetype>{}, QList<qsizetype>{50, hundred.size() + 10, 3000}}) {
            const Read read = ReadResponse(hundred + plain, cuts, plain.size());
            QCOMPARE(read.page, plain);
            QCOMPARE(read.interimSize, hundred.size());
            QCOMPARE(ReadResponse(hundred + chunkedHead + Chunked(CutAt(body, {1000})), cuts, exact).page,
                     chunkedHead + body);
        }

        // Leading zeros count for nothing, but a size line of them without end is damage.
        const Read zeros = ReadResponse(chunkedHead + "2\r\nab\r\n" + QByteArray(70 * 1024, '0'));
        // The 71,680 zeros have no line end and stay below the default bound of 1 MiB, so it is
        // the length of the size line that ends the body. Otherwise a sender could keep the reader
        // waiting on one line.
        QVERIFY(zeros.complete);
        QCOMPARE(zeros.page, chunkedHead + "ab");

        // A header bigger than the bound: it is all there is, nothing more is kept.
        const Read big = ReadResponse("HTTP/1.1 200 OK\r\nX: " + QByteArray(500, 'h') + "\r\n\r\nbody", {}, 100);
        QCOMPARE(big.page.size(), 100);
        // The header is 524 bytes long and its blank line falls past the 100 that are kept. Its
        // end is therefore not found, and the size stays at -1 although the sender did finish it.
        QCOMPARE(big.headerSize, -1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// the class because Q_OBJECT is used in a source file, and the code generated for it has to see
// the full class.
QTEST_GUILESS_MAIN(TestHttpResponse)
#include "test_http_response.moc"
