/*
 * Makes one request through FetchUrl and turns its outcome into a single verdict: success, or one
 * reason for the failure.
 */
#include "automation/script_request.h"

#include "scan/web_fetch.h"

namespace {

constexpr qsizetype kMaxAnswerBytes = qsizetype(4) << 20; // a script's answer; more is cut off

} // namespace

ScriptAnswer RequestScript(QString& address, const AutomationYield& yield)
{
    const UrlFetch fetched = FetchUrl(address, [&yield] { return YieldAndGoOn(yield); }, kMaxAnswerBytes);
    ScriptAnswer answer;
    answer.httpStatus = fetched.httpStatus;
    answer.body = fetched.body;
    // The first matching reason wins, so a stopped transfer is reported as stopped whatever else
    // went wrong. A 404 page that arrived whole still counts as a failure.
    if (fetched.stopped) {
        answer.error = QStringLiteral("stopped");
    } else if (fetched.truncated) {
        answer.error = QStringLiteral("the answer is too long");
    } else if (!fetched.ok) {
        answer.error = fetched.error;
    } else if (fetched.httpStatus >= 400) {
        answer.error = QStringLiteral("HTTP status %1").arg(fetched.httpStatus);
    } else {
        answer.ok = true;
    }
    return answer;
}
