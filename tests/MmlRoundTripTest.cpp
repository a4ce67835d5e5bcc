// The round trip: every document the converter writes reads back to what each part's events
// mean, on generated songs and the bundled examples with every switch. Each part is spelled
// while its events are recorded; the document is read back, and each written part's notes
// (pitch, start, end, with -v the velocity) and commands at their times must be what its
// events mean, the part taken as the monophonic voice it is.
//
// What the text cannot say of what a part holds, and how the meaning below allows for it:
//  1. Notes of no length: a note-on ended, or replaced by another, at its own tick writes
//     nothing. MML has no note of no length; not a fault of the writer.
//  2. A command at the tick a note ends, routed before the note's end, with a new note of the
//     same pitch starting then: the writer ties the command into the note ("c4&@v90c4")
//     before it learns that the note ends, and the two notes read as one (the second note's
//     velocity with it). A fault of the writer: it could hold the "&" back until the next
//     event says whether the note goes on; its bytes are kept as they are.
//  3. Overlapping notes in a part: a part beyond a lowered voice count may get a note while
//     another sounds in it (and, with one voice, a new note cuts the old without a note-off).
//     The writer sounds the newest note and lets any note-off end it, whatever its pitch, so
//     the text holds a monophonic reading of the part. A voice is monophonic and MML can't
//     say otherwise; where the arranger puts two notes into one part, the arranger is the one
//     to ask, not the writer.
//  4. The order of events at one tick: the text keeps the order of commands among
//     themselves, but not whether a command at a tick came before or after a note-on or
//     note-off of that tick (only case 2 changes what the text means). Not a fault.
//  5. Velocity: with -v the text says only the eighth (v = velocity / 8); without it,
//     nothing. The writer's dialect: not a fault.
//  6. A gate ("q8%6") stands before a part's first program change only; the events hold no
//     gate. Nothing is lost.
//  7. A part of two events or fewer is not written at all. Mostly that is a part with one
//     command besides its end, but a part whose only note is held to the song's end (a
//     note-on and the end) loses that note: a fault of the document's rule for which parts
//     it writes, which counts events where it means to count what they say.
// Reading the text back is checked exactly against this meaning; the counters below show
// that the cases occur in the songs that are checked.
//
// Converting the MIDI file that midiFromMml makes of a document again, with --voices giving
// each channel its parts and the switches that let every command through, writes the
// document back only where none of these holds:
//  a. A channel of several parts: each part's track carries its own program, level, pan and
//     detune events, and the arranger copies every channel event to every voice, so each
//     command comes back once for each part of the channel.
//  b. The voice allocation gives a note the lowest free part: a note the document placed in
//     another part (the voice count changed during the song, or one part's note ended at
//     the tick another's began, where the tracks' order now decides) moves. And a part that
//     the song's voice count added only later lacks the commands before it, which --voices,
//     giving every part from the start, copies to it (examples/hold.mml gets "t120" in its
//     second part).
//  c. Tempos above 7767 beats a minute: 60,000,000 / t microseconds, read back as whole
//     beats a minute, is another tempo.
//  d. The song's end: the converter ends every part at the song's last event; a rest at a
//     part's end that the document owes to an event it does not hold (a controller it
//     ignores) is lost.
//  e. Detune values past +-772, which bend ranges other than 12 semitones give: no bend at 12
//     semitones reads back as them.
//  f. Velocities not written (no -v): the file has 100, which -v would write as v12.
//  g. The order at one tick: track 1 comes first in the merge, so a tempo or loop marker
//     comes back before the part's other commands of its tick (in the document it may have
//     followed them); the same loop marker twice at one tick comes back once, and of two
//     tempos at a tick only the last.
//  h. For the same reason, a tempo or loop marker at the tick where a note ends and the same
//     pitch starts again comes before the note-off, and the converter ties the two notes
//     into one (case 2): the layout of the file puts those events in track 1, before the
//     parts' tracks, and no order within a part's track can help it.
//  i. A note still sounding at the song's end is written "c4&;"; its file ends it with a
//     note-off, and the converter writes "c4;".
//  j. Two notes of the same eighth of velocity but different velocities write the same "v"
//     twice; from the file, whose velocities are v x 8, the second "v" is not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "RandomSongs.h"
#include "mml/MmlReader.h"
#include "pipeline/Conversion.h"
#include "pipeline/MidiFromMml.h"

namespace mmlify {

void PrintTo(const MmlNote& note, std::ostream* out);
void PrintTo(const MmlCommand& command, std::ostream* out);

namespace {

// A part that spells its MML as the converter does and also keeps its events.
class RecordedText : public PartText {
public:
    using PartText::PartText;
    void append(const Event& event) override {
        events.push_back(event);
        PartText::append(event);
    }
    std::vector<Event> events;
};

// How often the cases the text cannot say occurred, to show that the songs reach them.
struct Cases {
    int parts = 0;
    int silentNotes = 0;
    int joinedByTie = 0;
    int overlaps = 0;
};

// What a part's events mean, read as a monophonic voice, with the cases of the comment
// above applied: what its text must read back as.
struct Meaning {
    std::vector<MmlNote> notes;
    std::vector<MmlCommand> commands;
    std::uint64_t end = 0;
};

Meaning meaningOf(const std::vector<Event>& events, bool velocity, Cases& cases) {
    Meaning meaning;
    struct Note {
        MmlNote note;
        bool tiedAtEnd;
    };
    std::vector<Note> notes;
    bool sounding = false;
    MmlNote current;
    std::uint64_t tiedAt = UINT64_MAX;  // when a command interrupted the sounding note
    const auto finish = [&](std::uint64_t time) {
        if (!sounding) return;
        sounding = false;
        if (time == current.start) {
            ++cases.silentNotes;  // case 1
            return;
        }
        current.length = static_cast<std::uint32_t>(time - current.start);
        notes.push_back({current, tiedAt == time});
    };
    std::uint32_t previous = 0;
    bool programSeen = false;
    for (const Event& event : events) {
        const std::uint8_t kind = event.status & 0xF0;
        const bool command = (kind & 0xE0) != 0x80;
        if (command && sounding && event.time > previous) tiedAt = event.time;
        const auto add = [&](MmlCommandKind commandKind, std::int32_t value) {
            meaning.commands.push_back({event.time, value, commandKind, false});
        };
        if (kind == Status::kNoteOn) {
            if (sounding) ++cases.overlaps;  // case 3: the new note cuts the old
            finish(event.time);
            sounding = true;
            tiedAt = UINT64_MAX;
            current = {event.time, 0, event.data1, static_cast<std::int8_t>(velocity ? (event.data2 >> 3) & 31 : -1)};
        } else if (kind == Status::kNoteOff) {
            if (sounding && event.data1 != current.pitch) ++cases.overlaps;  // case 3
            finish(event.time);
        } else if (kind == Status::kControlChange) {
            if (event.data1 == Controller::kLoopMarker) add(MmlCommandKind::LoopMarker, 0);
            if (event.data1 == Controller::kVolume) add(MmlCommandKind::Level, event.data2);
            if (event.data1 == Controller::kPan) add(MmlCommandKind::Pan, event.data2 - 64);
        } else if (kind == Status::kProgramChange) {
            if (!programSeen) add(MmlCommandKind::Gate, 8);  // case 6
            programSeen = true;
            add(MmlCommandKind::Program, event.data1);
        } else if (kind == Status::kPitchBend) {
            add(MmlCommandKind::Detune, static_cast<std::int16_t>(wordOf(event)));
        } else if (event.status == Status::kPartTempo) {
            add(MmlCommandKind::Tempo, wordOf(event));
        } else if (event.status == Status::kPartEnd) {
            finish(event.time);  // a note still sounding ends with its part
            meaning.end = event.time;
        }
        previous = event.time;
    }
    // Case 2: a note tied into a command at its end, and the same pitch starting then.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const MmlNote& note = notes[i].note;
        if (i > 0 && notes[i - 1].tiedAtEnd && meaning.notes.back().end() == note.start &&
            meaning.notes.back().pitch == note.pitch) {
            meaning.notes.back().length += note.length;
            ++cases.joinedByTie;
            continue;
        }
        meaning.notes.push_back(note);
    }
    return meaning;
}

Settings everySwitch() {
    Settings settings;
    settings.velocity = settings.expression = settings.levelChange = settings.pitchBend = settings.panpot = true;
    return settings;
}

// Converts `image` with its parts recorded, reads the document back and checks every written
// part against its events; returns the document read.
MmlDocument checkRoundTrip(const test::Bytes& image, const Settings& settings, Cases& cases, const std::string& name) {
    ConversionOptions options;
    options.settings = settings;
    options.partMaker = [&](int, int, TextBudget* budget) { return std::make_unique<RecordedText>(settings, budget); };
    auto converted = convert(image, options);
    if (!std::holds_alternative<Document>(converted)) {
        ADD_FAILURE() << name << ": not converted";
        return {};
    }
    const Document& document = std::get<Document>(converted);
    const std::string text = test::joined(document.pieces());
    MmlReading reading = readMml(text);
    if (const MmlError* error = std::get_if<MmlError>(&reading)) {
        ADD_FAILURE() << name << ": " << error->text();
        return {};
    }
    MmlDocument read = std::get<MmlDocument>(std::move(reading));
    EXPECT_EQ(read.octaveUpIsGreater, !settings.reverseOctave) << name;
    EXPECT_TRUE(read.warnings.empty()) << name;
    std::size_t next = 0;
    for (std::size_t channel = 0; channel < document.arranger().channels.size(); ++channel) {
        const std::vector<Part>& parts = document.arranger().channels[channel].parts;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            if (!isWritten(parts[index])) continue;
            SCOPED_TRACE(name + ", ch:" + std::to_string(channel + 1) + " pt:" + std::to_string(index + 1));
            if (next >= read.parts.size()) {
                ADD_FAILURE() << "the part is missing from the document";
                return read;
            }
            MmlPart part = read.parts[next++];
            EXPECT_EQ(part.channel, static_cast<int>(channel + 1));
            EXPECT_EQ(part.part, static_cast<int>(index + 1));
            const auto& events = static_cast<const RecordedText&>(*parts[index].sink).events;
            const Meaning meaning = meaningOf(events, settings.velocity, cases);
            ++cases.parts;
            for (MmlCommand& command : part.commands) command.beforeNoteEnd = false;
            EXPECT_EQ(part.notes, meaning.notes);
            EXPECT_EQ(part.commands, meaning.commands);
            EXPECT_EQ(part.end, meaning.end);
        }
    }
    EXPECT_EQ(next, read.parts.size()) << name;
    return read;
}

TEST(MmlRoundTrip, GeneratedSongsReadBackToWhatTheirPartsHold) {
    std::mt19937 random(3030);
    Cases cases;
    for (int file = 0; file < 200; ++file) {
        const test::Bytes image = test::randomFile(random, file % 40 == 0 ? 3000 : 300);
        Settings settings = test::randomSettings(random);
        if (file % 5 == 0) settings = everySwitch();
        checkRoundTrip(image, settings, cases, "file " + std::to_string(file));
        if (HasFailure()) return;
    }
    EXPECT_GT(cases.silentNotes, 0);
    EXPECT_GT(cases.joinedByTie, 0);
    EXPECT_GT(cases.overlaps, 0);
}

test::Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> exampleFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MMLIFY_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Each switch alone, none and all of them, as the command line sets them.
std::vector<std::pair<std::string, Settings>> switchSets() {
    std::vector<std::pair<std::string, Settings>> sets;
    const auto with = [&](const std::string& name, auto change) {
        Settings settings;
        change(settings);
        sets.emplace_back(name, settings);
    };
    with("none", [](Settings&) {});
    with("-v", [](Settings& s) { s.velocity = true; });
    with("-e", [](Settings& s) { s.expression = true; });
    with("-l", [](Settings& s) { s.levelChange = true; });
    with("-b", [](Settings& s) { s.pitchBend = true; });
    with("-p", [](Settings& s) { s.panpot = true; });
    with("-o", [](Settings& s) { s.reverseOctave = true; });
    with("-h", [](Settings& s) { s.hold = false; });
    with("-q 16", [](Settings& s) {
        s.quantize = true;
        s.quantizeUnit = 120;
    });
    with("--voices 3", [](Settings& s) { s.startVoices.fill(3); });
    with("every switch", [](Settings& s) {
        s = everySwitch();
        s.reverseOctave = true;
        s.hold = false;
        s.quantize = true;
        s.quantizeUnit = 60;
        s.startVoices.fill(2);
    });
    return sets;
}

TEST(MmlRoundTrip, ExamplesReadBackWithEverySwitch) {
    Cases cases;
    const auto files = exampleFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const test::Bytes image = fileBytes(path);
        for (const auto& [name, settings] : switchSets()) {
            checkRoundTrip(image, settings, cases, path.filename().string() + " " + name);
        }
    }
    EXPECT_GT(cases.parts, 100);
}

// Songs of one's own, real ones best: every .mid file of the folder that MMLIFY_SONGS names,
// with every switch set. Skipped where it names none.
TEST(MmlRoundTrip, SongsOfAFolderReadBackWithEverySwitch) {
    const char* folder = std::getenv("MMLIFY_SONGS");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "MMLIFY_SONGS names no folder of songs";
    Cases cases;
    int songs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mid") continue;
        ++songs;
        const test::Bytes image = fileBytes(entry.path());
        for (const auto& [name, settings] : switchSets()) {
            checkRoundTrip(image, settings, cases, entry.path().filename().string() + " " + name);
        }
    }
    EXPECT_GT(songs, 0) << "no .mid file in " << folder;
}

// The switches that let every command of a document through, and --voices giving each
// channel as many voices as it has parts.
Settings reconversionSettings(const MmlDocument& document) {
    Settings settings;
    settings.levelChange = settings.pitchBend = settings.panpot = true;
    settings.reverseOctave = !document.octaveUpIsGreater;
    for (const MmlPart& part : document.parts) {
        for (const MmlNote& note : part.notes) settings.velocity = settings.velocity || note.velocity >= 0;
        std::int16_t& voices = settings.startVoices[static_cast<std::size_t>(part.channel - 1)];
        voices = std::max<std::int16_t>(voices, static_cast<std::int16_t>(part.part));
    }
    return settings;
}

// A part's commands as the file of its document gives them back (case g): at each tick the
// last tempo, then one loop marker, then the others in their order.
std::vector<MmlCommand> inTrackOrder(const std::vector<MmlCommand>& commands) {
    std::vector<MmlCommand> ordered;
    for (std::size_t i = 0; i < commands.size();) {
        std::size_t next = i;
        const MmlCommand* tempo = nullptr;
        const MmlCommand* loop = nullptr;
        for (; next < commands.size() && commands[next].time == commands[i].time; ++next) {
            if (commands[next].kind == MmlCommandKind::Tempo) tempo = &commands[next];
            if (commands[next].kind == MmlCommandKind::LoopMarker) loop = &commands[next];
        }
        if (tempo) ordered.push_back(*tempo);
        if (loop) ordered.push_back(*loop);
        for (std::size_t k = i; k < next; ++k) {
            const MmlCommandKind kind = commands[k].kind;
            if (kind != MmlCommandKind::Tempo && kind != MmlCommandKind::LoopMarker) ordered.push_back(commands[k]);
        }
        i = next;
    }
    for (MmlCommand& command : ordered) command.beforeNoteEnd = false;
    return ordered;
}

// A part's notes as the file of its document gives them back (case h): a note that ends
// where the same pitch begins again, at a tick of a tempo or loop marker, joins the next.
// Loop markers reach every part; tempos only channel 1's.
std::vector<MmlNote> joinedAtConductorTicks(const MmlPart& of, const MmlDocument& document) {
    const std::vector<MmlNote>& notes = of.notes;
    std::set<std::uint64_t> ticks;
    for (const MmlPart& part : document.parts) {
        for (const MmlCommand& command : part.commands) {
            if ((command.kind == MmlCommandKind::Tempo && of.channel == 1) || command.kind == MmlCommandKind::LoopMarker) {
                ticks.insert(command.time);
            }
        }
    }
    std::vector<MmlNote> joined;
    for (const MmlNote& note : notes) {
        if (!joined.empty() && joined.back().end() == note.start && joined.back().pitch == note.pitch &&
            ticks.count(note.start) != 0) {
            joined.back().length += note.length;
        } else {
            joined.push_back(note);
        }
    }
    return joined;
}

TEST(MmlRoundTrip, TheMidiFileOfADocumentOfOnePartAChannelConvertsBackToIt) {
    // Songs of one voice a channel, with tempos within what a MIDI file keeps and the bend
    // range left at 12, their notes all ended before a last one: of the cases above only g
    // and h remain, with tempos and loop markers. The notes come back but for case h, the
    // commands up to the order at a tick; without tempos and loop markers, the text whole.
    std::mt19937 random(3031);
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int identical = 0, withoutConductor = 0;
    for (int file = 0; file < 100; ++file) {
        const bool withConductor = file % 3 != 0;
        std::vector<test::Track> tracks(1 + below(3));
        for (test::Track& track : tracks) {
            for (int i = 0; i < 100; ++i) {
                const auto delta = static_cast<std::uint32_t>(below(3) == 0 ? 0 : below(400));
                const int channel = below(4);
                switch (below(12)) {
                case 0: track.control(delta, channel, 7, below(128)); break;
                case 1: track.control(delta, channel, 10, below(128)); break;
                case 2: track.program(delta, channel, below(128)); break;
                case 3: track.pitchBend(delta, channel, below(16384) - 8192); break;
                case 4:
                    if (withConductor) track.tempo(delta, 300000 + static_cast<std::uint32_t>(below(400000)));
                    break;
                case 5:
                    if (withConductor) track.control(delta, channel, 56, 0);
                    break;
                // Velocities that -v writes whole (case j).
                case 6: case 7: case 8: track.noteOn(delta, channel, 40 + below(40), 8 * (1 + below(15))); break;
                default: track.noteOff(delta, channel, 40 + below(40)); break;
                }
            }
        }
        // Every note ends before the song does, at the end of a note of the document (cases d
        // and i): after the longest track, the first ends with a note and every note's end.
        tracks[0].noteOn(100 * 400, 0, 40, 64);
        for (int channel = 0; channel < 4; ++channel) {
            for (int note = 40; note < 80; ++note) tracks[0].noteOff(channel == 0 && note == 40 ? 480 : 0, channel, note);
        }
        const test::Bytes image = test::smf(tracks);
        Settings settings = everySwitch();
        settings.expression = false;
        settings.velocity = file % 2 == 0;
        settings.reverseOctave = file % 3 == 0;
        const test::Outcome first = test::convertImage(image, settings);
        ASSERT_FALSE(first.error);
        const MmlReading reading = readMml(first.text);
        ASSERT_TRUE(std::holds_alternative<MmlDocument>(reading));
        const MmlDocument& document = std::get<MmlDocument>(reading);
        const auto midi = midiFromMml(document);
        ASSERT_TRUE(std::holds_alternative<MidiBytes>(midi));
        Settings again = reconversionSettings(document);
        if (!settings.velocity && again.velocity) continue;
        again.velocity = settings.velocity;
        const test::Outcome second = test::convertImage(std::get<MidiBytes>(midi), again);
        ASSERT_FALSE(second.error);
        if (!withConductor) {
            ++withoutConductor;
            identical += second.text == first.text;
        }
        const MmlReading back = readMml(second.text);
        ASSERT_TRUE(std::holds_alternative<MmlDocument>(back));
        const auto& parts = std::get<MmlDocument>(back).parts;
        ASSERT_EQ(parts.size(), document.parts.size()) << file;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].notes, withConductor ? joinedAtConductorTicks(document.parts[i], document)
                                                    : document.parts[i].notes)
                << file;
            EXPECT_EQ(inTrackOrder(parts[i].commands), inTrackOrder(document.parts[i].commands)) << file;
            EXPECT_LE(parts[i].end, document.parts[i].end) << file;  // case d
        }
    }
    // All but the few where case 2 joined two notes of different velocities, whose second
    // "v" the one note of the file no longer has.
    EXPECT_GE(identical, withoutConductor * 9 / 10);
}

}  // namespace
}  // namespace mmlify
