#pragma once
// Project files: the user's work (own domain, site list, the three Page Builder texts
// and the result list) kept as one text file, and the parts of New, Open and Save
// that need no window.
//
// The file, every line ending in CR LF, written as UTF-8:
//   the domain
//   one site line per site row: Website|#|HTML Link|HTML Name|Description
//   HTML01:<Pre-Links HTML>      (each CR LF of the text written as "|||")
//   HTML02:<Generated Links>
//   HTML03:<Post-Links HTML>
//   one result line per result row: RESULT:icon|Site|Status|No.|URL
//   an empty line
//
// Ordinary content is written as it is. Only what would break a line or shift a field
// is written in another form that reads back to the same text:
//   - site and result fields: "|" as "%7C", a CR as "%0D", a LF as "%0A";
//   - the three texts: "|" as "&#124;", a CR or LF outside a CR LF as "&#13;"/"&#10;";
//   - the domain: a CR or LF as "%0D"/"%0A".
//   - a field that would read as a marker line ("RESULT:", "HTML01:" to "HTML03:"):
//     the marker's colon as "%3A" (the texts: "&#58;").
// A "%" (or "&") that already starts such a sequence in the text is itself written as
// "%25" (or "&#38;"), so nothing the user typed is mistaken for one.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

#include "base/list_items.h"
#include "base/services.h"
#include "base/yield.h"

// One row of the site list: its five columns.
struct SiteRecord {
    QString website;     // "Website"
    QString number;      // "#"
    QString link;        // "HTML Link"
    QString name;        // "HTML Name"
    QString description; // "Description"
    bool operator==(const SiteRecord&) const = default;
};

// One row of the result list.
struct ResultRecord {
    int icon = 0;   // small icon: 1 closing rows, 2 link rows
    QString site;   // "Site" (the row's own text)
    QString status; // "Status"
    QString no;     // "No."
    QString url;    // "URL"
    // Text colour (0xBBGGRR or ListItems::DefaultColor). Not kept in the file: rows read
    // from a file come back in the list's default colour.
    int color = -1;
    bool operator==(const ResultRecord&) const = default;
};

struct ProjectData {
    QString domain;
    QVector<SiteRecord> sites;
    // The three Page Builder texts, line breaks as CR LF. Empty when the file had no
    // line for the text: Open then leaves that box as it is. Save writes all three.
    std::optional<QString> html1, html2, html3;
    QVector<ResultRecord> results;
    bool operator==(const ProjectData&) const = default;
};

// ---- File format -----------------------------------------------------------------

// The exact bytes of the file, final empty line included.
QByteArray WriteProject(const ProjectData& data);

struct ProjectReadResult {
    bool ok = false;
    ProjectData data;  // complete only when ok
    int line = 0;      // the line that failed (from 1); 0 when the failure is no line's
    QString error;     // the message to show when !ok
    bool stopped = false; // the yield said stop: nothing read, nothing to show
};

// A project file larger than this is not opened at all.
inline constexpr qint64 kMaxProjectBytes = kMaxInputFileBytes;

// Parses a whole file. Text that is not valid UTF-8 is read as Windows-1252, as files
// of older installations are. Lines may end in CR LF, CR or LF; empty lines and lines
// of one blank are passed over. A line that cannot be parsed (a site line without "|",
// a result line with fewer than five fields or a first field that is no number) fails
// the whole read, and nothing of the file is given back. A marker whose colon is
// coded reads back as the text that was saved; as older versions did, a text line
// loses every uncoded occurrence of its own marker and a result line every "RESULT:".
// The yield (when given) runs per time slice; once it says stop, nothing comes back.
ProjectReadResult ReadProject(QByteArray bytes, const AutomationYield& yield = {});
// Reads the whole file first, then parses it. Only a regular file of at most
// kMaxProjectBytes is read; anything else fails whole, with a message naming the file.
ProjectReadResult ReadProjectFile(const QString& path, const AutomationYield& yield = {});

// Writes the file beside its place and renames it over the old one, so a failed write
// leaves the old file whole; the user's links, modes and read-only files are respected
// as SaveUserFile does. On failure *error (when given) says why.
bool SaveProjectFile(const QString& path, const ProjectData& data, QString* error = nullptr);

// ---- The window's contents -----------------------------------------------------------

// The project as the window holds it. List1 rows: text "Website", sub-items 1..4 "#",
// "HTML Link", "HTML Name", "Description". List3 rows: text "Site", sub-items 1..3
// "Status", "No.", "URL", plus small icon and colour. Texts with CR LF line breaks.
ProjectData TakeProject(const QString& domain, const ListItems& List1, const QString& html1,
                        const QString& html2, const QString& html3, const ListItems& List3);

// Empties both lists and fills them with the project's rows, in order. The domain and
// the texts are the window's to put into its fields.
void FillProjectLists(const ProjectData& data, ListItems& List1, ListItems& List3);

// The same in two steps for a big project: the rows are made a time slice at a time
// (the yield runs between slices; nothing comes back once it says stop), then go into
// the lists at once, so the lists never show half a project.
struct ProjectRows {
    QVector<ListItems::NewRow> sites, results;
};
std::optional<ProjectRows> MakeProjectRows(const ProjectData& data, const AutomationYield& yield = {});
void FillProjectLists(ProjectRows rows, ListItems& List1, ListItems& List3);

// ---- New ------------------------------------------------------------------------------

// What New puts into the Page Builder boxes ("generate" in the second is the program's
// own wording here, unlike the "generated" of the first-start text).
inline constexpr char kNewHTML1[] = "Paste all the HTML that you want to come before the links on your page here.  "
                                    "This will be the first part of your generated webpage.";
inline constexpr char kNewHTML2[] =
    "Your link HTML will be generate here.  This will be the second part of your generated webpage.";
inline constexpr char kNewHTML3[] = "Paste all the HTML that you want to come after the links on your page here.  "
                                    "This will be the third part of your generated webpage.";

// New's lists: the site list, the page queue and the result list are emptied. The window
// then empties txtDomain, Text1 and Text2 and puts kNewHTML1..3 into the three boxes;
// the error list, Text3..Text5, the statistics and the options stay.
void NewProject(ListItems& List1, ListItems& List2, ListItems& List3);

// ---- Save and Open dialogs -------------------------------------------------------------

// "Project Files" in the program folder: where the dialogs of Save and Open start.
QString ProjectFolder();
// Creates the folder when it is missing, so the dialogs can start in it.
bool EnsureProjectFolder();

// The dialogs' filter (Qt form).
inline constexpr char kProjectFilter[] = "Project Files (*.prj)";

// The name Save proposes: "Unnamed.prj" for an empty domain; otherwise the domain
// without any ".", "http://" and "https://" (any case), cut before its first "/" when
// that is not the first character, with ".prj" appended: "a.b.c/d" gives "abc.prj".
QString ProposedProjectName(const QString& domain);

// What Save asks for after a failed save, and instead of a proposal that cannot be a
// file name.
inline constexpr char kRetryProjectName[] = "unnamed.prj";

// The name the save dialog shows first: ProposedProjectName, or kRetryProjectName when
// that holds a character no file name may hold (a "/" or "\" left in it, a control
// character, or one of < > : " | ? *).
QString SaveDialogName(const QString& domain);

// The message after a failed save; Save then shows its dialog again with kRetryProjectName.
QString SaveProjectFailedMessage(const QString& path, const QString& reason);

// ---- Exit --------------------------------------------------------------------------------

inline constexpr char kSaveQuestionTitle[] = "Save Project?";
inline constexpr char kSaveQuestionText[] =
    "The current project has been edited but has not been saved.\nWould you like to save now?";

// Whether the main window may close. Unsaved work asks kSaveQuestionText (Yes/No):
// No closes, Yes closes only when the save was made; a cancelled or failed save keeps
// the window open so that nothing is lost.
enum class SaveAnswer { NotAsked, Yes, No };
bool MayCloseAfterSaveQuestion(bool bSaved, SaveAnswer answer, bool saveSucceeded);
