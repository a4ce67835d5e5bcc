// The page's edit of one part of a long document: the parts changed, spliced into the
// document the module holds, give the text the musician sees; stretches the page gets wrong
// never read outside either text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "web/entry/SplicedText.h"

namespace mmlify {
namespace {

// The spans only point into the two strings, which outlive the call. The result is copied into a
// string so that a failed comparison prints as text.
std::string splicedText(const std::string& document, const std::vector<Splice>& splices, const std::string& replacements) {
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    const std::vector<std::uint8_t> whole = spliced(bytes(document), splices, bytes(replacements));
    return {whole.begin(), whole.end()};
}

TEST(SplicedText, PutsEachReplacementInPlaceOfItsStretch) {
    const std::string document = "#REV;\n// ch:1 pt:1\nc4;\n// ch:2 pt:1\nd4;\n";
    struct Case {
        const char* what;
        std::vector<Splice> splices;
        std::string replacements, expected;
    };
    // A splice holds the start, the end (exclusive) and the length of its replacement, and the
    // replacements lie end to end in one string. Here the first line fills bytes 0 to 5, the first
    // part 6 to 22 and the second 23 to 39, so in "two parts" the lengths 3 and 2 share "abcde"
    // out as "abc" and "de".
    const std::vector<Case> cases = {
        {"nothing changed", {}, "", document},
        {"the first part longer", {{6, 23, 21}}, "// ch:1 pt:1\nc4e4g4;\n", "#REV;\n// ch:1 pt:1\nc4e4g4;\n// ch:2 pt:1\nd4;\n"},
        {"the last part emptied", {{23, 40, 0}}, "", "#REV;\n// ch:1 pt:1\nc4;\n"},
        {"two parts", {{6, 23, 3}, {23, 40, 2}}, "abcde", "#REV;\nabcde"},
        {"an insertion", {{6, 6, 3}}, "xy\n", "#REV;\nxy\n// ch:1 pt:1\nc4;\n// ch:2 pt:1\nd4;\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(splicedText(document, c.splices, c.replacements), c.expected) << c.what;
}

TEST(SplicedText, StretchesOutsideTheTextsAreHeldWithinThem) {
    const std::string document = "abcdefgh";
    struct Case {
        const char* what;
        std::vector<Splice> splices;
        std::string replacements, expected;
    };
    // The document has 8 bytes, so an end of 100 counts as 8 and a start of 100 appends. In the
    // overlapping case the second stretch starts at 6, where the first ended, and removes only
    // "g". An end before its start counts as the start, which makes the splice an insertion at 5.
    const std::vector<Case> cases = {
        {"past the document's end", {{6, 100, 1}}, "X", "abcdefX"},
        {"starting past the end", {{100, 200, 1}}, "X", "abcdefghX"},
        {"more replacement than there is", {{2, 4, 50}}, "XY", "abXYefgh"},
        {"before the end of the one before", {{2, 6, 1}, {3, 7, 1}}, "XY", "abXYh"},
        {"an end before its start", {{5, 2, 1}}, "X", "abcdeXfgh"},
    };
    for (const Case& c : cases) EXPECT_EQ(splicedText(document, c.splices, c.replacements), c.expected) << c.what;
}

// Random edits of random texts equal the text put together piece by piece.
TEST(SplicedText, EqualsTheTextPutTogetherByHand) {
    // The fixed seed yields the same sequence of numbers on every run.
    std::mt19937 random(11);
    for (int round = 0; round < 500; ++round) {
        std::string document(random() % 40, 'a');
        for (char& c : document) c = static_cast<char>('a' + random() % 26);
        std::vector<Splice> splices;
        std::string replacements, expected;
        std::uint32_t at = 0;
        while (at < document.size() && random() % 3 != 0) {
            // Both bounds are drawn from what is left of the document, its end included, so
            // stretches stay in order and never overlap, yet may be empty or touch. The + 1 also
            // keeps the divisor above zero when from is the document's size.
            const std::uint32_t from = at + random() % (document.size() - at + 1);
            const std::uint32_t to = from + random() % (document.size() - from + 1);
            // Capitals stand out from the lowercase document; a length of zero makes a plain
            // deletion.
            const std::string replacement(random() % 6, static_cast<char>('A' + random() % 26));
            splices.push_back({from, to, static_cast<std::uint32_t>(replacement.size())});
            expected += document.substr(at, from - at) + replacement;
            replacements += replacement;
            at = to;
        }
        // After a stretch that reaches the document's end this adds an empty string.
        expected += document.substr(std::min<std::size_t>(at, document.size()));
        EXPECT_EQ(splicedText(document, splices, replacements), expected) << "round " << round;
    }
}

}  // namespace
}  // namespace mmlify
