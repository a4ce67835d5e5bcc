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

// The meta events of one track that say something about the song.
struct TrackMeta : MetaObserver {
    void meta(std::uint32_t time, std::uint8_t type, std::span<const std::uint8_t> data) override {
        if (type == kTrackName && name.empty()) {
            for (const std::uint8_t byte : data.first(std::min(data.size(), kLongestName))) {
                // Names are mostly ASCII; anything else is shown as a space.
                name += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : ' ';
            }
            name.erase(name.find_last_not_of(' ') + 1);
            name.erase(0, name.find_first_not_of(' '));
        } else if (type == kTimeSignature && data.size() >= 2 && data[0] > 0 && data[1] <= 6) {
            meters->push_back({time, data[0], 1u << data[1]});
        }
    }
    std::string name;
    std::vector<SongFacts::Meter>* meters = nullptr;
};

// The facts of the tracks that `layout` names; nothing when `clean` asks that every track
// decode without a fault exactly to its span's end and one does not.
std::optional<SongFacts> factsOf(std::span<const std::uint8_t> image, const SongLayout& layout, bool clean) {
    SongFacts facts;
    facts.programs.fill(-1);
    for (const TrackSpan& span : layout.tracks) {
        TrackDecoder decoder(image, span, layout.division, kResolution);
        TrackMeta meta;
        meta.meters = &facts.meters;
        decoder.observeMeta(&meta);
        int firstChannel = -1;
        Event event;
        ReadError error;
        TrackDecoder::Step step;
        while ((step = decoder.next(event, error)) == TrackDecoder::Step::Event) {
            if ((event.status & 0xF0) == Status::kSystem) continue;
            const int channel = event.channel & 0x0F;
            if (firstChannel < 0) firstChannel = channel;
            if ((event.status & 0xF0) == Status::kProgramChange && facts.programs[channel] < 0) {
                facts.programs[channel] = event.data1 & 0x7F;
            }
        }
        if (clean && (step == TrackDecoder::Step::Error || decoder.position() != span.end)) return std::nullopt;
        // A track's name names the channel it plays first, unless an earlier track did.
        if (firstChannel >= 0 && !meta.name.empty() && facts.names[firstChannel].empty()) {
            facts.names[firstChannel] = meta.name;
        }
    }
    std::stable_sort(facts.meters.begin(), facts.meters.end(),
                     [](const SongFacts::Meter& a, const SongFacts::Meter& b) { return a.time < b.time; });
    return facts;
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

}  // namespace mmlify
