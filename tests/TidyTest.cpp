// --tidy writes the same music in fewer words: read back, every part has the same notes at
// the same times and the same value of every command in force after every tick, and no
// command repeats the value in force or is overridden at its own tick.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "Converting.h"
#include "RandomSongs.h"
#include "SmfBuilder.h"
#include "mml/MmlReader.h"

namespace mmlify {
namespace {

using test::Track;

// A part's notes with the notes that one tie joins around a command merged: the plain text
// ties a note to a new one of the same pitch where a command stands between them, which the
// tidy text, without the command, may write as two.
std::vector<MmlNote> joined(const std::vector<MmlNote>& notes) {
    std::vector<MmlNote> merged;
    for (const MmlNote& note : notes) {
        if (!merged.empty() && merged.back().pitch == note.pitch && merged.back().end() == note.start) {
            merged.back().length += note.length;
        } else {
            merged.push_back(note);
        }
    }
    return merged;
}

// The commands of the kinds --tidy tidies, as the values they set: the last of each kind at
// a tick, and only where it changes the value in force.
std::vector<MmlCommand> inForce(const std::vector<MmlCommand>& commands) {
    std::vector<MmlCommand> changes;
    std::map<MmlCommandKind, std::int32_t> value;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const MmlCommand& command = commands[i];
        if (command.kind == MmlCommandKind::LoopMarker || command.kind == MmlCommandKind::Gate) continue;
        bool overridden = false;
        for (std::size_t j = i + 1; j < commands.size() && commands[j].time == command.time; ++j) {
            overridden |= commands[j].kind == command.kind;
        }
        if (overridden) continue;
        const auto known = value.find(command.kind);
        if (known != value.end() && known->second == command.value) continue;
        value[command.kind] = command.value;
        changes.push_back({command.time, command.value, command.kind, false});
    }
    return changes;
}

std::vector<MmlCommand> tidied(const std::vector<MmlCommand>& commands) {
    std::vector<MmlCommand> kept;
    for (const MmlCommand& command : commands) {
        if (command.kind != MmlCommandKind::LoopMarker && command.kind != MmlCommandKind::Gate) {
            kept.push_back({command.time, command.value, command.kind, false});
        }
    }
    return kept;
}

std::vector<MmlCommand> markers(const std::vector<MmlCommand>& commands) {
    std::vector<MmlCommand> kept;
    for (const MmlCommand& command : commands) {
        if (command.kind == MmlCommandKind::LoopMarker) kept.push_back({command.time, 0, command.kind, false});
    }
    return kept;
}

void expectSameMusic(const test::Bytes& image, Settings settings, const std::string& what) {
    settings.tidy = false;
    const test::Outcome plain = test::convertImage(image, settings);
    settings.tidy = true;
    const test::Outcome tidy = test::convertImage(image, settings);
    ASSERT_EQ(plain.error.has_value(), tidy.error.has_value()) << what;
    if (plain.error) return;
    const MmlReading plainReading = readMml(plain.text), tidyReading = readMml(tidy.text);
    ASSERT_TRUE(std::holds_alternative<MmlDocument>(plainReading)) << what;
    ASSERT_TRUE(std::holds_alternative<MmlDocument>(tidyReading)) << what << "\n" << std::get<MmlError>(tidyReading).text();
    const MmlDocument& before = std::get<MmlDocument>(plainReading);
    const MmlDocument& after = std::get<MmlDocument>(tidyReading);
    ASSERT_EQ(before.parts.size(), after.parts.size()) << what;
    for (std::size_t i = 0; i < before.parts.size(); ++i) {
        const MmlPart& a = before.parts[i];
        const MmlPart& b = after.parts[i];
        const std::string where = what + " ch:" + std::to_string(a.channel) + " pt:" + std::to_string(a.part);
        EXPECT_EQ(b.channel, a.channel) << where;
        EXPECT_EQ(b.part, a.part) << where;
        EXPECT_EQ(b.end, a.end) << where;
        EXPECT_EQ(joined(b.notes), joined(a.notes)) << where;
        EXPECT_EQ(tidied(b.commands), inForce(a.commands)) << where;
        EXPECT_EQ(markers(b.commands), markers(a.commands)) << where;
    }
}

TEST(Tidy, TheSameMusicInFewerWordsOnGeneratedSongs) {
    std::mt19937 random(29);
    for (int song = 0; song < 150; ++song) {
        const test::Bytes image = test::randomFile(random, 200);
        Settings settings = test::randomSettings(random);
        if (song % 4 == 0) settings.velocity = settings.levelChange = settings.panpot = settings.pitchBend = true;
        expectSameMusic(image, settings, "song " + std::to_string(song));
    }
}

TEST(Tidy, RepeatsAndOverriddenCommandsGoAndTripletsAreSpelledAsSuch) {
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        Settings settings;
        const char* plain;
        const char* tidy;
    };
    Settings levels;
    levels.levelChange = true;
    Settings velocity;
    velocity.velocity = true;
    const Case cases[] = {
        {"a tempo repeated inside a note: the note is whole again",
         {Track().tempo(0, 500000).tempo(120, 500000), Track().noteOn(0, 0, 69, 100).noteOff(240, 0, 69)}, {},
         "t120o5a16&t120a16;", "t120o5a8;"},
        {"the last of two levels at one tick stays",
         {Track().control(0, 0, 7, 100).control(0, 0, 7, 90).noteOn(0, 0, 60, 100).noteOff(480, 0, 60)}, levels,
         "@v100@v90o5c4;", "@v90o5c4;"},
        {"a program given again",
         {Track().program(0, 0, 3).noteOn(0, 0, 60, 100).noteOff(480, 0, 60).program(0, 0, 3).noteOn(0, 0, 62, 100).noteOff(480, 0, 62)},
         {}, "q8%6@3o5c4@3o5d4;", "q8%6@3o5c4d4;"},
        {"velocities of one number write one v",
         {Track().noteOn(0, 0, 60, 100).noteOff(480, 0, 60).noteOn(0, 0, 62, 101).noteOff(480, 0, 62)}, velocity,
         "v12o5c4v12d4;", "v12o5c4d4;"},
        {"triplet eighths",
         {Track().noteOn(0, 0, 60, 100).noteOff(160, 0, 60).noteOn(0, 0, 62, 100).noteOff(160, 0, 62).noteOn(0, 0, 64, 100).noteOff(160, 0, 64)},
         {}, "o5c16^64^192d16^64^192e16^64^192;", "o5c12d12e12;"},
    };
    for (const Case& c : cases) {
        const test::Bytes image = test::smf(c.tracks);
        Settings settings = c.settings;
        const std::string heading = "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\n";
        EXPECT_EQ(test::convertImage(image, settings).text, heading + c.plain + "\n") << c.what;
        settings.tidy = true;
        EXPECT_EQ(test::convertImage(image, settings).text, heading + c.tidy + "\n") << c.what;
        expectSameMusic(image, c.settings, c.what);
    }
}

}  // namespace
}  // namespace mmlify
