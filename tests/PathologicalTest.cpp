// Files built to attack time or memory, converted by the binary: each must give its whole
// document. CTest gives every case a time limit far above what a linear conversion takes,
// so that a blow-up fails here; how long they take is measured by the benchmarks.
#include <gtest/gtest.h>

#include <string>

#include "BinaryRun.h"
#include "bench/SongGenerator.h"

namespace mmlify {
namespace {

std::size_t headings(const std::string& document) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = document.find("\n// ch:", at)) != std::string::npos; ++at) ++count;
    return count;
}

TEST(Pathological, AttackingFilesConvertWhole) {
    struct Case {
        const char* kind;
        double megabytes;
        std::size_t documentBytes, parts;
    };
    const Case cases[] = {
        {"many-notes", 1, 1925336, 1},    // notes that start and never end, on one voice
        {"tiny-events", 1, 1048640, 1},   // two bytes an event
        {"held-notes", 1, 2243981, 127},  // thousands of notes released under the pedal
        {"long-gaps", 1, 3503462, 1},     // notes hours apart, written out in whole notes
        {"idle-voices", 1, 3503462, 1},   // 4080 voices that never play
        {"loop-markers", 0.004, 22418839, 2032},  // each marker lands in 2032 parts
    };
    const test::ScratchFolder scratch("pathological");
    for (const Case& c : cases) {
        const auto bytes = bench::hostileSong(c.kind, static_cast<std::size_t>(c.megabytes * 1048576));
        const std::string input = scratch.file(std::string(c.kind) + ".mid", test::Bytes(bytes.begin(), bytes.end()));
        const test::Result r = scratch.run({input});
        EXPECT_EQ(r.status, 0) << c.kind;
        EXPECT_EQ(r.err, "") << c.kind;
        EXPECT_EQ(r.out.size(), c.documentBytes) << c.kind;
        EXPECT_EQ(headings(r.out), c.parts) << c.kind;
    }
}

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
