// Large files are routed before they are checked, on the assumption that they are sound. A
// damaged one must not change the outcome, whatever memory the machine has, and must stay
// cheap: it gets the reader's message, a sound one the document of checking first.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "BinaryRun.h"
#include "Converting.h"
#include "SmfBuilder.h"
#include "driver/Run.h"
#include "pipeline/Conversion.h"

namespace mmlify {
namespace {

using test::Track;

// At one tick a quarter: four channels of 127 voices, each voice given three loop markers
// so that it is written, then `jump` quarters later one more loop marker in every voice,
// a rest of that length in 508 parts. A second track, after a text event of `padding`
// bytes, plays a note a quarter after that and ends; when `damaged`, the note ends past
// the latest time the converter can hold, which is found only once the rests are routed.
test::Bytes runawaySong(std::uint32_t jump, bool damaged, std::size_t padding = 1) {
    Track voices;
    for (int channel = 0; channel < 4; ++channel) voices.control(0, channel, 55, 127);
    for (int i = 0; i < 3; ++i) voices.control(1, 0, 56, 0);
    voices.control(jump, 0, 56, 0).endOfTrack();
    Track late;
    late.meta(0, 1, test::Bytes(padding, 'x')).noteOn(jump + 4, 5, 60, 100);
    late.noteOff(damaged ? 0x0FFFFFFF : 1, 5, 60).endOfTrack();
    return test::smf({voices, late}, 1);
}

// Routed before the check, whatever its size.
test::Outcome routedBeforeChecking(const test::Bytes& image) {
    ConversionOptions options;
    options.routeBeforeCheckingFrom = 0;
    return test::convertImage(image, options);
}

TEST(RoutingBeforeCheck, DamageFoundAfterRunawayRestsGetsTheReadersVerdict) {
    // About 400 MB of rests lie before the damage; the first is all the text routing may write unchecked.
    const test::Bytes image = runawaySong(1 << 20, true);
    EXPECT_EQ(routedBeforeChecking(image).error, ReadError::TrackTooLong);
}

TEST(RoutingBeforeCheck, SoundFileBeyondTheUncheckedTextConvertsAsCheckedFirst) {
    // Some 30 MB of rests: more than routing unchecked may write for a file this small, so the file is
    // converted again, checked first. The same for a file within that.
    for (const std::uint32_t jump : {std::uint32_t{1} << 16, std::uint32_t{1} << 8}) {
        const test::Bytes image = runawaySong(jump, false);
        const test::Outcome expected = test::convertImage(image);
        ASSERT_FALSE(expected.error);
        ASSERT_GT(expected.text.size(), jump == 1 << 16 ? ConversionOptions::kUncheckedTextBesides : 0);
        const test::Outcome converted = routedBeforeChecking(image);
        ASSERT_FALSE(converted.error) << jump;
        EXPECT_TRUE(converted.text == expected.text) << jump;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // sanitizers need more address space
TEST(RoutingBeforeCheck, LargeDamagedFileGetsTheReadersMessageInLittleMemory) {
    // Large enough to be routed before it is checked. Routing all of it would take some
    // 400 MB of rests, far beyond this limit; checking first rejects it at once.
    const test::ScratchFolder scratch("runaway");
    const std::string input =
        scratch.file("runaway.mid", runawaySong(1 << 20, true, kRouteBeforeCheckingFrom));
    const test::Result r = scratch.run({input}, "ulimit -v 200000; ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "SMFIO: TrackChunk Too Long, abort...\n");
    EXPECT_EQ(r.out, "");
}
#endif

}  // namespace
}  // namespace mmlify
