// Every note of a song as the file plays it, for the page's "play the file": a table of
// small songs for the cases that matter, and a property on generated songs.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <variant>
#include <vector>

#include "RandomSongs.h"
#include "SmfBuilder.h"
#include "pipeline/Conversion.h"
#include "pipeline/EventStream.h"
#include "smf/SMFIO.h"
#include "web/entry/FileNotes.h"
#include "web/entry/VoiceMap.h"

namespace mmlify {
namespace {

using test::Track;

// Holds fileNotes() to hand-written songs and then to generated ones. For the table, sounds()
// flattens a voice map into rows of this type, which are compared in order with the expected ones.
// For generated songs the note-ons are counted straight from the event stream and must match the
// notes in the lanes of fileNotes(). The same song is then converted, and each note its voice map
// flags as dropped is looked up among those counted notes. Channels and voices count from 0 here.
struct Sound {
    std::uint32_t channel, voice, pitch, start, end;
    friend bool operator==(const Sound&, const Sound&) = default;
};

// GoogleTest finds this operator through the argument's namespace and prints failed comparisons
// with it; elsewhere it could be missed, and the rows would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Sound& sound) {
    return out << "{ch " << sound.channel << " v" << sound.voice << ": " << sound.pitch << " " << sound.start << "-"
               << sound.end << "}";
}

std::vector<Sound> sounds(const VoiceMap& map) {
    std::vector<Sound> found;
    for (const VoiceMap::Lane& lane : map.lanes) {
        // A lane holds no notes itself: it names a run of indexes into the map, from firstNote up
        // to but not including firstNote + noteCount.
        for (std::uint32_t i = lane.firstNote; i < lane.firstNote + lane.noteCount; ++i) {
            const VoiceMap::Note& note = map.note(i);
            found.push_back({lane.channel, lane.part, note.pitch(), note.start, note.end});
        }
    }
    return found;
}

// Track times are deltas from the event before, while the expected times are absolute. In the
// pedal song the deltas 120, 120 and 240 put the pedal's release at 480, where both notes end.
// Note 62 needs voice 1 there, because 60 still sounds at 120; without the pedal 60 has ended by
// then and 62 takes voice 0.
TEST(FileNotes, EachNoteSoundsFromItsKeyDownToWhatEndsIt) {
    const Settings plain;
    Settings noPedal;
    noPedal.hold = false;
    const struct {
        const char* what;
        Track track;
        Settings settings;
        // Rows go lane by lane, not by start: in the second song 67 from 240 stands before 64 from
        // 0, because voice 0 is listed before voice 1.
        std::vector<Sound> expected;
    } cases[] = {
        {"a chord takes a voice for each of its notes",
         Track().noteOn(0, 0, 60, 90).noteOn(0, 0, 64, 90).noteOff(480, 0, 60).noteOff(0, 0, 64).endOfTrack(),
         plain, {{0, 0, 60, 0, 480}, {0, 1, 64, 0, 480}}},
        {"a voice that frees up takes the next note",
         Track().noteOn(0, 0, 60, 90).noteOn(0, 0, 64, 90).noteOff(240, 0, 60).noteOn(0, 0, 67, 90)
             .noteOff(240, 0, 64).noteOff(0, 0, 67).endOfTrack(),
         plain, {{0, 0, 60, 0, 240}, {0, 0, 67, 240, 480}, {0, 1, 64, 0, 480}}},
        {"the hold pedal keeps released notes sounding until it comes up",
         Track().control(0, 1, 64, 127).noteOn(0, 1, 60, 90).noteOff(120, 1, 60).noteOn(0, 1, 62, 90)
             .noteOff(120, 1, 62).control(240, 1, 64, 0).endOfTrack(),
         plain, {{1, 0, 60, 0, 480}, {1, 1, 62, 120, 480}}},
        {"with -h the pedal is read as the conversion reads it: not at all",
         Track().control(0, 1, 64, 127).noteOn(0, 1, 60, 90).noteOff(120, 1, 60).noteOn(0, 1, 62, 90)
             .noteOff(120, 1, 62).control(240, 1, 64, 0).endOfTrack(),
         noPedal, {{1, 0, 60, 0, 120}, {1, 0, 62, 120, 240}}},
        {"a key struck again while it sounds ends its sound and starts anew",
         Track().noteOn(0, 0, 60, 90).noteOn(240, 0, 60, 90).noteOff(240, 0, 60).noteOff(0, 0, 60).endOfTrack(),
         plain, {{0, 0, 60, 0, 240}, {0, 0, 60, 240, 480}}},
        {"a note still held at the end ends with the song; a stray note-off ends nothing",
         Track().noteOff(0, 2, 50).noteOn(0, 2, 50, 90).noteOn(960, 2, 52, 1).noteOff(0, 2, 52).endOfTrack(),
         plain, {{2, 0, 50, 0, 960}, {2, 1, 52, 960, 960}}},
    };
    for (const auto& song : cases) {
        EXPECT_EQ(sounds(fileNotes(test::smf({song.track}), song.settings)), song.expected) << song.what;
    }
}

TEST(FileNotes, AFileTheReaderRejectsHasNoNotes) {
    // These six bytes are fewer than a header chunk needs. A rejected file shows as an empty map,
    // tempos included, and not as an error.
    const VoiceMap map = fileNotes(test::hexBytes("4d 54 68 64 00 00"), Settings{});
    EXPECT_TRUE(map.lanes.empty() && map.noteCount() == 0 && map.tempos.empty());
}

// On generated songs: every note-on of the file sounds once, on the conversion's time line,
// each voice one note at a time; and every note the voice map shows dropped is a note of the
// file that began then, so the page can tell its length in the song.
TEST(FileNotes, EveryNoteOnSoundsOnceAndEveryDroppedNoteIsFound) {
    // The seed is fixed, so the song number in a message is enough to find a failing song again.
    std::mt19937 random(2718);
    for (int song = 0; song < 150; ++song) {
        const test::Bytes image = test::randomFile(random, 200);
        const Settings settings = test::randomSettings(random);
        const auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
        // A file the scan rejects has no layout to stream from. Those that pass must also convert,
        // which is asserted further down.
        if (!std::holds_alternative<SongLayout>(scanned)) continue;
        // Counts, not a set: when the same pitch is struck twice on one channel at one tick, it
        // has to sound twice.
        std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, int> strikes;  // channel, pitch, start
        // The stream, fileNotes() and the conversion get the same settings. Starts are compared to
        // the tick, so a setting that moves times in only one of them would break the match.
        EventStream events(image, std::get<SongLayout>(scanned), settings, false);
        Event event;
        while (events.next(event)) {
            // The upper four bits of the status tell the kind of message. A note-on with velocity
            // 0 is a note-off in MIDI and strikes nothing.
            if ((event.status & 0xF0) == Status::kNoteOn && event.data2 != 0) {
                ++strikes[{event.channel & 0x0Fu, event.data1, event.time}];
            }
        }
        const VoiceMap file = fileNotes(image, settings);
        std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, int> sounded;
        for (const VoiceMap::Lane& lane : file.lanes) {
            // The end of the lane's previous note, starting over for each lane. A note may begin
            // on the very tick where the last one ended, hence "less or equal".
            std::uint32_t free = 0;
            for (std::uint32_t i = lane.firstNote; i < lane.firstNote + lane.noteCount; ++i) {
                const VoiceMap::Note& note = file.note(i);
                EXPECT_LE(free, note.start) << "song " << song << ": a voice sounds two notes at once";
                // Zero length is allowed, as for note 52 in the table above, which starts and ends
                // at 960.
                EXPECT_LE(note.start, note.end);
                free = note.end;
                ++sounded[{lane.channel, note.pitch(), note.start}];
            }
        }
        // Comparing whole maps catches errors both ways: a strike that never sounds, and a sound
        // that was never struck or is repeated.
        EXPECT_EQ(sounded, strikes) << "song " << song;

        ConversionOptions options;
        options.settings = settings;
        // Makes each part a MappedPart, whatever channel and number are asked for. The settings
        // are captured by reference and must outlive the conversion.
        options.partMaker = [&](int, int, TextBudget* budget) -> std::unique_ptr<PartText> {
            return std::make_unique<MappedPart>(settings, budget);
        };
        options.reportCuts = true;
        auto converted = convert(image, options);
        ASSERT_TRUE(std::holds_alternative<Document>(converted));
        const VoiceMap map = voiceMap(std::get<Document>(converted).arranger());
        for (const VoiceMap::Lane& lane : map.lanes) {
            for (std::uint32_t i = lane.firstNote; i < lane.firstNote + lane.noteCount; ++i) {
                const VoiceMap::Note& note = map.note(i);
                // The flags are bits, so a dropped note is recognized whatever other bits it
                // carries.
                if (note.flags & VoiceMap::kDropped) {
                    EXPECT_TRUE(sounded.contains({lane.channel, note.pitch(), note.start}))
                        << "song " << song << ": a dropped note the file does not hold";
                }
            }
        }
    }
}

}  // namespace
}  // namespace mmlify
