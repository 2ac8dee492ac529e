#include "scan/http_response.h"

#include "base/yield.h"

#include <QByteArrayList>
#include <QElapsedTimer>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// A chunk-size line longer than this (blanks, extensions) is taken for damage.
constexpr qsizetype kMaxSizeLine = 64 * 1024;
// A chunk size above this (more than 15 hex digits, leading zeros aside) is damage.
constexpr qint64 kMaxChunkSize = (qint64(1) << 60) - 1;
// Inflated text grows by this much at a time.
constexpr qsizetype kInflateStep = 64 * 1024;

void AppendBounded(QByteArray& page, QByteArrayView data, qsizetype maxBytes)
{
    const qsizetype room = maxBytes - page.size();
    if (room > 0 && !data.isEmpty())
        page.append(data.first(std::min(room, data.size())));
}

qsizetype HeaderEnd(QByteArrayView received, qsizetype from)
{
    // From line feed to line feed, so the search ends with the header and never runs
    // on through a page: the header ends at the first line feed followed by an empty
    // line, whether that line ends in LF or in CR LF.
    const char* const data = received.data();
    const qsizetype n = received.size();
    for (qsizetype i = from; i < n;) {
        const void* lf = std::memchr(data + i, '\n', size_t(n - i));
        if (!lf)
            return -1;
        i = static_cast<const char*>(lf) - data;
        if (i + 1 < n && data[i + 1] == '\n')
            return i + 2;
        if (i + 2 < n && data[i + 1] == '\r' && data[i + 2] == '\n')
            return i + 3;
        ++i;
    }
    return -1;
}

// The status code of a head: the word after the first blank of its first line.
QByteArrayView StatusCode(QByteArrayView head)
{
    const qsizetype lf = head.indexOf('\n');
    const QByteArrayView status = (lf < 0 ? head : head.first(lf)).trimmed();
    const qsizetype blank = status.indexOf(' ');
    const QByteArrayView rest = blank < 0 ? QByteArrayView() : status.sliced(blank + 1);
    const qsizetype end = rest.indexOf(' ');
    return end < 0 ? rest : rest.first(end);
}

// An interim response ("100 Continue", "103 Early Hints"): the real one follows it on
// the same connection. 101 switches the connection to another protocol and is final.
bool IsInterimHead(QByteArrayView head)
{
    const QByteArrayView code = StatusCode(head);
    return head.startsWith("HTTP/") && code.size() == 3 && code[0] == '1' && code[1] >= '0' && code[1] <= '9' &&
           code[2] >= '0' && code[2] <= '9' && code != "101";
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Calls `each` with every comma-separated item of a header value, blanks around it removed.
template <typename Each>
void ForEachItem(QByteArrayView value, Each each)
{
    for (;;) {
        const qsizetype comma = value.indexOf(',');
        each((comma < 0 ? value : value.first(comma)).trimmed());
        if (comma < 0)
            return;
        value = value.sliced(comma + 1);
    }
}

// The tokens of a header value, lower case, without parameters.
void AddTokens(QByteArrayView value, QByteArrayList& tokens)
{
    ForEachItem(value, [&tokens](QByteArrayView item) {
        const qsizetype semicolon = item.indexOf(';');
        const QByteArray token = (semicolon < 0 ? item : item.first(semicolon)).trimmed().toByteArray().toLower();
        if (!token.isEmpty())
            tokens << token;
    });
}

// A Content-Length value: digits, possibly repeated as a list of the same number.
// -1 when it is no such value.
qint64 LengthValue(QByteArrayView value)
{
    qint64 length = -1;
    bool bad = false;
    ForEachItem(value, [&](QByteArrayView digits) {
        bad = bad || digits.isEmpty() || digits.size() > 18;
        qint64 n = 0;
        for (qsizetype i = 0; i < digits.size() && !bad; ++i) {
            bad = digits[i] < '0' || digits[i] > '9';
            n = n * 10 + (digits[i] - '0');
        }
        bad = bad || (length >= 0 && n != length);
        length = n;
    });
    return bad ? -1 : length;
}

bool NameIs(QByteArrayView name, QByteArrayView lower)
{
    return name.size() == lower.size() && qstrnicmp(name.data(), name.size(), lower.data(), lower.size()) == 0;
}

// Plain text read as raw deflate often decodes a few bytes before its input runs out or
// its stream ends, but almost never this many bytes of text without a data error first.
constexpr qsizetype kMinRawText = 16;
// Inflating runs this long between two turns of the caller's yield.
constexpr qint64 kInflateSliceMs = 10;
// Input zlib is given per call. A call runs until its output is full or its input is
// used up, and blocks that hold nothing cost zlib work but fill no output: given the
// whole body, a body of them would be read in one call, with no turn.
constexpr qsizetype kInflateInputStep = 16 * 1024;

// The caller's turns while a body is inflated: one once a slice has passed, over every
// pass the body takes.
class InflateTurns {
public:
    explicit InflateTurns(const std::function<bool()>& goOn)
        : m_goOn(goOn), m_sliceMs(SliceMsInUse(kInflateSliceMs))
    {
        m_slice.start();
    }
    // False once the caller said stop.
    bool goOn()
    {
        if (!m_goOn || m_slice.elapsed() < m_sliceMs)
            return true;
        if (!m_goOn())
            return false;
        m_slice.restart();
        return true;
    }

private:
    const std::function<bool()>& m_goOn;
    const qint64 m_sliceMs;
    QElapsedTimer m_slice;
};

// Gives zlib the next stretch of input that ends at `end`.
void TopUp(z_stream& z, const Bytef* end)
{
    z.avail_in = uInt(std::min<qsizetype>(end - z.next_in, kInflateInputStep));
}

bool IsText(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7f)
            return false;
    }
    return true;
}

// What servers add after a body: line ends, blanks, NULs.
bool IsPadding(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0'; });
}

// The empty stored block that ends a flushed stretch of deflate data.
constexpr QByteArrayView kFlushMark("\0\0\xff\xff", 4);

enum class Inflated { Yes, No, Abandoned };

// Whether the bits after a raw stream's last block, up to its last byte, are zero, as
// encoders write them (Yes). Only for a stream that gives nothing: it is read again.
Inflated ZeroFilled(QByteArrayView in, InflateTurns& turns)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return Inflated::No;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    const Bytef* const end = z.next_in + in.size();
    Bytef sink[64];
    Inflated zero = Inflated::No;
    // A call reads one block, and a block can be a byte: the clock is looked at only
    // every so many, where its cost stays small beside theirs.
    constexpr int kBlocksBetweenLooks = 64;
    for (int blocks = 0;; ++blocks) {
        if (blocks % kBlocksBetweenLooks == 0 && !turns.goOn()) {
            zero = Inflated::Abandoned;
            break;
        }
        z.next_out = sink;
        z.avail_out = sizeof sink;
        TopUp(z, end);
        // Z_BLOCK stops at each block's end, before the fill bits are dropped.
        if (inflate(&z, Z_BLOCK) != Z_OK)
            break;
        constexpr int kLastBlock = 64, kBlockEnd = 128;
        if ((z.data_type & (kLastBlock | kBlockEnd)) == (kLastBlock | kBlockEnd)) {
            // The bits not yet used are the high ones of the last bytes taken, which
            // the stream's bits fill from the low end.
            const int bits = z.data_type & 63;
            const int bytes = (bits + 7) / 8;
            quint64 taken = 0;
            for (int i = 1; i <= bytes; ++i)
                taken = (taken << 8) | z.next_in[-i];
            zero = (taken >> (8 * bytes - bits)) == 0 ? Inflated::Yes : Inflated::No;
            break;
        }
    }
    inflateEnd(&z);
    return zero;
}

// Inflates `in` after the `from` bytes `out` already holds, `out` never growing past
// `maxBytes`. `turns` runs the caller's yield between steps; when it says no, neither
// `in` nor anything else the caller owned is touched again.
Inflated InflateWith(QByteArrayView in, int windowBits, qsizetype maxBytes, QByteArray& out, InflateTurns& turns)
{
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return Inflated::No;
    const qsizetype from = out.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    const Bytef* const end = z.next_in + in.size();
    out.reserve(std::min(maxBytes, from + std::max<qsizetype>(kInflateStep, in.size() * 4)));
    bool ended = false;
    bool cutShort = false;
    bool failed = false;
    while (out.size() < maxBytes) {
        if (!turns.goOn()) {
            inflateEnd(&z);
            return Inflated::Abandoned;
        }
        const qsizetype at = out.size();
        const qsizetype room = std::min(kInflateStep, maxBytes - at);
        out.resize(at + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = uInt(room);
        TopUp(z, end);
        const int result = inflate(&z, Z_NO_FLUSH);
        out.resize(at + room - qsizetype(z.avail_out));
        if (result == Z_OK)
            continue;
        if (result == Z_STREAM_END) {
            // gzip allows several members one after the other.
            if (windowBits > 0 && end - z.next_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b &&
                inflateReset(&z) == Z_OK)
                continue;
            ended = true;
        } else if (result == Z_BUF_ERROR) {
            cutShort = true; // all the input went in without a fault, and the stream goes on
        } else {
            failed = true; // not a stream of this kind, or damaged
        }
        break;
    }
    const QByteArrayView rest(reinterpret_cast<const char*>(z.next_in), qsizetype(end - z.next_in));
    inflateEnd(&z);
    const QByteArrayView inflated = QByteArrayView(out).sliced(from);
    const bool atBound = out.size() >= maxBytes;
    if (failed)
        return Inflated::No;
    // gzip and zlib are recognised by their headers (zlib's carries a check); cut short,
    // they count once they gave something, or when they stop where a server flushed
    // them (an empty page sent that way gives nothing).
    if (windowBits > 0)
        return ended || atBound || !inflated.isEmpty() || (cutShort && in.endsWith(kFlushMark)) ? Inflated::Yes
                                                                                                : Inflated::No;
    // A raw stream has nothing to recognise it by. Whole and ending where the body ends,
    // or followed only by line ends, blanks or NULs that servers add, it counts; an
    // empty one only as an encoder writes it. Followed by other bytes or cut short, it
    // must have decoded a good stretch of text first: a short plain body read as raw
    // deflate can end its stream early, but almost never after that much text.
    const bool goodText = inflated.size() >= kMinRawText && IsText(inflated.first(kMinRawText));
    if (goodText)
        return Inflated::Yes;
    if (ended && IsPadding(rest))
        return inflated.isEmpty() ? ZeroFilled(in, turns) : Inflated::Yes;
    return !ended && atBound && inflated.size() >= kMinRawText ? Inflated::Yes : Inflated::No;
}

// gzip or zlib, told apart by their headers; some servers send "deflate" raw.
Inflated InflateAfter(QByteArrayView compressed, qsizetype maxBytes, QByteArray& out,
                      const std::function<bool()>& goOn)
{
    const qsizetype from = out.size();
    InflateTurns turns(goOn);
    for (const int windowBits : {15 + 32, -15}) {
        const Inflated result = InflateWith(compressed, windowBits, maxBytes, out, turns);
        if (result != Inflated::No)
            return result;
        out.truncate(from);
    }
    return Inflated::No;
}

} // namespace

qsizetype HttpHeaderSize(QByteArrayView received)
{
    return HeaderEnd(received, 0);
}

bool InflateBody(QByteArrayView compressed, qsizetype maxBytes, QByteArray& out)
{
    out.clear();
    return InflateAfter(compressed, maxBytes, out, {}) == Inflated::Yes;
}

void HttpResponseReader::Feed(QByteArrayView data, QByteArray& page, qsizetype maxBytes)
{
    while (m_state == State::Header) {
        // Only what fits is taken; what an interim head leaves goes to what follows it.
        // Interim heads are dropped where they lie, never moved: a server that sends
        // thousands of them costs no more than reading them once.
        const qsizetype held = page.size();
        const qsizetype taken = std::min(std::max<qsizetype>(0, maxBytes - held), data.size());
        qsizetype end = -1;
        if (held == 0) {
            end = HeaderEnd(data.first(taken), 0);
            if (end >= 0 && IsInterimHead(data.first(end))) {
                m_interimSize += end;
                data = data.sliced(end);
                continue;
            }
            page.append(data.first(taken));
        } else {
            page.append(data.first(taken));
            end = HeaderEnd(page, std::max<qsizetype>(0, m_searchedTo - 3));
            if (end >= 0 && IsInterimHead(QByteArrayView(page).first(end))) {
                // Begun in an earlier arrival: it ends in this one, after what was held.
                m_interimSize += end;
                data = data.sliced(end - held);
                page.truncate(0);
                m_searchedTo = 0;
                continue;
            }
        }
        data = data.sliced(taken);
        m_searchedTo = page.size();
        if (end < 0)
            return;
        m_headerSize = end;
        ReadHeader(QByteArrayView(page).first(end));

        // What came with the header is body already. Kept in place while it is the body
        // as it stands, so a plain page is never copied; otherwise read again.
        if (m_state == State::Length || m_state == State::Done) {
            const qsizetype tail = page.size() - end;
            const qsizetype keep = qsizetype(std::min<qint64>(m_state == State::Done ? 0 : m_left, tail));
            page.truncate(end + keep);
            m_left -= keep;
            if (m_left == 0)
                m_state = State::Done;
        } else if (m_state != State::UntilClose) {
            const QByteArray rest = page.sliced(end);
            page.truncate(end);
            FeedBody(rest, page, maxBytes);
        }
    }
    FeedBody(data, page, maxBytes);
}

void HttpResponseReader::ReadHeader(QByteArrayView header)
{
    // A status that never has a body ends the response with its header.
    const QByteArrayView code = StatusCode(header);
    if (code == "204" || code == "304") {
        m_state = State::Done;
        return;
    }
    QByteArrayList transfer, content;
    qint64 length = -1;
    bool lengthBad = false;
    for (qsizetype at = 0; at < header.size();) {
        qsizetype lf = header.indexOf('\n', at);
        if (lf < 0)
            lf = header.size();
        const QByteArrayView line = header.sliced(at, lf - at);
        const bool statusLine = at == 0;
        at = lf + 1;
        if (statusLine)
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1);
        if (NameIs(name, "transfer-encoding")) {
            AddTokens(value, transfer);
        } else if (NameIs(name, "content-encoding")) {
            AddTokens(value, content);
        } else if (NameIs(name, "content-length")) {
            const qint64 n = LengthValue(value);
            lengthBad = lengthBad || n < 0 || (length >= 0 && n != length);
            length = n;
        }
    }

    // Transfer codings rule over any length; chunked must come last to frame the body.
    QByteArrayList codings = content;
    if (!transfer.isEmpty()) {
        const bool chunked = transfer.last() == "chunked";
        if (chunked)
            transfer.removeLast();
        codings += transfer;
        m_state = chunked ? State::ChunkSize : State::UntilClose;
    } else if (!lengthBad && length >= 0) {
        m_left = length;
        m_state = length == 0 ? State::Done : State::Length;
    } else {
        m_state = State::UntilClose;
    }
    codings.removeAll("identity");
    m_inflate = codings.size() == 1 &&
                (codings[0] == "gzip" || codings[0] == "x-gzip" || codings[0] == "deflate");
}

void HttpResponseReader::FeedBody(QByteArrayView data, QByteArray& page, qsizetype maxBytes)
{
    switch (m_state) {
    case State::Header:
    case State::Done:
        return;
    case State::UntilClose:
        AppendBounded(page, data, maxBytes);
        return;
    case State::Length: {
        const qsizetype take = qsizetype(std::min<qint64>(m_left, data.size()));
        AppendBounded(page, data.first(take), maxBytes);
        m_left -= take;
        if (m_left == 0)
            m_state = State::Done;
        return;
    }
    default:
        FeedChunked(data, page, maxBytes);
    }
}

void HttpResponseReader::FeedChunked(QByteArrayView data, QByteArray& page, qsizetype maxBytes)
{
    // Damage ends the response: what was decoded before it is the page.
    const auto damaged = [this] { m_state = State::Done; };
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n && m_state != State::Done) {
        switch (m_state) {
        case State::ChunkSize: {
            const char c = data[i++];
            ++m_lineBytes;
            const int digit = HexValue(c);
            if (digit >= 0) {
                if (m_left > kMaxChunkSize >> 4 || m_lineBytes > kMaxSizeLine) {
                    damaged();
                    break;
                }
                m_left = m_left * 16 + digit;
                ++m_sizeDigits;
            } else if (c == '\n') {
                EndOfSizeLine();
            } else if ((c == ' ' || c == '\t') && m_sizeDigits == 0 && m_lineBytes < kMaxSizeLine) {
                // blanks before the size
            } else if ((c == ';' || c == ' ' || c == '\t' || c == '\r') && m_sizeDigits > 0) {
                m_state = State::ChunkExtension;
            } else {
                damaged();
            }
            break;
        }
        case State::ChunkExtension: {
            const qsizetype lf = data.indexOf('\n', i);
            const qsizetype used = (lf < 0 ? n : lf + 1) - i;
            m_lineBytes += used;
            i += used;
            if (m_lineBytes > kMaxSizeLine)
                damaged();
            else if (lf >= 0)
                EndOfSizeLine();
            break;
        }
        case State::ChunkData: {
            const qsizetype take = qsizetype(std::min<qint64>(m_left, n - i));
            AppendBounded(page, data.sliced(i, take), maxBytes);
            i += take;
            m_left -= take;
            if (m_left == 0) {
                m_state = State::ChunkEnd;
                m_sawCr = false;
            }
            break;
        }
        case State::ChunkEnd: {
            const char c = data[i++];
            if (c == '\r' && !m_sawCr) {
                m_sawCr = true;
            } else if (c == '\n') {
                m_state = State::ChunkSize;
                m_sizeDigits = 0;
                m_lineBytes = 0;
            } else {
                damaged();
            }
            break;
        }
        default:
            return;
        }
    }
}

void HttpResponseReader::EndOfSizeLine()
{
    // No size is damage; size 0 is the last chunk (trailers are not read).
    m_state = m_sizeDigits == 0 || m_left == 0 ? State::Done : State::ChunkData;
}

bool HttpResponseReader::Finish(QByteArray& page, qsizetype maxBytes, const std::function<bool()>& goOn)
{
    if (m_finished)
        return true;
    m_finished = true;
    if (!m_inflate || m_headerSize < 0 || m_headerSize > page.size())
        return true;
    // The compressed body is held here, and the page is built beside it: the caller's
    // page, and this reader, may be gone or begun again after a turn of `goOn`. Held
    // by a shared reference, not copied: a body of megabytes would be copied before the
    // first turn, and the caller's page is copied only if changed while it is held.
    const QByteArray held = page;
    const QByteArrayView compressed = QByteArrayView(held).sliced(m_headerSize);
    QByteArray inflated = page.first(m_headerSize);
    const Inflated result = InflateAfter(compressed, maxBytes, inflated, goOn);
    if (result == Inflated::Abandoned)
        return false;
    if (result == Inflated::Yes)
        page = std::move(inflated);
    return true;
}
