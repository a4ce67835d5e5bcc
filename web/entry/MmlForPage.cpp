/*
 * Turns MML text into the records the page draws: a lane for each part, a record for each channel
 * and the list of tempos. A reading error, or a failure to make the wanted MIDI file, ends the
 * call before the map or the channels are touched. The parts are then walked once, lanes being
 * added on the way while channel totals and tempos gather in ordered maps, which are written out
 * afterwards by channel number and by time.
 */
#include "web/entry/MmlForPage.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <variant>

#include "mml/MmlReader.h"
#include "pipeline/MidiFromMml.h"
#include "web/entry/Statuses.h"

namespace mmlify {

// Lanes, tempos and channels are appended, not replaced, so `result` must arrive with these empty.
// The text is a view of `result.input`, which must therefore stay unchanged throughout.
std::int32_t readForPage(PageResult& result, bool midi) {
    const std::string_view text(reinterpret_cast<const char*>(result.input.data()), result.input.size());
    const MmlReading reading = readMml(text);
    const auto refuse = [&](const MmlError& error) {
        result.message = error.text();
        result.reason = kReasonMml;
        result.errorLine = narrow(error.position.line);
        result.errorColumn = narrow(error.position.column);
        return kPageRejected;
    };
    if (const MmlError* error = std::get_if<MmlError>(&reading)) return refuse(*error);
    const MmlDocument& document = std::get<MmlDocument>(reading);
    if (midi) {
        auto file = midiFromMml(document);
        if (const MmlError* error = std::get_if<MmlError>(&file)) return refuse(*error);
        result.midi = std::move(std::get<MidiBytes>(file));
    }

    // Where each line starts, for the parts' headings.
    std::vector<std::uint32_t> lineStarts{0};
    // A line end at offset 4 makes the next line start at 5. With the leading 0, entry n - 1 is
    // the start of line n.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lineStarts.push_back(narrow(i + 1));
    }
    const auto tick = [](std::uint64_t time) { return narrow(time); };
    struct Channel {
        std::uint64_t parts = 0, notes = 0;
        std::int32_t program = -1;
    };
    std::map<int, Channel> channels;
    std::map<std::uint64_t, std::uint32_t> tempos;  // the last at a tick wins
    for (const MmlPart& part : document.parts) {
        // Heading lines count from 1, which the `line - 1` below needs; a number past the table is
        // held to the last line.
        const std::uint64_t line = std::min<std::uint64_t>(part.headingLine, lineStarts.size());
        std::vector<VoiceMap::Note> notes;
        notes.reserve(part.notes.size());
        for (const MmlNote& note : part.notes) {
            // A negative velocity plays at 100. Others are scaled by 8 and kept within 1 to 127: 0
            // gives 1, 15 gives 120 and 16 gives 127.
            const std::uint32_t velocity = note.velocity < 0 ? 100 : std::clamp<std::uint32_t>(std::uint32_t(note.velocity) * 8, 1, 127);
            notes.push_back(VoiceMap::Note::of(tick(note.start), tick(note.end()), note.pitch, velocity));
        }
        appendLane(result.map, static_cast<std::uint32_t>(part.channel - 1), static_cast<std::uint32_t>(part.part - 1),
                   lineStarts[line - 1], std::move(notes));
        Channel& channel = channels[part.channel];
        ++channel.parts;
        channel.notes += part.notes.size();
        for (const MmlCommand& command : part.commands) {
            if (command.kind == MmlCommandKind::Tempo) tempos[command.time] = static_cast<std::uint32_t>(command.value);
            // The first program in the order of the parts stands, even if a later part has one at
            // an earlier time.
            if (command.kind == MmlCommandKind::Program && channel.program < 0) channel.program = command.value;
        }
    }
    for (const auto& [time, bpm] : tempos) result.map.tempos.push_back({tick(time), bpm});
    // A channel without a program still holds -1, which the added one turns into the record's 0
    // for none.
    for (const auto& [number, channel] : channels) {
        // Each part of a text is one voice: the channel needs as many as it has parts.
        result.channels.push_back({static_cast<std::uint32_t>(number), narrow(channel.parts), narrow(channel.notes), 0,
                                   narrow(channel.parts), 0, narrow(channel.parts), 0, 0,
                                   static_cast<std::uint32_t>(channel.program + 1), 0, 0});
    }
    // Sixteen NUL bytes read as sixteen empty names.
    result.names.assign(16, '\0');
    return kPageDone;
}

}  // namespace mmlify
