#include "web/entry/SongFacts.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "smf/SMFIO.h"
#include "smf/TrackDecoder.h"

namespace mmlify {
namespace {

constexpr std::uint8_t kTrackName = 0x03;
constexpr std::uint8_t kTimeSignature = 0x58;
constexpr std::size_t kLongestName = 64;

// The facts of the tracks that `layout` names; nothing when `clean` asks that every track
// decode without a fault exactly to its span's end and one does not.
std::optional<SongFacts> factsOf(std::span<const std::uint8_t> image, const SongLayout& layout, bool clean) {
    SongFactsObserver observer;
    for (std::uint32_t index = 0; index < layout.tracks.size(); ++index) {
        const TrackSpan& span = layout.tracks[index];
        TrackDecoder decoder(image, span, layout.division, kResolution);
        MetaOfTrack meta(&observer, index);
        decoder.observeMeta(&meta);
        Event event;
        ReadError error;
        TrackDecoder::Step step;
        while ((step = decoder.next(event, error)) == TrackDecoder::Step::Event) observer.event(index, event);
        if (clean && (step == TrackDecoder::Step::Error || decoder.position() != span.end)) return std::nullopt;
    }
    return observer.facts();
}

}  // namespace

SongFacts songFacts(std::span<const std::uint8_t> image) {
    // Where every track decodes cleanly to the end its chunk header declares, the checking
    // walk would find these very tracks: most files are so, and are walked once, not twice.
    if (const std::optional<SongLayout> declared = SMFIO::declaredLayout(image)) {
        if (std::optional<SongFacts> facts = factsOf(image, *declared, true)) return std::move(*facts);
    }
    const auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    const SongLayout* layout = std::get_if<SongLayout>(&scanned);
    if (layout == nullptr) {
        SongFacts none;
        none.programs.fill(-1);
        return none;
    }
    return std::move(*factsOf(image, *layout, false));
}

void SongFactsObserver::begin() {
    tracks_.clear();
    programs_.fill(-1);
    programTracks_.fill(UINT32_MAX);
}

SongFactsObserver::Track& SongFactsObserver::track(std::uint32_t index) {
    if (index >= tracks_.size()) tracks_.resize(index + std::size_t{1});
    return tracks_[index];
}

void SongFactsObserver::event(std::uint32_t index, const Event& event) {
    if ((event.status & 0xF0) == Status::kSystem) return;
    const int channel = event.channel & 0x0F;
    Track& played = track(index);
    if (played.firstChannel < 0) played.firstChannel = channel;
    // A track's events come in its own order: the first of a track is kept, unless an earlier
    // track has one.
    if ((event.status & 0xF0) == Status::kProgramChange && index < programTracks_[channel]) {
        programs_[channel] = event.data1 & 0x7F;
        programTracks_[channel] = index;
    }
}

void SongFactsObserver::meta(std::uint32_t index, std::uint32_t time, std::uint8_t type,
                             std::span<const std::uint8_t> data) {
    Track& named = track(index);
    if (type == kTrackName && named.name.empty()) {
        for (const std::uint8_t byte : data.first(std::min(data.size(), kLongestName))) {
            // Names are mostly ASCII; anything else is shown as a space.
            named.name += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : ' ';
        }
        named.name.erase(named.name.find_last_not_of(' ') + 1);
        named.name.erase(0, named.name.find_first_not_of(' '));
    } else if (type == kTimeSignature && data.size() >= 2 && data[0] > 0 && data[1] <= 6) {
        named.meters.push_back({time, data[0], 1u << data[1]});
    }
}

SongFacts SongFactsObserver::facts() const {
    SongFacts facts;
    facts.programs = programs_;
    for (const Track& track : tracks_) {
        // A track's name names the channel it plays first, unless an earlier track did.
        if (track.firstChannel >= 0 && !track.name.empty() && facts.names[track.firstChannel].empty()) {
            facts.names[track.firstChannel] = track.name;
        }
        facts.meters.insert(facts.meters.end(), track.meters.begin(), track.meters.end());
    }
    std::stable_sort(facts.meters.begin(), facts.meters.end(),
                     [](const SongFacts::Meter& a, const SongFacts::Meter& b) { return a.time < b.time; });
    return facts;
}

}  // namespace mmlify
