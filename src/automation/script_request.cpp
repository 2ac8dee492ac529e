#include "automation/script_request.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>

#include "scan/net_endpoint.h"
#include "scan/web_fetch.h"

namespace {

constexpr size_t kPieceBytes = 256;
constexpr qsizetype kMaxAnswerBytes = qsizetype(4) << 20; // a script's answer; more is cut off
constexpr qint64 kYieldSliceMs = 20;

struct Transfer {
    const AutomationYield* yield = nullptr;
    QString body;
    qint64 pieces = 0;
    QElapsedTimer sinceYield;
    bool stopped = false;
    bool truncated = false;
};

size_t OnAnswer(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (t->body.size() + qsizetype(total) > kMaxAnswerBytes) {
        t->truncated = true;
        return 0;
    }
    for (size_t at = 0; at < total; at += kPieceBytes) {
        const size_t n = std::min(kPieceBytes, total - at);
        t->body += DecodeAnsi(QByteArrayView(data + at, qsizetype(n)));
        if (t->pieces++ > 0 && (!t->sinceYield.isValid() || t->sinceYield.elapsed() >= kYieldSliceMs)) {
            if (!YieldAndGoOn(*t->yield)) {
                t->stopped = true;
                return 0;
            }
            t->sinceYield.start();
        }
    }
    return total;
}

// libcurl refuses blanks and control characters in an address: escape them, and
// the bytes above 127, the way the web fetch does.
QByteArray RequestBytes(const QString& address)
{
    QByteArray url;
    for (const char ch : EncodeAnsi(address)) {
        const uchar b = uchar(ch);
        if (b <= 0x20 || b >= 0x7F)
            url += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else
            url += ch;
    }
    return url;
}

struct Slist {
    curl_slist* list = nullptr;
    ~Slist() { curl_slist_free_all(list); }
    void append(const char* line) { list = curl_slist_append(list, line); }
};

} // namespace

ScriptAnswer RequestScript(QString& address, const AutomationYield& yield)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(address).hasMatch())
        address.prepend(QStringLiteral("http://"));

    ScriptAnswer answer;
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = initialised ? curl_easy_init() : nullptr;
    if (!curl) {
        answer.failed = true;
        answer.error = QStringLiteral("the HTTP client could not be started");
        return answer;
    }

    Transfer transfer;
    transfer.yield = &yield;
    Slist headers;
    headers.append("Cache-Control: no-cache");
    headers.append("Pragma: no-cache");
    Slist connectTo;
    const QByteArray override = CurlConnectTo();
    if (!override.isEmpty())
        connectTo.append(override.constData());
    const QByteArray url = RequestBytes(address);
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (connectTo.list)
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.list);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    answer.httpStatus = int(status);
    answer.body = transfer.body;
    if (transfer.stopped) {
        answer.failed = true;
        answer.error = QStringLiteral("stopped");
    } else if (transfer.truncated) {
        answer.failed = true;
        answer.error = QStringLiteral("the answer is too long");
    } else if (code != CURLE_OK) {
        answer.failed = true;
        answer.error = QString::fromLocal8Bit(*errorText ? errorText : curl_easy_strerror(code));
    } else if (status >= 400) {
        answer.failed = true;
        answer.error = QStringLiteral("HTTP status %1").arg(status);
    }
    return answer;
}
