#pragma once
// A generated web site for whole-crawl benchmarks: written to a folder before any
// timing starts, and served on 127.0.0.1 by a process other than the one measured
// (nginx when it is installed, else a child process of the caller's that serves the
// folder). Plain C++ and POSIX, so any benchmark program can use it.
//
//   bench::SiteInfo site = bench::GenerateSite(bench::SiteShape::Deep, 2000, dir);
//   bench::SiteServer server;
//   if (server.start(dir)) ... crawl http://<site.host>/ through 127.0.0.1:server.port() ...
//   server.stop();
//
// Every page is reachable from "/" through links that lead into the page's own folder
// or below it, so a crawler that only follows those and one that follows every link of
// the host both fetch each page exactly once. The site's host is a name that does not
// resolve: a crawler is pointed at 127.0.0.1:port and names the host in its requests
// (wget through its proxy setting, which sends the whole address).

#include <cstdint>
#include <string>

namespace bench {

enum class SiteShape {
    // "/" and /p1.html ... /p<N-1>.html in one folder, about 7.5 KB a page, links
    // relative or root-relative.
    Flat,
    // Pages of 5 to 30 KB (about 18 KB on average) in 155 folders three levels deep
    // below the root; 20 page links a page, 4 of them repeats, written in every common
    // form (relative, "../", "./", root-relative, absolute with the host, upper-case
    // HREF, double, single and no quotes), besides style sheets, images, PDFs, mail
    // and anchor links and links to other sites.
    Deep,
};

bool ParseShape(const std::string& text, SiteShape& shape);
const char* ShapeName(SiteShape shape);

struct SiteInfo {
    std::string host = "bench.example";     // the host every page's address names
    std::string ownDomain = "mysite.example"; // linked from a few pages: result rows
    std::string entryPath = "/";
    int pages = 0;          // HTML pages, "/" included; each reachable from "/"
    int ownDomainPages = 0; // pages that link to ownDomain
    long long bytes = 0;    // the pages' bytes together
    int folders = 0;        // folders holding pages, the root included
    bool ok = false;        // false when a file could not be written
    std::string entryUrl() const { return "http://" + host + entryPath; }
};

// Writes the site into `dir` (created when missing; files of an earlier site of the
// same shape and size are written over). Deterministic: the same arguments give the
// same bytes. `links` is the number of page links a page carries (repeats included).
SiteInfo GenerateSite(SiteShape shape, int pages, const std::string& dir, int links = 20);

// Serves a folder over HTTP/1.1 on 127.0.0.1, one request per connection honoured as
// the client asks. nginx is used when it can be started; otherwise a forked child of
// the calling process serves the files (read from disk at every request, like nginx).
class SiteServer {
public:
    SiteServer() = default;
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;
    ~SiteServer() { stop(); }

    // Starts serving `dir`; false (with a reason in error()) when no server could start.
    // `preferNginx` false goes straight to the own server.
    bool start(const std::string& dir, bool preferNginx = true);
    void stop();

    uint16_t port() const { return m_port; }
    const char* kind() const { return m_kind; } // "nginx" or "own"
    const std::string& error() const { return m_error; }
    int pid() const { return m_pid; }

    // Requests answered since start or the last resetCounts(), besides its own status
    // requests; -1 when unknown. notFound() counts answers other than 200 (own server
    // only; nginx: -1).
    long requests();
    long notFound();
    void resetCounts();

private:
    bool startNginx(const std::string& dir);
    bool startOwn(const std::string& dir);
    long nginxRequests();

    int m_pid = -1;
    uint16_t m_port = 0;
    const char* m_kind = "";
    std::string m_error;
    std::string m_tempDir;     // nginx's config, pid and temp files
    long m_requestBase = 0;    // nginx: its count at the last reset
    long m_statusRequests = 0; // nginx: status requests made since then
    struct Shared;             // own server: counts the child writes
    Shared* m_shared = nullptr;
};

// A free TCP port on 127.0.0.1 as the kernel picks it (released again at once).
uint16_t FreeLoopbackPort();

} // namespace bench
