#include "web/entry/VoiceMap.h"

#include <algorithm>

#include "mml/DocumentWriter.h"

namespace mmlify {
namespace {

// Appends the notes of one part; `cut` lists the positions of the events that cut a note
// short in this part, ascending.
void addNotes(const Part& part, const std::vector<std::size_t>& cut, VoiceMap& map) {
    bool sounding = false;
    VoiceMap::Note note{};
    auto nextCut = cut.begin();
    const auto end = [&](std::uint32_t time, std::size_t index) {
        while (nextCut != cut.end() && *nextCut < index) ++nextCut;
        note.end = time;
        if (nextCut != cut.end() && *nextCut == index) note.flags |= VoiceMap::kCut;
        map.notes.push_back(note);
        sounding = false;
    };
    std::size_t index = 0;
    for (const Event& event : part.events) {
        switch (event.status & 0xF0) {
        case Status::kNoteOn:
            // With one voice a new note-on ends the note before it, in the same part.
            if (sounding) end(event.time, index);
            note = {event.time, 0, event.data1, static_cast<std::uint32_t>(event.data2) << 8};
            sounding = true;
            break;
        case Status::kNoteOff:
            if (sounding) end(event.time, index);
            break;
        default:
            if (event.status == Status::kPartEnd && sounding) end(event.time, index);
            break;
        }
        ++index;
    }
}

}  // namespace

VoiceMap voiceMap(const Arranger& arranger, const std::vector<CutNote>& cuts) {
    VoiceMap map;
    std::vector<CutNote> byPart(cuts);
    std::stable_sort(byPart.begin(), byPart.end(), [](const CutNote& a, const CutNote& b) {
        return a.channel != b.channel ? a.channel < b.channel : a.part < b.part;
    });
    auto nextCut = byPart.begin();
    std::vector<std::size_t> partCuts;
    for (std::uint32_t channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        const std::vector<Part>& parts = arranger.channels[channel].parts;
        for (std::uint32_t index = 0; index < parts.size(); ++index) {
            partCuts.clear();
            while (nextCut != byPart.end() && nextCut->channel == channel && nextCut->part == index) {
                partCuts.push_back((nextCut++)->endIndex);
            }
            if (!isWritten(parts[index])) continue;
            const auto first = static_cast<std::uint32_t>(map.notes.size());
            addNotes(parts[index], partCuts, map);
            map.lanes.push_back({channel, index, first, static_cast<std::uint32_t>(map.notes.size()) - first});
        }
    }
    // Every tempo change reaches the first part of the first channel.
    for (const Event& event : arranger.channels[0].parts[0].events) {
        if (event.status == Status::kPartTempo) map.tempos.push_back({event.time, wordOf(event)});
    }
    return map;
}

}  // namespace mmlify
