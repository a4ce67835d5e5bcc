// The bundled examples never go stale: the generator still writes the committed files,
// and converting them still gives the committed MML.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <unistd.h>

#include "driver/Conversion.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string kExamples = std::string(MMLIFY_SOURCE_DIR) + "/examples/";

TEST(Examples, GeneratorWritesTheCommittedFiles) {
    const std::string dir = ::testing::TempDir() + "mmlify_examples_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    ASSERT_EQ(std::system((std::string(MAKE_EXAMPLES_BINARY) + " '" + dir + "'").c_str()), 0);
    std::ifstream list(kExamples + "switches");
    for (std::string name; list >> name; list.ignore(1000, '\n')) {
        const std::string committed = readFile(kExamples + name + ".mid");
        EXPECT_FALSE(committed.empty()) << name;
        EXPECT_EQ(readFile(dir + name + ".mid"), committed) << name;
    }
}

TEST(Examples, ConvertToTheCommittedMml) {
    std::ifstream list(kExamples + "switches");
    int examples = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::string name, options, option;
        words >> name;
        while (words >> option) options += " " + option;
        const std::string output = ::testing::TempDir() + "mmlify_example_" + std::to_string(getpid()) + name + ".mml";
        const std::string command =
            std::string(MMLIFY_BINARY) + options + " '" + kExamples + name + ".mid' '" + output + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(readFile(output), readFile(kExamples + name + ".mml")) << name;
        ++examples;
    }
    EXPECT_GT(examples, 0);
}

TEST(Examples, EveryPrefixIsReadOrRejectedWithAReason) {
    std::ifstream list(kExamples + "switches");
    for (std::string name; list >> name; list.ignore(1000, '\n')) {
        const std::string file = readFile(kExamples + name + ".mid");
        for (std::size_t size = 0; size <= file.size(); ++size) {
            const std::span<const std::uint8_t> prefix(reinterpret_cast<const std::uint8_t*>(file.data()), size);
            mmlify::TextBuffer text;
            const auto error = mmlify::convert(prefix, mmlify::Settings{}, text);
            if (error) {
                EXPECT_TRUE(text.view().empty()) << name << " " << size;
            } else {
                EXPECT_GT(size, 13u) << name;  // nothing shorter than a header is read
            }
        }
    }
}

}  // namespace
