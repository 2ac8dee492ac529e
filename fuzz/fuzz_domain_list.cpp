// The answer of the user's domain-list script (automation window, Advanced mode):
// tags and line breaks removed, blanks and the delimiter turned into ",", the list
// split into candidates, and the selected candidates added to the site list.
//
// Input: the delimiter up to the first LF ("0" to "3" pick the list's entries, any
// other text is typed), then the script's answer (Windows-1252 bytes).

#include "fuzz_support.h"
#include "automation/link_candidates.h"
#include "base/code_page.h"
#include "base/list_items.h"
#include "support/plain_domain_list.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [choice, answer] = SplitFirstLine(InputBytes(data, size));
    int index = -1;
    if (choice.size() == 1 && choice[0] >= '0' && choice[0] <= '3')
        index = choice[0] - '0';
    const QString delimiter = DelimiterFor(index, DecodeAnsi(choice));

    const QString text = DecodeAnsi(answer);
    const QString list = DomainListFromScript(text, delimiter);
    // The rounds written out are slow on long answers: short ones only.
    if (text.size() <= 2048)
        FUZZ_CHECK(list == DomainListPlainly(text, delimiter));
    // Blanks become the delimiter, so only a delimiter with a blank leaves one.
    FUZZ_CHECK(!list.contains(QLatin1Char(' ')) || delimiter.contains(QLatin1Char(' ')));
    const QStringList pieces = SplitExtractedList(list);
    FUZZ_CHECK(pieces.isEmpty() == list.isEmpty());

    static ListItems* candidates = new ListItems;
    static ListItems* List1 = new ListItems;
    candidates->clear();
    List1->clear();
    candidates->setMultiSelect(true);
    int blank = 0;
    for (const QString& piece : pieces) {
        const int row = candidates->add(piece);
        candidates->setSelected(row, true);
        if (piece.isEmpty() || piece == QLatin1String(" "))
            ++blank;
    }
    FUZZ_CHECK(AddSelectedCandidates(*candidates, *List1) == int(pieces.size()) - blank);
    FUZZ_CHECK(List1->count() == int(pieces.size()) - blank);
    return 0;
}
