#pragma once
// Running a crawler as a process of its own and reading what it leaves: timing from
// fork to exit, its CPU and peak memory, its result line, and the statistics of
// repeated runs. Plain C++ and POSIX, shared by the whole-scan benchmarks.

#include <string>
#include <vector>

namespace bench {

struct ProcessRun {
    bool ok = false;     // ran and exited with status 0
    double seconds = 0;  // wall time from fork to exit
    double cpu = 0;      // user + system of the process
    long peakKiB = -1;   // its VmHWM at exit; -1 unless traced
};

// Runs a program (args[0] is its path) to its end; its stdout goes to `output` (to
// /dev/null when empty), its stderr to /dev/null. With `tracePeak` the child runs
// traced so that its own peak resident size can be read as it exits.
ProcessRun RunProcess(std::vector<std::string> args, const std::string& output, bool tracePeak);

// The target of the request read from the socket `c`, as sent (path and query); empty
// when the connection ends first or its head runs past `limit` bytes. For the
// benchmarks' own loopback servers.
std::string ReadRequestTarget(int c, size_t limit);

// VmHWM, VmRSS, ... of a process ("self" or a pid) in KiB; -1 when unreadable.
long StatusKiB(const char* field, const std::string& process = "self");

// wget's arguments for crawling a site from `entryUrl` through the loopback server on
// `port`, as the scan would, with its files in `folder` and deleted after reading.
std::vector<std::string> WgetArgs(const std::string& wgetPath, const std::string& folder, int port,
                                  const std::string& entryUrl);

std::string ReadAll(const std::string& path);

// The number after " name=" in a result line; -1 when it is missing.
double Field(const std::string& report, const char* name);

double Median(std::vector<double> v);
double Quantile(std::vector<double> v, double q);

// The first three fields of /proc/loadavg.
std::string LoadAverage();

} // namespace bench
