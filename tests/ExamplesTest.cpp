// The bundled examples never go stale: the generator still writes the committed files,
// and converting them still gives the committed MML.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "BinaryRun.h"
#include "pipeline/CommandLine.h"
#include "Converting.h"

namespace mmlify {
namespace {

using test::readFile;

// Checks the examples named in the switches file three ways: against freshly generated MIDI files,
// against the committed MML, and cut short at each length. The tests take their list from
// examples(), which reads that file anew, so an added line is covered without a change here. The
// conversion test runs the binary first and then the library with the same words, and holds both
// to one committed text. Paths are built by plain joining, so this prefix has to end in a slash.
const std::string kExamples = std::string(MMLIFY_SOURCE_DIR) + "/examples/";

// The examples and the options each is converted with, from examples/switches.
struct Example {
    std::string name;
    std::vector<std::string> options;
};

std::vector<Example> examples() {
    std::vector<Example> list;
    std::ifstream file(kExamples + "switches");
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        Example example;
        // A blank line yields no name and is skipped; otherwise the first word is the name and the
        // rest are options, split at white space with no quoting.
        if (!(words >> example.name)) continue;
        for (std::string option; words >> option;) example.options.push_back(option);
        list.push_back(example);
    }
    return list;
}

TEST(Examples, GeneratorWritesTheCommittedFiles) {
    const test::ScratchFolder scratch("examples_generated");
    ASSERT_EQ(std::system((std::string(MAKE_EXAMPLES_BINARY) + " " + test::quoted(scratch.path())).c_str()), 0);
    const auto list = examples();
    // With no examples the loop below would pass without comparing anything.
    ASSERT_FALSE(list.empty());
    for (const Example& example : list) {
        const std::string committed = readFile(kExamples + example.name + ".mid");
        // Two empty strings would compare equal on the next line, so an empty committed file has
        // to fail here.
        EXPECT_FALSE(committed.empty()) << example.name;
        EXPECT_EQ(readFile(scratch.path() + example.name + ".mid"), committed) << example.name;
    }
}

TEST(Examples, ConvertToTheCommittedMml) {
    const test::ScratchFolder scratch("examples_converted");
    const auto list = examples();
    ASSERT_FALSE(list.empty());
    for (const Example& example : list) {
        const std::string committed = readFile(kExamples + example.name + ".mml");
        // Through the binary, into a file.
        const std::string output = scratch.path() + example.name + ".mml";
        std::vector<std::string> words = example.options;
        words.push_back(kExamples + example.name + ".mid");
        words.push_back(output);
        EXPECT_EQ(scratch.run(words).status, 0) << example.name;
        EXPECT_EQ(readFile(output), committed) << example.name;

        // In process, with the same options: the library alone gives the same document.
        words.pop_back();
        // The output path is gone and the program name takes the first place, as in a real
        // argument list.
        words.insert(words.begin(), "mmlify");
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must not change or grow from here on.
        for (std::string& word : words) argv.push_back(word.data());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string image = readFile(kExamples + example.name + ".mid");
        const test::Outcome converted =
            test::convertImage({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, line.settings);
        EXPECT_FALSE(converted.error);
        // The binary's file ends in a line break that the library's text does not have.
        EXPECT_EQ(converted.text + "\n", committed) << example.name;
    }
}

TEST(Examples, EveryPrefixIsReadOrRejectedWithAReason) {
    for (const Example& example : examples()) {
        const std::string file = readFile(kExamples + example.name + ".mid");
        // The bound is inclusive, so the empty input and the whole file are tried too.
        for (std::size_t size = 0; size <= file.size(); ++size) {
            const std::span<const std::uint8_t> prefix(reinterpret_cast<const std::uint8_t*>(file.data()), size);
            // Nothing shorter than a header is read.
            if (!test::convertImage(prefix).error) {
                // A MIDI header chunk takes 14 bytes: 4 of tag, 4 of length and 6 of data.
                EXPECT_GT(size, 13u) << example.name;
            }
        }
    }
}

}  // namespace
}  // namespace mmlify
