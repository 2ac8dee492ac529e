/*
 * Runs a program as a child process, measures it, and turns the text it leaves into numbers.
 * RunProcess forks, executes and waits; when tracing, it calls StatusKiB while the child is held
 * at its exit, the last moment at which its peak can be read. A report caught in a file is loaded
 * by ReadAll and picked apart by Field, and Median and Quantile condense the figures of repeated
 * runs. Missing values come back as -1, and statistics of no values as 0.
 */
#include "bench_process.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bench {
namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

} // namespace

// The peak wait4 reports is no use: it counts the resident size of this process, which
// the child shares until it executes the program. So a traced child stops as it exits,
// while its memory still exists and /proc tells its own peak; nothing else is traced.
ProcessRun RunProcess(std::vector<std::string> args, const std::string& output, bool tracePeak)
{
    ProcessRun r;
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which is this function's own copy and must
    // stay unchanged until execv.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "%s could not be started (%s)\n", args[0].c_str(), std::strerror(errno));
        return r;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        const int out = output.empty() ? null : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Must come before execv: it is the request to be traced that makes a successful exec stop
        // the child with SIGTRAP.
        if (tracePeak)
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    bool ended = false;
    bool executed = false;
    // An untraced child is reported once, at its end. A traced one also reports its stops, and
    // stays halted until PTRACE_CONT.
    while (!ended) {
        pid_t waited;
        do
            waited = ::wait4(pid, &status, 0, &usage);
        while (waited < 0 && errno == EINTR);
        if (waited != pid)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ended = true;
        } else if (WIFSTOPPED(status)) {
            // Signal 0 resumes the child without delivering anything, which suits the two stops
            // that tracing itself causes.
            long signal = 0;
            if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
                r.peakKiB = StatusKiB("VmHWM", std::to_string(pid));
            else if (WSTOPSIG(status) == SIGTRAP && !executed) // the stop at its exec
                executed = ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACEEXIT))) == 0;
            else
                signal = WSTOPSIG(status); // the child's own signal, handed on
            ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // A program that could not be executed leaves through _exit(127), so it counts as a failed
    // run.
    r.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

long StatusKiB(const char* field, const std::string& process)
{
    std::ifstream in("/proc/" + process + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        // The colon must follow at once, so a name that merely starts a longer one does not match.
        // For "VmHWM:    5120 kB" n is 5, and atol reads from index 6, skips the blanks and stops
        // at " kB": 5120.
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// -R: the scan drops these endings; wget would fetch them (and meet 404s).
std::vector<std::string> WgetArgs(const std::string& wgetPath, const std::string& folder, int port,
                                  const std::string& entryUrl)
{
    return {wgetPath, "-r", "-l", "inf", "-nd", "-q", "--delete-after", "-P", folder,
            "-e", "robots=off", "--no-http-keep-alive", "-R", "jpg,gif,css,pdf,js", "-e",
            "use_proxy=on", "-e", "http_proxy=127.0.0.1:" + std::to_string(port), entryUrl};
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Field(const std::string& report, const char* name)
{
    // The leading space keeps a name from matching the tail of a longer one: "kib" is not found in
    // " start_kib=900".
    const std::string key = std::string(" ") + name + "=";
    const size_t at = report.find(key);
    return at == std::string::npos ? -1 : std::atof(report.c_str() + at + key.size());
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Interpolates between neighbours. For 10, 20, 30, 40 and q = 0.25, `at` is 0.75, so the
    // result lies three quarters of the way from 10 to 20: 17.5. With q = 1 `hi` is held at the
    // last index.
    const double at = q * double(v.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

std::string LoadAverage()
{
    std::string text = ReadAll("/proc/loadavg");
    const size_t third = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return third == std::string::npos ? text : text.substr(0, third);
}

std::string ReadRequestTarget(int c, size_t limit)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() >= limit)
            return {};
        const ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        request.append(buffer, size_t(n));
    }
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

} // namespace bench
