// Spreads a song's events over the parts of the 32-entry channel table: notes by the
// voice-allocation rule, commands to each voice, the end to every part.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "arranger/Channel.h"
#include "arranger/ChannelState.h"
#include "arranger/CutNote.h"
#include "arranger/VoiceUse.h"
#include "driver/Settings.h"
#include "smf/Song.h"

namespace mmlify {

class Arranger {
    // Declared before the channels, whose parts keep their events in its blocks.
    EventPool pool_;

public:
    static constexpr int kChannelCount = 32;
    // Channels that channel messages, the loop marker and the end marker can reach.
    static constexpr int kMidiChannels = 16;

    // Channels that the settings start with a voice count of their own begin as if a
    // controller 55 stood before every event of the song. Parts keep their events, or hand
    // them to sinks from `sinks` when it is given.
    explicit Arranger(const Settings& settings, PartSinkFactory sinks = {});

    // Binds the song whose events `route` will receive; the arranger does not own it.
    void attach(Song& attached) { song = &attached; }
    // Every note cut short from now on is appended to `cuts` (for the page's voice map).
    void logCuts(std::vector<CutNote>* cuts) { cuts_ = cuts; }

    // Places one event of the song, or copies of it, into the parts; events come in time order.
    void route(const Event& event);
    // Keeps the controller state and appends what a control change contributes.
    void controlChange(const Event& event);

    std::vector<Channel> channels;
    Song* song = nullptr;
    std::array<ChannelState, kChannelCount> state;
    // How each MIDI channel's notes fared, for the report.
    std::array<VoiceUse, kMidiChannels> use;

private:
    void noteOn(const Event& event);
    void noteOff(const Event& event);
    // The rarer kinds stay out of line, so that routing a note costs no more than its own work.
    [[gnu::noinline]] void pitchBend(const Event& event);
    [[gnu::noinline]] void systemEvent(const Event& event);
    void endMarker(const Event& event);
    void setVoices(int channel, int voices);
    void appendLevel(const Event& event);
    void releaseHeldNotes(const Event& event);
    // Appends a copy of `event` to parts 0 to voices - 1 of the channel.
    void appendToEachVoice(int channel, const Event& event);
    // Makes sure the channel has a part `index`, which the allocation may name.
    Part& part(int channel, int index);
    void addPart(int channel);

    const Settings settings_;  // a copy: the switches never change during a run
    PartSinkFactory sinks_;
    std::vector<CutNote>* cuts_ = nullptr;
};

}  // namespace mmlify
