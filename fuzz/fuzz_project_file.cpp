// The project file reader, what Open does with what it read, and the file name Save
// proposes from the domain read. A file that reads is written and read again: the same
// project must come back, whatever its fields hold (markers included).

#include "fuzz_support.h"
#include "projects/project_file.h"
#include "base/list_items.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ProjectReadResult read = ReadProject(InputBytes(data, size));
    if (!read.ok) {
        FUZZ_CHECK(!read.error.isEmpty());
        return 0;
    }
    const ProjectData& project = read.data;

    // Open: the lists are filled, and taking them back gives the same rows.
    static ListItems* List1 = new ListItems;
    static ListItems* List3 = new ListItems;
    FillProjectLists(project, *List1, *List3);
    const ProjectData taken = TakeProject(project.domain, *List1, QString(), QString(), QString(), *List3);
    FUZZ_CHECK(taken.sites == project.sites);
    FUZZ_CHECK(taken.results == project.results);

    // Save proposes a name from the domain.
    const QString name = SaveDialogName(project.domain);
    FUZZ_CHECK(name.endsWith(QLatin1String(".prj")));
    FUZZ_CHECK(!name.contains(QLatin1Char('/')));

    // Save, then Open again.
    const ProjectReadResult again = ReadProject(WriteProject(project));
    FUZZ_CHECK(again.ok);
    ProjectData expected = project;
    // Save writes all three texts; a text the file lacked comes back empty.
    for (std::optional<QString>* text : {&expected.html1, &expected.html2, &expected.html3})
        if (!text->has_value())
            *text = QString();
    FUZZ_CHECK(again.data.domain == expected.domain);
    FUZZ_CHECK(again.data.sites == expected.sites);
    FUZZ_CHECK(again.data.html1 == expected.html1);
    FUZZ_CHECK(again.data.html2 == expected.html2);
    FUZZ_CHECK(again.data.html3 == expected.html3);
    FUZZ_CHECK(again.data.results == expected.results);
    return 0;
}
