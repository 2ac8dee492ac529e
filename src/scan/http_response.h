#pragma once
// The framing of one HTTP/1.1 response as it arrives on the scan's socket: where the
// header ends, a chunked body de-chunked, the end of the response told by the last
// chunk or by Content-Length, and a gzip or deflate body inflated.
//
// The response is kept in the caller's buffer: the header as it came, then the body
// as the page is meant to be read; an interim response before it is not kept. A plain
// body (no chunks, no coding) is appended as it arrives, so reading it costs no more
// than collecting the raw bytes.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Length of the header with its ending blank line: it ends at the first line feed that
// an empty line follows (LF LF, CR LF CR LF, LF CR LF). -1 while none has arrived.
qsizetype HttpHeaderSize(QByteArrayView received);

// Inflates a gzip, zlib or raw deflate stream, never giving more than `maxBytes`
// (the rest is dropped). A gzip or zlib stream that breaks off gives what it held so
// far, when that is something or the stream stops at a flush; a raw one only when that
// is 16 bytes or more and begins with text. A whole raw stream counts, even empty, when
// it ends where the data ends or only line ends, blanks and NULs follow; followed by
// other bytes, when it gave 16 bytes or more that begin with text. False when the data
// is no such stream.
bool InflateBody(QByteArrayView compressed, qsizetype maxBytes, QByteArray& out);

class HttpResponseReader {
public:
    // Adds what `data` brings to the response kept in `page`, which never grows past
    // `maxBytes`. Interim responses (1xx but 101) before the real one are dropped whole,
    // so `page` begins with the real response's header. Bytes after the end of the
    // response are dropped.
    void Feed(QByteArrayView data, QByteArray& page, qsizetype maxBytes);

    // The whole response is here: its last chunk, or as many body bytes as its
    // Content-Length says, or a status that has no body. A damaged chunk stream ends
    // it too; what was decoded before the damage stays. A response framed by the
    // close of the connection never says so.
    bool Complete() const { return m_state == State::Done; }

    // Once, when the response has ended: a body sent with "gzip" or "deflate" coding
    // is inflated in place, within the same bound. One that does not inflate stays as
    // it came. A long inflate runs `goOn` every few milliseconds; when it answers no,
    // Finish returns false at once and touches neither `page` nor this reader again.
    bool Finish(QByteArray& page, qsizetype maxBytes, const std::function<bool()>& goOn = {});

    qsizetype HeaderSize() const { return m_headerSize; } // -1 until the header has ended
    qsizetype InterimSize() const { return m_interimSize; } // bytes of the interim responses dropped

private:
    enum class State { Header, UntilClose, Length, ChunkSize, ChunkExtension, ChunkData, ChunkEnd, Done };

    void ReadHeader(QByteArrayView header);
    void FeedBody(QByteArrayView data, QByteArray& page, qsizetype maxBytes);
    void FeedChunked(QByteArrayView data, QByteArray& page, qsizetype maxBytes);
    void EndOfSizeLine();

    State m_state = State::Header;
    qsizetype m_headerSize = -1;
    qsizetype m_interimSize = 0;
    qsizetype m_searchedTo = 0; // the header end has been looked for up to here
    qint64 m_left = 0;          // body bytes still to come (Length), or of this chunk
    int m_sizeDigits = 0;
    qsizetype m_lineBytes = 0;  // of the current chunk-size line
    bool m_sawCr = false;       // after a chunk's data
    bool m_inflate = false;
    bool m_finished = false;
};
