#include "web/entry/VoiceMap.h"

#include <algorithm>

#include "mml/DocumentWriter.h"

namespace mmlify {
namespace {

constexpr std::uint32_t kMiddleC = 60;

}  // namespace

void MappedPart::append(const Event& event) {
    if (omitted()) {
        // A channel left out draws no notes; its first part may still carry the tempo.
        if (event.status == Status::kPartTempo) tempos_.push_back({event.time, wordOf(event)});
        return PartText::append(event);
    }
    const bool cut = cutDue_;
    cutDue_ = false;
    switch (event.status & 0xF0) {
    case Status::kNoteOn:
        // With one voice a new note-on ends the note before it, in the same part.
        if (noteSounding_) endNote(event.time, cut);
        sounding_ = VoiceMap::Note::of(event.time, 0, event.data1, event.data2);
        noteSounding_ = true;
        break;
    case Status::kNoteOff:
        if (noteSounding_) endNote(event.time, cut);
        break;
    default:
        if (event.status == Status::kPartEnd && noteSounding_) endNote(event.time, cut);
        if (event.status == Status::kPartTempo) tempos_.push_back({event.time, wordOf(event)});
        break;
    }
    PartText::append(event);
}

void MappedPart::endNote(std::uint32_t time, bool cut) {
    sounding_.end = time;
    if (cut) sounding_.flags |= VoiceMap::kCut | (time == sounding_.start ? VoiceMap::kDropped : 0);
    notes_.push_back(sounding_);
    facts_.add(sounding_);
    noteSounding_ = false;
}

void appendLane(VoiceMap& map, std::uint32_t channel, std::uint32_t part, std::uint32_t heading,
                std::vector<VoiceMap::Note> notes) {
    LaneFacts facts;
    for (const VoiceMap::Note& note : notes) facts.add(note);
    appendLane(map, channel, part, heading, std::move(notes), facts);
}

void appendLane(VoiceMap& map, std::uint32_t channel, std::uint32_t part, std::uint32_t heading,
                std::vector<VoiceMap::Note> notes, const LaneFacts& facts) {
    const bool none = notes.empty();
    const std::size_t first = map.notes;
    map.notes += notes.size();
    map.lanes.push_back({channel, part, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(notes.size()),
                         heading, facts.cut, facts.dropped, none ? kMiddleC : facts.lowest,
                         none ? kMiddleC : facts.highest, facts.reach});
    map.laneNotes.push_back(std::move(notes));
}

const VoiceMap::Note& VoiceMap::note(std::size_t index) const {
    // The last lane that starts at or before it: a lane without notes starts where the next
    // one does, so that is never one without.
    const auto after = std::upper_bound(lanes.begin(), lanes.end(), index,
                                        [](std::size_t at, const Lane& lane) { return at < lane.firstNote; });
    const auto lane = static_cast<std::size_t>(after - lanes.begin()) - 1;
    return laneNotes[lane][index - lanes[lane].firstNote];
}

namespace {

// The notes of a lane with the channel's notes given no voice put among them, in order of
// their starts, each a dropped note (cut the moment it began).
std::vector<VoiceMap::Note> withUnvoiced(std::vector<VoiceMap::Note> notes, const std::vector<Arranger::Unvoiced>& unvoiced,
                                         LaneFacts& facts) {
    std::vector<VoiceMap::Note> merged;
    merged.reserve(notes.size() + unvoiced.size());
    auto next = notes.begin();
    for (const Arranger::Unvoiced& lost : unvoiced) {
        for (; next != notes.end() && next->start <= lost.time; ++next) merged.push_back(*next);
        VoiceMap::Note note = VoiceMap::Note::of(lost.time, lost.time, lost.pitch, lost.velocity);
        note.flags |= VoiceMap::kCut | VoiceMap::kDropped;
        facts.add(note);
        merged.push_back(note);
    }
    merged.insert(merged.end(), next, notes.end());
    return merged;
}

}  // namespace

VoiceMap voiceMap(Arranger& arranger) {
    VoiceMap map;
    for (std::uint32_t channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        std::vector<Part>& parts = arranger.channels[channel].parts;
        // The notes given no voice are in no part: they are drawn in the channel's first lane,
        // unless the channel is left out (it draws no notes).
        const std::vector<Arranger::Unvoiced>& unvoiced = arranger.unvoiced(static_cast<int>(channel));
        bool first = !parts.front().omitted;
        for (std::uint32_t index = 0; index < parts.size(); ++index) {
            if (!isWritten(parts[index])) continue;
            auto& mapped = static_cast<MappedPart&>(*parts[index].sink);
            if (first && !unvoiced.empty()) {
                LaneFacts facts = mapped.facts();
                std::vector<VoiceMap::Note> notes = withUnvoiced(std::move(mapped.notes()), unvoiced, facts);
                appendLane(map, channel, index, 0, std::move(notes), facts);
            } else {
                appendLane(map, channel, index, 0, std::move(mapped.notes()), mapped.facts());
            }
            first = false;
        }
    }
    // The song's tempo changes, from the part that carries them.
    for (const Channel& channel : arranger.channels) {
        for (const Part& part : channel.parts) {
            if (part.carriesTempo && map.tempos.empty()) map.tempos = static_cast<const MappedPart&>(*part.sink).tempos();
        }
    }
    return map;
}

}  // namespace mmlify
