// How a channel that keeps its highest or lowest held pitches routes its notes.
#include <algorithm>

#include "arranger/Arranger.h"
#include "arranger/HeldBackSink.h"

namespace mmlify {

Event Arranger::rankedEvent(int channel, std::uint8_t status, int pitch, std::uint8_t velocity,
                            std::uint32_t time) const {
    return {time, static_cast<std::uint8_t>(channel), status, static_cast<std::uint8_t>(pitch), velocity};
}

void Arranger::rankedNoteOn(const Event& event) {
    const int channel = event.channel & 0x0F;
    RankedVoices& voices = *ranked_[channel];
    const int pitch = event.data1;
    ++use[channel].notes;
    // A pitch counts once: struck again while held, it is a new note of the file in its place.
    const bool key = voices.keys.has(pitch), pedal = voices.pedal.has(pitch);
    // (A placed pitch is held.)
    voices.restruck.addIf(pitch, voices.placed.has(pitch));
    // Most notes of a full channel rank below those that sound, and change nothing.
    voices.reranked |= key | pedal | (voices.rankOf(pitch) >= voices.floor);
    voices.keys.add(pitch);
    voices.keyCount += key ? 0 : 1;
    voices.pedal.remove(pitch);
    voices.pedalCount -= pedal ? 1 : 0;
    voices.struck.add(pitch);
    voices.counted.remove(pitch);
    voices.notes[pitch].velocity = event.data2;
    unsettled_ |= static_cast<std::uint16_t>(1u << channel);
}

void Arranger::rankedNoteOff(const Event& event) {
    const int channel = event.channel & 0x0F;
    RankedVoices& voices = *ranked_[channel];
    const int pitch = event.data1;
    if (!voices.keys.has(pitch)) return;
    voices.keys.remove(pitch);
    --voices.keyCount;
    // Held by the pedal now, it ranks below every key: only a pitch that sounds can give its
    // voice away. One without a voice changes nothing the tick's end would see: the channel
    // holds as many pitches, and fewer keys. Without the pedal, one struck and released
    // within the tick never sounds, and nothing is lost. (Either way without a branch: the
    // pedal is up or down as the song goes.)
    const bool held = state[channel].hold != 0;
    voices.pedal.addIf(pitch, held);
    voices.pedalCount += held ? 1 : 0;
    voices.struck.removeIf(pitch, !held);
    voices.restruck.removeIf(pitch, !held);
    // A pitch without a voice leaves the others as they are.
    const bool placed = voices.placed.has(pitch);
    voices.reranked |= placed;
    unsettled_ |= static_cast<std::uint16_t>(static_cast<unsigned>(placed) << channel);
    if (placed && !held) unplace(channel, pitch, event);
}

void Arranger::rankedPedalUp(const Event& event) {
    const int channel = event.channel & 0x0F;
    RankedVoices& voices = *ranked_[channel];
    if (voices.pedalCount == 0) return;
    const Pitches released = voices.pedal;
    voices.pedal.clear();
    voices.pedalCount = 0;
    voices.reranked |= !(released & voices.placed).empty();
    unsettled_ |= static_cast<std::uint16_t>(1u << channel);
    // Every note released under the pedal ends now, each in its own part.
    (released & voices.placed).upwards([&](int pitch) {
        voices.restruck.remove(pitch);
        unplace(channel, pitch, rankedEvent(channel, Status::kNoteOff, pitch, 0, event.time));
        return true;
    });
    (released & voices.struck).upwards([&](int pitch) {
        voices.struck.remove(pitch);
        return true;
    });
}

void Arranger::unplace(int channel, int pitch, const Event& noteOff) {
    RankedVoices& voices = *ranked_[channel];
    if (voices.waiting.has(pitch)) {
        stopWaiting(channel, pitch, false);
    } else {
        // Every placed pitch's part exists: it was placed below the voice count.
        channels[channel].parts[voices.notes[pitch].part].append(noteOff);
    }
    voices.placed.remove(pitch);
    --voices.placedCount;
    voices.taken.remove(voices.notes[pitch].part);
}

void Arranger::stopWaiting(int channel, int pitch, bool sounds) {
    RankedVoices& voices = *ranked_[channel];
    Part& part = channels[channel].parts[voices.notes[pitch].part];
    const Event noteOn =
        rankedEvent(channel, Status::kNoteOn, pitch, voices.notes[pitch].velocity, voices.notes[pitch].waitingSince);
    voices.waiting.remove(pitch);
    if (!voices.heldBack.has(pitch)) {
        // The part received nothing while its note waited.
        if (sounds) part.append(noteOn);
        return;
    }
    voices.heldBack.remove(pitch);
    auto& heldBack = static_cast<HeldBackSink&>(*part.sink);
    if (sounds) ++part.size;
    std::unique_ptr<PartSink> own = heldBack.release(sounds ? &noteOn : nullptr);
    // The stand-in is kept for the next part that waits.
    spareSinks_.emplace_back(static_cast<HeldBackSink*>(part.sink.release()));
    part.sink = std::move(own);
}

void Arranger::giveStandIns(int channel) {
    unguarded_ &= static_cast<std::uint16_t>(~(1u << channel));
    RankedVoices& voices = *ranked_[channel];
    (voices.waiting & ~voices.heldBack).upwards([&](int pitch) {
        Part& part = channels[channel].parts[voices.notes[pitch].part];
        part.sink = heldBackSink(std::move(part.sink));
        voices.heldBack.add(pitch);
        return true;
    });
}

std::unique_ptr<PartSink> Arranger::heldBackSink(std::unique_ptr<PartSink> sink) {
    if (spareSinks_.empty()) return std::make_unique<HeldBackSink>(std::move(sink));
    std::unique_ptr<HeldBackSink> spare = std::move(spareSinks_.back());
    spareSinks_.pop_back();
    spare->holdBack(std::move(sink));
    return spare;
}

void Arranger::settleBefore(std::uint32_t time) {
    for (std::uint16_t channels = unsettled_; channels != 0; channels &= channels - 1) {
        settle(std::countr_zero(channels));
    }
    // A note that kept the voice it got back for a 32nd note sounds from when it got it.
    if (time >= nextReturn_) {
        while (!returns_.empty()) {
            const Return next = returns_.front();
            const std::uint64_t due = std::uint64_t{next.since} + RankedVoices::kShortestReturn;
            if (due > time) {
                nextReturn_ = due;
                break;
            }
            returns_.pop_front();
            // A note that stopped waiting meanwhile, and perhaps waits again since, is passed by.
            const RankedVoices& voices = *ranked_[next.channel];
            if (voices.waiting.has(next.pitch) && voices.notes[next.pitch].waitingSince == next.since) {
                stopWaiting(next.channel, next.pitch, true);
            }
        }
        if (returns_.empty()) nextReturn_ = UINT64_MAX;
    }
    now_ = time;
}

void Arranger::settle(int channel) {
    unsettled_ &= static_cast<std::uint16_t>(~(1u << channel));
    RankedVoices& voices = *ranked_[channel];
    VoiceUse& fared = use[channel];
    const int count = state[channel].voices;
    const int heldCount = voices.keyCount + voices.pedalCount;
    fared.needs = std::max<std::uint64_t>(fared.needs, static_cast<std::uint64_t>(heldCount));
    fared.needsWithoutPedal = std::max<std::uint64_t>(fared.needsWithoutPedal, static_cast<std::uint64_t>(voices.keyCount));
    // Each note of the file that loses its voice, or never gets one, is counted once. Those
    // lost here were struck without a voice.
    const auto lose = [&](const Pitches& lost) {
        const Pitches uncounted = lost & ~voices.counted;
        voices.counted = voices.counted | uncounted;
        const auto unvoiced = static_cast<std::uint64_t>(uncounted.count());
        fared.cut += unvoiced;
        fared.unvoiced += unvoiced;
        if (cutsReported_) uncounted.upwards([&](int pitch) {
            unvoiced_[channel].push_back({now_, static_cast<std::uint8_t>(pitch), voices.notes[pitch].velocity});
            return true;
        });
    };
    if (!voices.reranked) {
        // The pitches that sound stay; those struck now are lost from their start.
        lose(voices.struck & ~voices.placed);
        voices.struck.clear();
        return;
    }
    voices.reranked = false;
    // The keys first, then what the pedal holds, `count` of them in all: every held pitch when
    // the channel holds no more.
    Pitches chosen;
    // The chosen pitches without a part, in the order of the rule: a placed pitch that is
    // chosen keeps its part.
    std::array<std::uint8_t, Pitches::kSize> fresh;
    int chosenCount = 0, freshCount = 0;
    // Once settled, the rank of the last pitch chosen when every voice goes to a key.
    int floor = -1;
    {
        int last = 0;
        const auto take = [&](int pitch) {
            fresh[static_cast<std::size_t>(freshCount)] = static_cast<std::uint8_t>(pitch);
            freshCount += voices.placed.has(pitch) ? 0 : 1;
            chosen.add(pitch);
            last = pitch;
        };
        chosenCount = std::min(count, voices.keyCount);
        voices.walkFirst(voices.keys, chosenCount, take);
        if (chosenCount == count) {
            floor = voices.rankOf(last);
        } else {
            const int fromPedal = std::min(count - chosenCount, voices.pedalCount);
            voices.walkFirst(voices.pedal, fromPedal, take);
            chosenCount += fromPedal;
        }
    }

    // Placed pitches the rule no longer chooses lose their voices: there are some when fewer
    // of the chosen are placed than there are placed pitches (all are chosen when the channel
    // holds no more than its voices: a placed pitch is held).
    if (chosenCount - freshCount < voices.placedCount) {
        Pitches dropped = voices.placed & ~chosen;
        for (int left = voices.placedCount - (chosenCount - freshCount); left > 0; --left) {
            const int pitch = dropped.lowest();
            dropped.remove(pitch);
            if (!voices.waiting.has(pitch) && cutsReported_) channels[channel].parts[voices.notes[pitch].part].sink->noteCut();
            unplace(channel, pitch, rankedEvent(channel, Status::kNoteOff, pitch, 0, now_));
            // Struck again now, it is a new note that gets no voice (a struck pitch is uncounted).
            fared.cut += voices.counted.has(pitch) ? 0 : 1;
            if (voices.struck.has(pitch)) {
                ++fared.unvoiced;
                if (cutsReported_) unvoiced_[channel].push_back({now_, static_cast<std::uint8_t>(pitch), voices.notes[pitch].velocity});
            }
            voices.counted.add(pitch);
        }
    }
    // Those struck again while keeping their voices start again in their parts.
    if (!voices.restruck.empty()) (voices.restruck & voices.placed).upwards([&](int pitch) {
        Part& part = channels[channel].parts[voices.notes[pitch].part];
        if (voices.waiting.has(pitch)) {
            stopWaiting(channel, pitch, false);
        } else {
            part.append(rankedEvent(channel, Status::kNoteOff, pitch, 0, now_));
        }
        part.append(rankedEvent(channel, Status::kNoteOn, pitch, voices.notes[pitch].velocity, now_));
        return true;
    });
    // Chosen pitches without a voice take the lowest free parts, in the order of the rule: a
    // note struck now sounds at once, one that comes back must keep its voice a while first.
    for (int i = 0; i < freshCount; ++i) place(channel, fresh[static_cast<std::size_t>(i)]);
    // A note struck now that gets no voice is lost from its start (a struck pitch is held:
    // let go with the pedal up, it is struck no more).
    lose(voices.struck & ~chosen);
    voices.struck.clear();
    voices.restruck.clear();
    // The chosen pitches are those placed now.
    voices.floor = floor;
}

void Arranger::place(int channel, int pitch) {
    RankedVoices& voices = *ranked_[channel];
    const int index = voices.taken.lowestAbsent();
    MMLIFY_EXPECT(index < state[channel].voices);
    voices.placed.add(pitch);
    ++voices.placedCount;
    voices.taken.add(index);
    voices.notes[pitch].part = static_cast<std::uint8_t>(index);
    Part& part = channels[channel].parts[index];
    if (voices.struck.has(pitch)) {
        part.append(rankedEvent(channel, Status::kNoteOn, pitch, voices.notes[pitch].velocity, now_));
    } else {
        voices.waiting.add(pitch);
        voices.notes[pitch].waitingSince = now_;
        if (returns_.empty()) nextReturn_ = std::uint64_t{now_} + RankedVoices::kShortestReturn;
        returns_.emplace_back(now_, channel, pitch);
        unguarded_ |= static_cast<std::uint16_t>(1u << channel);
    }
}

}  // namespace mmlify
