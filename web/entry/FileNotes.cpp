#include "web/entry/FileNotes.h"

#include <array>
#include <variant>
#include <vector>

#include "pipeline/EventStream.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr int kChannels = 16;
constexpr int kKeys = 256;  // note numbers are data bytes: a damaged file may set bit 7

// One channel's keys and voices as the events go by.
struct ChannelNotes {
    std::array<std::uint32_t, kKeys> voiceOfKey;  // the voice sounding each key, or kNone
    std::array<bool, kKeys> down{};               // the keys held down
    std::vector<int> released;                    // keys let go while the pedal is down
    std::vector<std::vector<VoiceMap::Note>> voices;
    std::vector<bool> busy;
    bool pedal = false;

    ChannelNotes() { voiceOfKey.fill(kNone); }

    void end(int key, std::uint32_t time) {
        const std::uint32_t voice = voiceOfKey[key];
        if (voice == kNone) return;
        voices[voice].back().end = time;
        busy[voice] = false;
        voiceOfKey[key] = kNone;
    }

    void start(const Event& event) {
        const int key = event.data1;
        end(key, event.time);  // the same key struck again ends its sound
        down[key] = true;
        std::uint32_t voice = 0;
        while (voice < busy.size() && busy[voice]) ++voice;
        if (voice == busy.size()) {
            busy.push_back(false);
            voices.emplace_back();
        }
        busy[voice] = true;
        voiceOfKey[key] = voice;
        voices[voice].push_back(VoiceMap::Note::of(event.time, event.time, event.data1, event.data2));
    }

    void stop(const Event& event) {
        const int key = event.data1;
        down[key] = false;
        if (voiceOfKey[key] == kNone) return;
        if (pedal) released.push_back(key);
        else end(key, event.time);
    }

    void hold(bool isDown, std::uint32_t time) {
        pedal = isDown;
        if (isDown) return;
        // A key struck again since it was let go sounds on until its own key comes up.
        for (const int key : released) {
            if (!down[key]) end(key, time);
        }
        released.clear();
    }
};

}  // namespace

VoiceMap fileNotes(std::span<const std::uint8_t> image, const Settings& settings) {
    VoiceMap map;
    const auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    const SongLayout* layout = std::get_if<SongLayout>(&scanned);
    if (layout == nullptr) return map;
    std::vector<ChannelNotes> channels(kChannels);
    EventStream events(image, *layout, settings, false);
    Event event;
    std::uint32_t last = 0;
    while (events.next(event)) {
        last = event.time;
        ChannelNotes& channel = channels[event.channel & 0x0F];
        switch (event.status & 0xF0) {
        case Status::kNoteOn:
            if (event.data2 != 0) channel.start(event);
            break;
        case Status::kNoteOff: channel.stop(event); break;
        case Status::kControlChange:
            if (event.data1 == Controller::kHoldPedal && settings.hold) channel.hold(event.data2 != 0, event.time);
            break;
        case Status::kSystem:
            if ((event.channel & 0x0F) == SystemKind::kTempo) map.tempos.push_back({event.time, wordOf(event)});
            break;
        default: break;
        }
    }
    for (std::uint32_t number = 0; number < kChannels; ++number) {
        ChannelNotes& channel = channels[number];
        for (int key = 0; key < kKeys; ++key) channel.end(key, last);
        for (std::uint32_t voice = 0; voice < channel.voices.size(); ++voice) {
            appendLane(map, number, voice, 0, std::move(channel.voices[voice]));
        }
        std::vector<std::vector<VoiceMap::Note>>().swap(channel.voices);
    }
    return map;
}

}  // namespace mmlify
