#include "scan/web_fetch.h"

#include "scan/net_endpoint.h"
#include "scan/scan_limits.h"
#include "base/code_page.h"
#include "base/text_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>

namespace {

// The body arrives in pieces of any size; the program hands it on in chunks of at
// most this many bytes and lets events run between them.
constexpr size_t kChunkBytes = 256;

// Other events get their turn at least this often while the fetch waits for the
// server or a body arrives.
constexpr qint64 kYieldSliceMs = 20;

struct FetchState {
    const std::function<bool()>* between = nullptr;
    qsizetype maxBytes = kMaxPageBytes;
    UrlFetch result;
    qint64 chunks = 0;
    QElapsedTimer sinceYield; // since the last turn between chunks; none before the first
    QElapsedTimer sinceTurn;  // since the fetch began or other events last ran
};

// Lets other events run; false when the caller wants the transfer given up.
bool TakeTurn(FetchState& state)
{
    const bool goOn = !*state.between || (*state.between)();
    state.sinceYield.start();
    state.sinceTurn.start();
    if (!goOn)
        state.result.stopped = true;
    return goOn;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<FetchState*>(user);
    const size_t total = size * count;
    if (state->result.body.size() + qsizetype(total) > state->maxBytes) {
        state->result.truncated = true;
        return 0; // ends the transfer; the text read so far is kept
    }
    for (size_t at = 0; at < total; at += kChunkBytes) {
        const size_t n = std::min(kChunkBytes, total - at);
        // One byte is one character in a single-byte code page, so decoding each
        // chunk on its own gives the same text as decoding the whole body.
        state->result.body += DecodeAnsi(QByteArrayView(data + at, qsizetype(n)));
        if (state->chunks++ > 0 && (!state->sinceYield.isValid() || state->sinceYield.elapsed() >= kYieldSliceMs)) {
            if (!TakeTurn(*state))
                return 0;
        }
    }
    return total;
}

// Runs the transfer, letting other events in while it waits: a server that accepts
// and stays silent, or trickles its header, must not hold the window.
CURLcode Perform(CURL* curl, FetchState& state)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, curl);
    CURLcode code = CURLE_RECV_ERROR;
    bool finished = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE)
                    code = message->data.result;
            }
            finished = true;
            break;
        }
        const qint64 waited = state.sinceTurn.elapsed();
        if (waited >= kYieldSliceMs) {
            if (!TakeTurn(state))
                break;
            continue;
        }
        curl_multi_poll(multi, nullptr, 0, int(kYieldSliceMs - waited), nullptr);
    }
    if (!finished && state.result.stopped)
        code = CURLE_ABORTED_BY_CALLBACK;
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return code;
}

void InitCurlOnce()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// The address with its host name as it goes on the wire (AsciiHostName).
QString WithAsciiHost(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return address;
    const qsizetype start = schemeEnd + 3;
    qsizetype end = start;
    while (end < address.size() && !QStringView(u"/?#\\").contains(address[end]))
        ++end;
    const qsizetype hostStart = address.lastIndexOf(QLatin1Char('@'), end - 1) + 1; // after any user name
    const qsizetype from = std::max(start, hostStart);
    const QString host = address.mid(from, end - from);
    const QString ascii = AsciiHostName(host);
    return ascii == host ? address : address.left(from) + ascii + address.mid(end);
}

// libcurl refuses blanks and control characters in an address; the OS client
// escaped them, and bytes above 127 as well.
QByteArray RequestUrl(const QString& address)
{
    const QByteArray bytes = EncodeAnsi(WithAsciiHost(address));
    QByteArray url;
    url.reserve(bytes.size());
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        if (b <= 0x20 || b >= 0x7F) {
            url += '%';
            url += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        } else {
            url += ch;
        }
    }
    return url;
}

struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void append(const char* line) { list = curl_slist_append(list, line); }
};

} // namespace

QString GetUrlSource(QString& address, const std::function<bool()>& goOn, int timeLimitSeconds)
{
    const std::function<bool()> yield = [&goOn] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        return !goOn || goOn();
    };
    return FetchUrl(address, yield, kMaxPageBytes, timeLimitSeconds).body;
}

UrlFetch FetchUrl(QString& address, const std::function<bool()>& between, qsizetype maxBytes,
                  int timeLimitSeconds)
{
    // Only an address without any scheme gets one; "https://x" stays as it is.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(address).hasMatch())
        address.prepend(QStringLiteral("http://"));

    InitCurlOnce();
    FetchState state;
    state.between = &between;
    state.maxBytes = maxBytes;
    CURL* curl = curl_easy_init();
    if (!curl) {
        state.result.error = QStringLiteral("the HTTP client could not be started");
        return state.result;
    }

    SList headers;
    headers.append("Cache-Control: no-cache");
    headers.append("Pragma: no-cache");
    SList connectTo;
    const QByteArray override = CurlConnectTo();
    if (!override.isEmpty())
        connectTo.append(override.constData());
    const QByteArray url = RequestUrl(address);
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla");
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // direct: no proxy, also none from the environment
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    // Addresses come from web pages: never let one reach a local file or another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (connectTo.list)
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.list);
    // A silent server must not hold the program for ever.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    if (timeLimitSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(timeLimitSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up while its host name is looked up leaves the look-up behind
    // instead of waiting for it: the name server is the page's choice, and may never answer.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);

    state.sinceTurn.start();
    const CURLcode code = Perform(curl, state);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    state.result.httpStatus = int(status);
    state.result.ok = code == CURLE_OK;
    if (code != CURLE_OK)
        state.result.error = QString::fromLocal8Bit(*errorText ? errorText : curl_easy_strerror(code));
    return state.result;
}

QString UrlEncode(QString& text)
{
    const QString http = QStringLiteral("http://");
    bool hadHttp = false;
    if (ContainsNoCase(text, http)) {
        text = ReplaceNoCase(text, http, QString());
        hadHttp = true;
    }

    static const char kHex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size() * 3);
    for (const QChar c : text) {
        const uchar code = AnsiCode(c);
        const bool kept = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                          (code >= 'a' && code <= 'z') || code == '.' || code == '-' || code == '_' ||
                          code == '*';
        if (kept) {
            encoded += QLatin1Char(char(code));
        } else if (code == ' ') {
            encoded += QLatin1Char('+');
        } else {
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(kHex[code >> 4]);
            encoded += QLatin1Char(kHex[code & 0x0F]);
        }
    }
    if (hadHttp)
        encoded.prepend(http);
    return encoded;
}
