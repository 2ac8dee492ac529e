/*
 * Generates a web site on disk and serves it on the loopback address. GenerateSite clamps its
 * inputs, lets FlatSite or DeepSite decide which page links to which, and writes one HTML file a
 * page; the pseudo-random choices come from Mix seeded with page numbers, so equal arguments give
 * equal sites. SiteServer then serves that folder through nginx or through a forked child of its
 * own, and counts requests by reading nginx's status page or from memory shared with the child. A
 * count is meaningful after start() and relative to the last resetCounts().
 */
#include "bench_site.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace bench {

namespace {

uint64_t Mix(uint64_t x)
{
    // splitmix64: deterministic, well spread
    x += 0x9E3779B97F4A7C15ull;
    // The multiplications are meant to overflow; unsigned arithmetic simply wraps.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// These words make up the text and also the file names of the deep site, so changing the list, or
// its order, changes addresses as well as pages.
const char* const kWords[] = {"links",   "partner", "resources", "directory", "webmaster", "traffic",
                              "content", "articles", "reviews",  "quality",   "listing",   "category",
                              "search",  "friendly", "exchange", "reciprocal", "related",  "useful"};
constexpr size_t kWordCount = sizeof kWords / sizeof *kWords;

const char* Word(uint64_t h) { return kWords[h % kWordCount]; }

// Creates a folder with the parents it lacks. The search starts behind position 0, so a leading
// slash does not yield an empty name: "/tmp/a/b" makes "/tmp", "/tmp/a" and "/tmp/a/b" in turn.
// Parts that exist already are accepted, which also covers a path ending in a slash.
bool MakeDirs(const std::string& path)
{
    std::string sofar;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        sofar = path.substr(0, pos);
        if (!sofar.empty() && ::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    // A failed open leaves the stream in a failed state, the write then does nothing, and the
    // result is false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out);
}

// Adds `words` words with a full stop and a line end after each twelfth, so 60 words make five
// lines. `h` is the caller's own state and moves on by one step a word: changing a word count also
// changes the choices the caller makes afterwards.
void AppendProse(std::string& b, uint64_t& h, int words)
{
    for (int w = 0; w < words; ++w) {
        h = Mix(h);
        b += Word(h);
        b += (w % 12 == 11) ? ".\n" : " ";
    }
}

// ---------------------------------------------------------------------------
// Flat: the benchmark site as it always was, now on disk.

struct FlatSite {
    // The whole site follows from these two numbers; no page is stored, each is worked out when
    // asked for.
    int pages;
    int links;

    static std::string path(int i) { return i == 0 ? std::string("/") : "/p" + std::to_string(i) + ".html"; }

    // The pages page i links to: first its children in a tree, then arbitrary ones up to `links`.
    // The tree is what makes all pages reachable from page 0; the rest may repeat or name page i
    // itself.
    std::vector<int> targets(int i) const
    {
        std::vector<int> out;
        // With a single page there is nothing to link to, and the modulo by pages - 1 below would
        // divide by zero.
        if (pages < 2)
            return out;
        // Half of the links form the tree. With 20 links `branch` is 10: page 0 links to 1 to 10,
        // page 1 to 11 to 20, page 2 to 21 to 30. So page c > 0 has the parent (c - 1) / branch.
        // The long keeps i * branch from overflowing an int.
        const long branch = std::max(1, links / 2);
        for (long c = long(i) * branch + 1; c <= long(i) * branch + branch && c < pages && int(out.size()) < links;
             ++c)
            out.push_back(int(c));
        uint64_t h = Mix(uint64_t(i) * 7919u + 17u);
        while (int(out.size()) < links) {
            h = Mix(h);
            // The added 1 leaves out page 0, which the logo link in body() reaches anyway.
            out.push_back(1 + int(h % uint64_t(pages - 1)));
        }
        return out;
    }

    std::string body(int i, const SiteInfo& info) const
    {
        std::string b;
        b.reserve(6000 + size_t(links) * 80);
        b += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"iso-8859-1\">\n";
        b += "<title>Page " + std::to_string(i) + " - Bench Example Resources</title>\n";
        b += "<link rel=\"stylesheet\" href=\"/css/site.css\">\n</head>\n<body>\n";
        b += "<div id=\"top\"><a href=\"/\"><img src=\"/img/logo.gif\" alt=\"Bench Example\"></a></div>\n";
        b += "<ul class=\"nav\">\n";
        const std::vector<int> t = targets(i);
        uint64_t h = Mix(uint64_t(i) + 1000003u);
        for (size_t k = 0; k < t.size(); ++k) {
            h = Mix(h);
            const char* word = Word(h);
            // Leaving out the leading slash still leads to the same page, since flat pages all lie
            // in the root folder. This bit of `h` picks the form of the address, the next one the
            // style of the tag.
            const std::string target = (h & 4) ? path(t[k]) : path(t[k]).substr(1);
            if (h & 8)
                b += "<li><a href=\"" + target + "\" title=\"" + word + "\">" + word + " " + std::to_string(t[k]) +
                     "</a></li>\n";
            else
                b += "<li><a class=\"nav\" href='" + target + "'>" + word + " " + std::to_string(t[k]) + "</a></li>\n";
            // After each fifth link the list is closed, a paragraph follows and a new list opens,
            // so links are spread through the page.
            if (k % 5 == 4) {
                b += "</ul>\n<p>";
                AppendProse(b, h, 40);
                b += "</p>\n<ul class=\"nav\">\n";
            }
        }
        b += "</ul>\n<div class=\"article\">\n";
        for (int para = 0; para < 8; ++para) {
            b += "<p>";
            AppendProse(b, h, 60);
            b += "</p>\n";
        }
        b += "</div>\n";
        // From here on come links that lead to no page of the site: a picture, a mail address, a
        // spot on the same page and a foreign host. GenerateSite writes no file for the picture.
        b += "<p>Photo: <a href=\"/img/photo" + std::to_string(i % 50) + ".jpg\">large view</a>. ";
        b += "Write to <a href=\"mailto:webmaster@" + info.host + "\">the webmaster</a>. ";
        b += "Back to <a href=\"#top\">top</a>.</p>\n";
        b += "<p>Friends: <a href=\"http://www.partner" + std::to_string(i % 97) + ".com/links.html\">partner " +
             std::to_string(i % 97) + "</a></p>\n";
        // Pages 7, 107, 207 and so on. GenerateSite counts ownDomainPages by the same test, so the
        // two must change together.
        if (i % 100 == 7)
            b += "<p>Recommended: <a href=\"http://" + info.ownDomain + "/\">My Site</a></p>\n";
        b += "<div class=\"footer\">Copyright Bench Example. All rights reserved.</div>\n</body>\n</html>\n";
        return b;
    }
};

// ---------------------------------------------------------------------------
// Deep: folders three levels below the root, 5 at each level (155 and the root).
// Page 0 is "/" (index.html); the others are dealt out to the folders in turn. Each
// folder's first page is linked from a page of its parent folder, each further page
// from an earlier page of its own folder: so every page is reachable through links
// that stay inside the linking page's folder, the only ones a folder-bound crawler
// follows.

const char* const kLevel1[] = {"articles", "resources", "directory", "reviews", "guides"};
// Must not exceed the number of names in kLevel1, which is indexed up to it. It gives 1 + 5 + 25 +
// 125 = 156 folders.
constexpr int kFan = 5;

// Holds the plan of the site in parallel vectors: those named for folders, and `children`, are
// indexed by folder number, pageFolder and pageParent by page number. The constructor fills them
// once; the const methods derive names, links and text from them.
struct DeepSite {
    int pages;
    int links;
    std::vector<std::string> folderPath;    // "" for the root, else "articles/topic-2/part-4/"
    std::vector<int> folderParent;          // -1 for the root
    std::vector<int> folderDepth;
    std::vector<std::vector<int>> children; // folders
    std::vector<std::vector<int>> folderPages;
    std::vector<int> pageFolder;
    std::vector<int> pageParent;            // -1 for page 0

    // Builds folders, then deals out the pages, then picks the parents of pages; each stage reads
    // what the one before has filled.
    explicit DeepSite(int n, int k) : pages(n), links(k)
    {
        folderPath.push_back("");
        folderParent.push_back(-1);
        folderDepth.push_back(0);
        // Breadth first: a folder's parent always comes before it.
        for (size_t f = 0; f < folderPath.size(); ++f) {
            // Folders at depth 3 get no children, which ends the loop although it appends to the
            // vector it walks. It goes by index because growth would invalidate iterators.
            if (folderDepth[f] == 3)
                continue;
            for (int c = 0; c < kFan; ++c) {
                std::string name = folderDepth[f] == 0   ? std::string(kLevel1[c])
                                   : folderDepth[f] == 1 ? "topic-" + std::to_string(c + 1)
                                                         : "part-" + std::to_string(c + 1);
                folderPath.push_back(folderPath[f] + name + "/");
                folderParent.push_back(int(f));
                folderDepth.push_back(folderDepth[f] + 1);
            }
        }
        children.resize(folderPath.size());
        for (size_t f = 1; f < folderPath.size(); ++f)
            children[size_t(folderParent[f])].push_back(int(f));
        folderPages.resize(folderPath.size());
        pageFolder.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            // Page 1 goes to folder 1 and page 155 to folder 155; page 156 is back in the root. A
            // site with fewer pages than folders leaves the last folders empty.
            const int f = i == 0 ? 0 : i % int(folderPath.size());
            pageFolder[size_t(i)] = f;
            folderPages[size_t(f)].push_back(i);
        }
        pageParent.assign(size_t(n), -1);
        for (size_t f = 0; f < folderPath.size(); ++f) {
            const std::vector<int>& own = folderPages[f];
            for (size_t k = 0; k < own.size(); ++k) {
                if (k > 0) {
                    // Each page of a folder takes on up to three later ones: own[0] is the parent
                    // of own[1] to own[3], own[1] of own[4] to own[6]. The index (k - 1) / 3 is
                    // smaller than k, so the chain of parents leads back to own[0].
                    pageParent[size_t(own[k])] = own[(k - 1) / 3];
                } else if (f > 0) {
                    // `up` cannot be empty here: pages are dealt in folder order and a parent has
                    // the lower number, so it received a page before this folder did.
                    const std::vector<int>& up = folderPages[size_t(folderParent[f])];
                    const std::vector<int>& sib = children[size_t(folderParent[f])];
                    const size_t nth = size_t(std::find(sib.begin(), sib.end(), int(f)) - sib.begin());
                    // Spreads the subfolders over the parent's pages. With 400 pages the root
                    // holds 0, 156 and 312, so its five subfolders hang from 0, 156, 312, 0 and
                    // 156.
                    pageParent[size_t(own[k])] = up[nth % up.size()];
                }
            }
        }
    }

    // The path below the site's root, without a leading slash. The page number in the name keeps
    // names unique although the words repeat.
    std::string file(int i) const
    {
        return i == 0 ? std::string("index.html")
                      : folderPath[size_t(pageFolder[size_t(i)])] + Word(Mix(uint64_t(i))) + "-" +
                            std::to_string(i) + ".html";
    }
    std::string path(int i) const { return i == 0 ? std::string("/") : "/" + file(i); }

    // Climbs from `folder` towards the root, whose parent -1 ends the loop. A folder counts as
    // lying within itself.
    bool within(int folder, int top) const
    {
        for (int f = folder; f >= 0; f = folderParent[size_t(f)])
            if (f == top)
                return true;
        return false;
    }

    // The link text for target t on page i: a form both a folder-bound crawler with
    // the scan's text rules and a browser's rules resolve to the same page.
    std::string form(int i, int t, uint64_t h, const SiteInfo& info) const
    {
        // The home page has this one address. "index.html" would be a second one for the same
        // page, and a crawler would fetch it twice.
        if (t == 0)
            return "/";
        const int here = pageFolder[size_t(i)];
        const std::string& dir = folderPath[size_t(here)];
        const std::string tf = file(t);
        // Of eight values two give a path from the root and one the full address. The other five
        // try a relative path below, and fall back to the path from the root when the target is
        // too far away.
        switch (h % 8) {
        case 0:
        case 1:
            return "/" + tf;
        case 2:
            return "http://" + info.host + "/" + tf;
        default:
            break;
        }
        if (within(pageFolder[size_t(t)], here)) {
            // "./x" means the host's root to the scan, so only the root's pages use it.
            if (here == 0 && (h % 8) == 3)
                return "./" + tf;
            // A target in or below this folder loses the folder's prefix: from "articles/" the
            // file "articles/topic-1/x.html" becomes "topic-1/x.html".
            return tf.substr(dir.size());
        }
        // One level up: from "articles/topic-1/" a page in topic-2 is reached as "../topic-2/...".
        // For a page in the root `up` would be -1, but all targets lie within the root and have
        // returned above.
        const int up = folderParent[size_t(here)];
        if (up >= 0 && within(pageFolder[size_t(t)], up))
            return "../" + tf.substr(folderPath[size_t(up)].size());
        // Two levels up, by the same rule: from "articles/topic-1/part-1/" a page of topic-2
        // becomes "../../topic-2/...".
        const int up2 = up >= 0 ? folderParent[size_t(up)] : -1;
        if (up2 >= 0 && within(pageFolder[size_t(t)], up2))
            return "../../" + tf.substr(folderPath[size_t(up2)].size());
        return "/" + tf;
    }

    // 16 distinct pages: the page's children first, then pages of its own folder and
    // below, then anywhere; then 4 of them again.
    std::vector<int> targets(int i, const std::vector<std::vector<int>>& kids) const
    {
        // The children are taken in full, even when there are more than `distinct`. Dropping one
        // could cut a page, and what hangs from it, off from the site.
        std::vector<int> out = kids[size_t(i)];
        // With 20 links, 16 are distinct and 4 repeated; below 5 links the division gives 0 and
        // nothing is repeated.
        const int distinct = std::max(1, links - links / 5);
        uint64_t h = Mix(uint64_t(i) * 104729u + 7u);
        const int here = pageFolder[size_t(i)];
        // The limit on tries ends the search on small sites, which may not have enough other pages
        // to fill the list.
        for (int tries = 0; int(out.size()) < distinct && tries < 400 && pages > 1; ++tries) {
            h = Mix(h);
            int t = 1 + int(h % uint64_t(pages - 1));
            if ((h >> 20) % 2 == 0) {
                // a page of this folder's subtree
                const std::vector<int>& own = folderPages[size_t(here)];
                const std::vector<int>& sub = children[size_t(here)];
                const int f = sub.empty() || (h >> 24) % 3 == 0 ? here : sub[(h >> 28) % sub.size()];
                // A subfolder may have no pages on a small site. This folder holds at least page
                // i, so the pool is not empty and the modulo below is defined.
                const std::vector<int>& pool = folderPages[size_t(f)].empty() ? own : folderPages[size_t(f)];
                t = pool[(h >> 32) % pool.size()];
            }
            // Skips the page itself, the home page and those already chosen.
            if (t == i || t == 0 || std::find(out.begin(), out.end(), t) != out.end())
                continue;
            out.push_back(t);
        }
        // Fixed before repeats are added, so they are drawn from the distinct targets alone. It is
        // 0 when the site has a single page, and no link is added.
        const size_t base = out.size();
        for (int r = 0; r < links - distinct && base > 0; ++r) {
            h = Mix(h);
            out.push_back(out[h % base]);
        }
        return out;
    }

    // Wraps a target in one of six styles of tag: quotes of either kind or none, upper case,
    // further attributes. The unquoted styles rely on targets having no blanks. The style comes
    // from bits 8 and up, while form() uses the lowest three and the callers take the word from
    // bit 40, so a single `h` serves all three choices.
    std::string anchor(const std::string& target, const char* text, uint64_t h) const
    {
        switch ((h >> 8) % 6) {
        case 0:
            return "<a href='" + target + "'>" + text + "</a>";
        case 1:
            return "<A HREF=\"" + target + "\">" + text + "</A>";
        case 2:
            return "<a href=" + target + ">" + text + "</a>";
        case 3:
            return "<a class=\"more\" href=\"" + target + "\" title=\"" + text + "\">" + text + "</a>";
        case 4:
            return "<a href=" + target + " class=nav>" + text + "</a>";
        default:
            return "<a href=\"" + target + "\">" + text + "</a>";
        }
    }

    std::string body(int i, const std::vector<std::vector<int>>& kids, const SiteInfo& info) const
    {
        uint64_t h = Mix(uint64_t(i) + 1000003u);
        // Between 5000 and 30000 bytes, fixed by the page number. It is a target, not a limit.
        const size_t size = 5000 + size_t(Mix(uint64_t(i) * 31u + 5u) % 25001);
        std::string b;
        b.reserve(size + 2048);
        const int here = pageFolder[size_t(i)];
        std::string back;
        // One "../" for each folder level, so that relative addresses of style sheet and pictures
        // start from the root.
        for (int d = 0; d < folderDepth[size_t(here)]; ++d)
            back += "../";
        b += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"iso-8859-1\">\n";
        b += "<title>" + std::string(Word(Mix(uint64_t(i)))) + " " + std::to_string(i) +
             " - Bench Example</title>\n";
        b += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + back + "css/site.css\">\n";
        b += "<link rel=\"stylesheet\" href=\"/css/print.css\" media=\"print\">\n";
        b += "<script type=\"text/javascript\" src=\"/js/site.js\"></script>\n</head>\n<body>\n";
        b += "<div id=\"top\"><a href=\"/\"><img src=\"/img/logo.gif\" alt=\"Bench Example\"></a></div>\n";

        const std::vector<int> t = targets(i, kids);
        // A third of the links in a list at the top, the rest through the text.
        const size_t navCount = t.size() / 3;
        b += "<ul class=\"nav\">\n";
        for (size_t k = 0; k < navCount; ++k) {
            h = Mix(h);
            b += "<li>" + anchor(form(i, t[k], h, info), Word(h >> 40), h) + "</li>\n";
        }
        b += "</ul>\n<div class=\"article\">\n";
        size_t next = navCount;
        int para = 0;
        // Runs on until the size is nearly reached and all links are placed. A page with many
        // links can therefore outgrow `size`; the 700 leaves room for a last paragraph and the
        // footer.
        while (b.size() + 700 < size || next < t.size()) {
            b += "<p>";
            AppendProse(b, h, 30);
            if (next < t.size()) {
                h = Mix(h);
                b += "see " + anchor(form(i, t[next], h, info), Word(h >> 40), h) + " and ";
                ++next;
            }
            AppendProse(b, h, 20);
            // In a cycle of nine paragraphs, four carry an extra that adds no new page: a PDF,
            // pictures, a jump to the top, and a second link to a known page.
            switch (para++ % 9) {
            case 2:
                b += " <a href=\"/docs/guide-" + std::to_string(i % 40) + ".pdf\">the guide (PDF)</a>";
                break;
            case 4:
                b += " <img src=\"" + back + "img/photo" + std::to_string(i % 60) + ".gif\" alt=\"photo\">";
                b += " <a href=\"/img/large" + std::to_string(i % 60) + ".jpg\">large view</a>";
                break;
            case 6:
                b += " <a href=\"#top\">top</a>";
                break;
            case 7:
                if (!t.empty())
                    b += " <a href=\"" + form(i, t[0], 2, info) + "#more\">more</a>";
                break;
            default:
                break;
            }
            b += "</p>\n";
        }
        b += "</div>\n<div class=\"footer\">\n";
        b += "<p>Write to <a href=\"mailto:webmaster@" + info.host + "\">the webmaster</a>. ";
        b += "<a href=\"javascript:window.print()\">Print</a>. ";
        b += "Friends: <a href=\"http://www.partner" + std::to_string(i % 97) + ".com/links.html\">partner</a>, ";
        b += "<a href=\"http://www.example" + std::to_string(i % 13) + ".net/\">another</a>.</p>\n";
        if (i % 100 == 7)
            b += "<p>Recommended: <a href=\"http://" + info.ownDomain + "/\">My Site</a></p>\n";
        b += "<p>Copyright Bench Example. All rights reserved.</p>\n</div>\n</body>\n</html>\n";
        return b;
    }
};

} // namespace

// An unknown name returns false and leaves `shape` as it was.
bool ParseShape(const std::string& text, SiteShape& shape)
{
    if (text == "flat")
        shape = SiteShape::Flat;
    else if (text == "deep")
        shape = SiteShape::Deep;
    else
        return false;
    return true;
}

const char* ShapeName(SiteShape shape) { return shape == SiteShape::Flat ? "flat" : "deep"; }

SiteInfo GenerateSite(SiteShape shape, int pages, const std::string& dir, int links)
{
    SiteInfo info;
    // Both numbers are raised to at least 1, so the shapes can count on a page 0 and on at least
    // one link.
    info.pages = std::max(1, pages);
    links = std::max(1, links);
    if (!MakeDirs(dir))
        return info;
    bool ok = true;
    if (shape == SiteShape::Flat) {
        const FlatSite site{info.pages, links};
        info.folders = 1;
        for (int i = 0; i < info.pages && ok; ++i) {
            const std::string text = site.body(i, info);
            // Page 0 is addressed as "/", which is no file name, so it is stored under the index
            // name both servers look up.
            ok = WriteFile(dir + (i == 0 ? std::string("/index.html") : FlatSite::path(i)), text);
            info.bytes += (long long)text.size();
            // Adds 1 or 0: with 2000 pages the test holds for 7, 107, ... 1907, which makes 20.
            info.ownDomainPages += i % 100 == 7;
        }
    } else {
        const DeepSite site(info.pages, links);
        // Turns pageParent round into a list of children for each page. It has to be complete
        // before the first body is written, since targets() starts from it. Page 0 has no parent,
        // hence the start at 1.
        std::vector<std::vector<int>> kids(size_t(info.pages));
        for (int i = 1; i < info.pages; ++i)
            kids[size_t(site.pageParent[size_t(i)])].push_back(i);
        for (size_t f = 0; f < site.folderPath.size() && ok; ++f) {
            // Folders without pages are neither made nor counted: a deep site of 100 pages has 100
            // folders, not 156.
            if (site.folderPages[f].empty())
                continue;
            ++info.folders;
            ok = MakeDirs(dir + "/" + site.folderPath[f]);
        }
        for (int i = 0; i < info.pages && ok; ++i) {
            const std::string text = site.body(i, kids, info);
            ok = WriteFile(dir + "/" + site.file(i), text);
            info.bytes += (long long)text.size();
            info.ownDomainPages += i % 100 == 7;
        }
    }
    info.ok = ok;
    return info;
}

// ---------------------------------------------------------------------------
// Serving

namespace {

// Sends everything, as send() may take just a part. MSG_NOSIGNAL turns a connection closed by the
// peer into an error return, where a SIGPIPE would otherwise end the process.
bool SendAll(int fd, const char* data, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= size_t(n);
    }
    return true;
}

// One HTTP exchange on a connected socket; the server closes it afterwards. Returns
// true when a file was served.
bool ServeOne(int fd, const std::string& root)
{
    char buf[8192];
    size_t have = 0;
    const char* end = nullptr;
    // One byte stays free for the terminator that strstr needs. A head that fills the buffer
    // without its blank line ends the loop and gets no answer.
    while (!end && have < sizeof buf - 1) {
        pollfd p{fd, POLLIN, 0};
        // The own server handles one connection at a time, so a silent client would hold up all
        // the others; each wait ends after five seconds.
        if (::poll(&p, 1, 5000) <= 0)
            return false; // a client that says nothing is dropped
        const ssize_t n = ::recv(fd, buf + have, sizeof buf - 1 - have, 0);
        if (n <= 0)
            return false;
        have += size_t(n);
        buf[have] = '\0';
        end = std::strstr(buf, "\r\n\r\n");
    }
    if (!end)
        return false;
    // The target stands between the first two blanks: "GET /a.html HTTP/1.1" gives "/a.html". The
    // searches stop at the end of the head.
    const char* sp1 = static_cast<const char*>(std::memchr(buf, ' ', size_t(end - buf)));
    const char* sp2 = sp1 ? static_cast<const char*>(std::memchr(sp1 + 1, ' ', size_t(end - sp1 - 1))) : nullptr;
    if (!sp2)
        return false;
    std::string target(sp1 + 1, sp2);
    if (target.compare(0, 7, "http://") == 0) {
        const size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? std::string("/") : target.substr(slash);
    }
    const size_t query = target.find_first_of("?#");
    if (query != std::string::npos)
        target.resize(query);
    // The name put in its place leads to the ordinary 404 branch. It also ensures the text is not
    // empty, which back() below requires.
    if (target.empty() || target[0] != '/' || target.find("..") != std::string::npos)
        target = "/\x01"; // no such file
    if (target.back() == '/')
        target += "index.html";

    std::string reply;
    bool found = false;
    const int file = ::open((root + target).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Opening a folder for reading succeeds, so the test for a regular file is what sends it to
    // the 404 branch.
    if (file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode)) {
        reply = "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Type: text/html\r\nContent-Length: " +
                std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n";
        // The file is read into the same buffer, directly behind the head, so that both go out
        // together.
        const size_t head = reply.size();
        reply.resize(head + size_t(st.st_size));
        size_t got = 0;
        while (got < size_t(st.st_size)) {
            const ssize_t n = ::read(file, &reply[head + got], size_t(st.st_size) - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        reply.resize(head + got);
        found = true;
    } else {
        // The 36 is the length of the body, its line end included; the two have to change
        // together.
        reply = "HTTP/1.1 404 Not Found\r\nServer: bench\r\nContent-Type: text/html\r\nContent-Length: 36\r\n"
                "Connection: close\r\n\r\n<html><body>Not Found</body></html>\n";
    }
    if (file >= 0)
        ::close(file);
    SendAll(fd, reply.data(), reply.size());
    return found;
}

// Opens a listening socket on a port the system picks and returns that port through `port`; the
// value passed in is not read. Returns -1 on failure, otherwise a descriptor the caller must
// close.
int ListenLoopback(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zeroed, so the port is 0, which asks the system for a free one; getsockname below tells
    // which it became.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// A whole answer to a small request on 127.0.0.1:port; empty on failure.
std::string Fetch(uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        SendAll(fd, request.data(), request.size())) {
        char buf[4096];
        // Reads until the server closes the connection, so the request should ask for that. After
        // five seconds of silence it returns what has arrived so far.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
        }
    }
    ::close(fd);
    return out;
}

} // namespace

// The own server's counters. They lie in memory shared by two processes: the child adds, this
// process reads and resets, and neither needs a lock as the fields are atomic.
struct SiteServer::Shared {
    std::atomic<long> requests;
    std::atomic<long> notFound;
};

// Finds a port by opening and closing a listener on it. The port is not reserved: another process
// may take it before the caller does. Returns 0 on failure.
uint16_t FreeLoopbackPort()
{
    uint16_t port = 0;
    const int fd = ListenLoopback(port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}

bool SiteServer::start(const std::string& dir, bool preferNginx)
{
    // Ends a server still running from an earlier start, so one object can serve several sites in
    // turn.
    stop();
    m_error.clear();
    if (preferNginx && ::access("/usr/sbin/nginx", X_OK) == 0) {
        // Each attempt picks a new port, so one that was taken in the meantime does not spoil the
        // next.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (startNginx(dir))
                return true;
        std::fprintf(stderr, "nginx did not start (%s); serving with the own server\n", m_error.c_str());
    }
    return startOwn(dir);
}

bool SiteServer::startNginx(const std::string& dir)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/bench-nginx-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_error = "no temporary folder";
        return false;
    }
    m_tempDir = pattern;
    const uint16_t port = FreeLoopbackPort();
    const std::string conf = m_tempDir + "/nginx.conf";
    // Without a daemon or a master process the forked child is the serving process itself, so
    // m_pid is the one that stop() must signal and wait for.
    std::string text = "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    text += "pid " + m_tempDir + "/nginx.pid;\nerror_log " + m_tempDir + "/error.log error;\n";
    text += "events { worker_connections 512; }\nhttp {\n  access_log off;\n";
    // Puts nginx's working folders into the temporary one; its built-in locations may not be
    // writable for an ordinary user.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        text += std::string("  ") + temp + "_temp_path " + m_tempDir + "/" + temp + ";\n";
    text += "  types { text/html html; text/css css; image/gif gif; image/jpeg jpg; application/pdf pdf; }\n";
    text += "  default_type application/octet-stream;\n  sendfile on;\n";
    text += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    server_name _;\n";
    text += "    root " + dir + ";\n    index index.html;\n";
    text += "    location = /nginx-bench-status { stub_status; }\n  }\n}\n";
    if (!WriteFile(conf, text)) {
        m_error = "cannot write " + conf;
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        const std::string log = m_tempDir + "/stderr.log";
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err >= 0 ? err : null, STDERR_FILENO);
        // Given on the command line too, because nginx opens an error log before it has read its
        // configuration.
        const std::string errorLog = m_tempDir + "/error.log";
        ::execl("/usr/sbin/nginx", "nginx", "-p", (m_tempDir + "/").c_str(), "-e", errorLog.c_str(), "-c",
                conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Set before the server is ready: nginxRequests() below needs the port, and stop() needs the
    // pid if no answer comes.
    m_pid = pid;
    m_port = port;
    m_kind = "nginx";
    // Ready once it answers its status page (bounded: five seconds).
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        // An early exit is noticed here without waiting. The child has then been collected, so
        // m_pid is cleared: its number may be given to another process, which stop() must not
        // signal.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            m_error = "nginx exited; see " + m_tempDir + "/stderr.log";
            return false;
        }
        if (nginxRequests() >= 0) {
            // Takes the requests made while waiting out of the count.
            resetCounts();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_error = "nginx did not answer";
    stop();
    return false;
}

bool SiteServer::startOwn(const std::string& dir)
{
    uint16_t port = 0;
    // The socket listens before the fork, so connections made at once wait in its queue. That is
    // why no check for readiness is needed, unlike with nginx.
    const int listenFd = ListenLoopback(port);
    if (listenFd < 0) {
        m_error = "cannot listen on 127.0.0.1";
        return false;
    }
    // Shared and anonymous, so parent and child see the same counters after the fork; ordinary
    // memory would be copied, and the parent would read zeros.
    void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        ::close(listenFd);
        m_error = "no shared memory";
        return false;
    }
    m_shared = new (mem) Shared{};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(listenFd);
        m_error = std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // The child: accept, answer, close, until the parent ends it.
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_IGN);
        // The child stays in this loop until a signal or a failed accept ends it, so it never goes
        // on into the parent's code.
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                ::_exit(1);
            }
            const bool found = ServeOne(fd, dir);
            ::close(fd);
            // A connection without a usable request counts as well, and as not found, since
            // ServeOne returns false for it.
            m_shared->requests.fetch_add(1);
            if (!found)
                m_shared->notFound.fetch_add(1);
        }
    }
    ::close(listenFd);
    m_pid = pid;
    m_port = port;
    m_kind = "own";
    return true;
}

// Ends the process first, then releases the memory and the folder it was using. Each part is
// cleared as it goes, so a second call does nothing, and start() can call it at any time.
void SiteServer::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Waits until the child is gone, so that it neither lingers as a zombie nor still uses its
        // files.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_shared) {
        ::munmap(m_shared, sizeof(Shared));
        m_shared = nullptr;
    }
    if (!m_tempDir.empty()) {
        const std::string command = "rm -rf '" + m_tempDir + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_tempDir.c_str());
        m_tempDir.clear();
    }
    m_port = 0;
}

// Reads nginx's running total of requests from its status page, or returns -1 when there is no
// usable answer. startNginx() uses that -1 as the sign that the server is not ready yet.
long SiteServer::nginxRequests()
{
    const std::string reply =
        Fetch(m_port, "GET /nginx-bench-status HTTP/1.0\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    // "... server accepts handled requests\n A H R \n..."
    const size_t at = reply.find("requests\n");
    if (at == std::string::npos)
        return -1;
    long accepts = 0, handled = 0, requests = 0;
    // The 9 skips "requests\n" itself. From " 7 7 12" behind it the third number is taken: 12.
    if (std::sscanf(reply.c_str() + at + 9, " %ld %ld %ld", &accepts, &handled, &requests) != 3)
        return -1;
    return requests;
}

// Requests since the last reset, or -1 when unknown. The own server's counter can be read as it
// is; nginx's has to be corrected for the status requests made here.
long SiteServer::requests()
{
    if (m_shared)
        return m_shared->requests.load();
    if (m_pid <= 0)
        return -1;
    const long now = nginxRequests();
    if (now < 0)
        return -1;
    // This status request, and every one since the reset, counted too.
    ++m_statusRequests;
    // With a base of 11 and 2000 pages fetched, this status request brings the total to 2012: 2012
    // - 11 - 1 = 2000. A second call sees 2013 and subtracts 2, with the same result.
    return now - m_requestBase - m_statusRequests;
}

// The status page does not tell failed requests apart, so with nginx the answer is -1, unknown.
long SiteServer::notFound() { return m_shared ? m_shared->notFound.load() : -1; }

void SiteServer::resetCounts()
{
    if (m_shared) {
        m_shared->requests = 0;
        m_shared->notFound = 0;
    } else if (m_pid > 0) {
        // The base already contains the status request that reads it, so the number of later ones
        // starts at 0.
        m_requestBase = nginxRequests();
        m_statusRequests = 0;
    }
}

} // namespace bench
