// Files built to attack time or memory, converted by the binary: each must give its whole
// document. CTest gives every case a time limit of its own, some five times what it takes in
// the slowest (sanitizer) build, so that a blow-up fails here; how long they take is
// measured by the benchmarks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BinaryRun.h"
#include "bench/SongGenerator.h"

namespace mmlify {
namespace {

std::size_t headings(const std::string& document) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = document.find("\n// ch:", at)) != std::string::npos; ++at) ++count;
    return count;
}

struct Attack {
    const char* kind;
    double megabytes;
    std::vector<std::string> options;
    std::size_t documentBytes, parts;
};

// Each case is a test of its own, with its own time limit (tests/CMakeLists.txt).
class AttackingFile : public testing::TestWithParam<Attack> {};

TEST_P(AttackingFile, ConvertsWhole) {
    const Attack& attack = GetParam();
    const auto bytes = bench::hostileSong(attack.kind, static_cast<std::size_t>(attack.megabytes * 1048576));
    const test::ScratchFolder scratch(std::string("pathological-") + attack.kind);
    std::vector<std::string> arguments = attack.options;
    arguments.push_back(scratch.file(std::string(attack.kind) + ".mid", test::Bytes(bytes.begin(), bytes.end())));
    const test::Result r = scratch.run(arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), attack.documentBytes);
    EXPECT_EQ(headings(r.out), attack.parts);
}

INSTANTIATE_TEST_SUITE_P(
    Pathological, AttackingFile,
    testing::Values(
        Attack{"many-notes", 1, {}, 1925336, 1},    // notes that start and never end, on one voice
        Attack{"tiny-events", 1, {}, 1048640, 1},   // two bytes an event
        Attack{"held-notes", 1, {}, 2243981, 127},  // thousands of notes released under the pedal
        // Hundreds of notes held by the pedal on a channel whose voices --fit chooses.
        Attack{"held-unsteered", 0.25, {"--fit", "32"}, 152818, 32},
        Attack{"long-gaps", 1, {}, 3503462, 1},     // notes hours apart, written out in whole notes
        Attack{"idle-voices", 1, {}, 3503462, 1},   // 4080 voices that never play
        Attack{"loop-markers", 0.004, {}, 22418839, 2032}),  // each marker lands in 2032 parts
    [](const testing::TestParamInfo<Attack>& info) {
        std::string name = info.param.kind;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(Pathological, EveryPrefixOfALargeFileConvertsOrIsRejected) {
    // Cut anywhere, a file routed before it is checked gets a verdict like any other.
    const auto whole = bench::realisticSong(std::size_t{3} << 19);
    const test::ScratchFolder scratch("prefixes");
    int rejected = 0;
    for (std::size_t length = 0; length <= whole.size(); length += 65521) {
        const std::string input =
            scratch.file("prefix.mid", test::Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const test::Result r = scratch.run({input});
        ASSERT_TRUE(r.status == 0 || r.status == 1) << length << ": " << r.err;
        rejected += r.status == 1;
        EXPECT_EQ(r.out.empty(), r.status == 1) << length;
    }
    EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace mmlify
