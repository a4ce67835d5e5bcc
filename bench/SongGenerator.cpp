#include "bench/SongGenerator.h"

#include <algorithm>
#include <stdexcept>

namespace mmlify::bench {
namespace {

// A small fixed-seed generator, so that every run writes the same file.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t state_;
};

class TrackWriter {
public:
    // Writes a message with running status where the status repeats.
    void message(std::uint32_t delta, std::uint8_t status, std::uint8_t data1, int data2 = -1) {
        delta_(delta);
        if (status != running_) bytes.push_back(status);
        running_ = status;
        bytes.push_back(data1);
        if (data2 >= 0) bytes.push_back(static_cast<std::uint8_t>(data2));
    }
    void tempo(std::uint32_t delta, std::uint32_t microseconds) {
        delta_(delta);
        bytes.insert(bytes.end(), {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
                                   static_cast<std::uint8_t>(microseconds >> 8),
                                   static_cast<std::uint8_t>(microseconds)});
    }
    void end() {
        delta_(0);
        bytes.insert(bytes.end(), {0xFF, 0x2F, 0x00});
    }
    Bytes bytes;

private:
    void delta_(std::uint32_t value) {
        std::uint8_t groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1) bytes.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
        bytes.push_back(groups[0]);
    }
    std::uint8_t running_ = 0;
};

void appendBig(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes file(const std::vector<Bytes>& tracks, std::uint16_t division) {
    Bytes bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendBig(bytes, static_cast<std::uint32_t>(tracks.size()), 2);
    appendBig(bytes, division, 2);
    for (const Bytes& track : tracks) {
        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
        appendBig(bytes, static_cast<std::uint32_t>(track.size()), 4);
        bytes.insert(bytes.end(), track.begin(), track.end());
    }
    return bytes;
}

// A channel message at an absolute time.
struct Message {
    std::uint32_t time;
    std::uint8_t status, data1;
    int data2;  // -1 for messages of one data byte
};

// Records messages at absolute times, counting the bytes a track of them would take.
class Recorder {
public:
    void message(std::uint32_t delta, std::uint8_t status, std::uint8_t data1, int data2 = -1) {
        now_ += delta;
        messages.push_back({now_, status, data1, data2});
        for (std::uint32_t rest = delta >> 7; rest != 0; rest >>= 7) ++size_;
        size_ += 1 + (status != running_) + 1 + (data2 >= 0);
        running_ = status;
    }
    std::size_t size() const { return size_; }
    std::vector<Message> messages;

private:
    std::uint32_t now_ = 0;
    std::size_t size_ = 0;
    std::uint8_t running_ = 0;
};

// Messages in time order as a track's bytes, with running status, closed by end of track.
Bytes encode(const std::vector<Message>& messages) {
    TrackWriter track;
    std::uint32_t now = 0;
    for (const Message& message : messages) {
        track.message(message.time - now, message.status, message.data1, message.data2);
        now = message.time;
    }
    track.end();
    return track.bytes;
}

// One channel's messages: phrases of chords and overlapping melody notes, with controllers
// and bends between them, until a track of them holds about `budget` bytes.
std::vector<Message> channelMessages(int channel, std::size_t budget, Random& random) {
    Recorder track;
    const auto ch = static_cast<std::uint8_t>(channel);
    track.message(0, 0xB0 | ch, 55, 1 + random.below(4));
    track.message(0, 0xC0 | ch, static_cast<std::uint8_t>(random.below(128)));
    struct Pending {
        std::uint32_t at;
        std::uint8_t note;
    };
    std::vector<Pending> pending;  // note-offs still to write, by time
    std::uint32_t now = 0;
    auto advanceTo = [&](std::uint32_t time) {
        std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
        std::size_t done = 0;
        for (; done < pending.size() && pending[done].at <= time; ++done) {
            track.message(pending[done].at - now, 0x90 | ch, pending[done].note, 0);  // note-on, velocity 0
            now = pending[done].at;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
        const std::uint32_t delta = time - now;
        now = time;
        return delta;
    };
    while (track.size() < budget) {
        const int what = random.below(100);
        const std::uint32_t step = static_cast<std::uint32_t>(random.below(4) * 60);
        const std::uint32_t delta = advanceTo(now + step);
        if (what < 30) {  // a chord
            const int root = 36 + random.below(48);
            for (int i = 0; i < 3; ++i) {
                const auto note = static_cast<std::uint8_t>(root + 4 * i - (i == 2));
                track.message(i == 0 ? delta : 0, 0x90 | ch, note, 40 + random.below(87));
                pending.push_back({now + 120 + static_cast<std::uint32_t>(random.below(8) * 60), note});
            }
        } else if (what < 75) {  // a melody note that may overlap the next
            const auto note = static_cast<std::uint8_t>(48 + random.below(36));
            track.message(delta, 0x90 | ch, note, 40 + random.below(87));
            pending.push_back({now + 30 + static_cast<std::uint32_t>(random.below(16) * 30), note});
        } else if (what < 85) {
            const std::uint8_t controllers[] = {7, 10, 11, 64};
            const std::uint8_t controller = controllers[random.below(4)];
            const int value = controller == 64 ? (random.below(2) ? 127 : 0) : random.below(128);
            track.message(delta, 0xB0 | ch, controller, value);
        } else if (what < 98) {
            const int bend = random.below(16384);
            track.message(delta, 0xE0 | ch, static_cast<std::uint8_t>(bend & 0x7F), bend >> 7);
        } else {
            track.message(delta, 0xC0 | ch, static_cast<std::uint8_t>(random.below(128)));
        }
    }
    advanceTo(now + 100000);
    return track.messages;
}

Bytes channelTrack(int channel, std::size_t budget, Random& random) {
    return encode(channelMessages(channel, budget, random));
}

Bytes conductorTrack(std::size_t targetBytes, Random& random) {
    TrackWriter conductor;
    const std::size_t tempoChanges = targetBytes / 20000 + 1;
    for (std::size_t i = 0; i < tempoChanges; ++i) {
        conductor.tempo(i == 0 ? 0 : 1920 * 8, 400000 + static_cast<std::uint32_t>(random.below(300000)));
    }
    conductor.end();
    return conductor.bytes;
}

}  // namespace

Bytes realisticSong(std::size_t targetBytes) {
    Random random(0x6d6d6c696679);
    std::vector<Bytes> tracks{conductorTrack(targetBytes, random)};
    for (int channel = 0; channel < 15; ++channel) {
        tracks.push_back(channelTrack(channel == 9 ? 15 : channel, targetBytes / 15, random));
    }
    return file(tracks, 480);
}

Bytes singleTrackSong(std::size_t targetBytes) {
    Random random(0x6d6d6c696679);
    std::vector<Message> all;
    for (int channel = 0; channel < 16; ++channel) {
        const std::vector<Message> messages = channelMessages(channel, targetBytes / 16, random);
        all.insert(all.end(), messages.begin(), messages.end());
    }
    std::stable_sort(all.begin(), all.end(), [](const Message& a, const Message& b) { return a.time < b.time; });
    Bytes bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
    const Bytes track = encode(all);
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
    appendBig(bytes, static_cast<std::uint32_t>(track.size()), 4);
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

Bytes manyTracksSong(std::size_t targetBytes, std::size_t trackCount) {
    Random random(0x6d6d6c696679);
    std::vector<Bytes> tracks{conductorTrack(targetBytes, random)};
    const std::size_t pieces = (trackCount + 14) / 15;
    for (int channel = 0; channel < 15; ++channel) {
        // Each channel's phrases cut into consecutive pieces, one short track each.
        const std::vector<Message> messages = channelMessages(channel, targetBytes / 15, random);
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const std::size_t from = messages.size() * piece / pieces, to = messages.size() * (piece + 1) / pieces;
            tracks.push_back(encode(std::vector<Message>(messages.begin() + static_cast<std::ptrdiff_t>(from),
                                                         messages.begin() + static_cast<std::ptrdiff_t>(to))));
        }
    }
    return file(tracks, 480);
}

std::vector<std::string_view> hostileKinds() {
    return {"many-notes", "loop-markers", "tiny-events", "held-notes", "held-unsteered", "long-gaps", "idle-voices"};
}

Bytes hostileSong(std::string_view kind, std::size_t targetBytes) {
    TrackWriter track;
    if (kind == "many-notes") {
        // Two notes fill two voices, the count drops to one, then notes start and never end.
        track.message(0, 0xB0, 55, 2);
        track.message(0, 0x90, 60, 100);
        track.message(0, 0x90, 61, 100);
        track.message(0, 0xB0, 55, 1);
        for (std::uint8_t note = 0; track.bytes.size() < targetBytes; note = (note + 1) % 128) {
            track.message(1, 0x90, note, 100);
        }
    } else if (kind == "loop-markers") {
        // Every channel gets 127 voices; each marker then lands in all 2032 of them.
        for (std::uint8_t channel = 0; channel < 16; ++channel) track.message(0, 0xB0 | channel, 55, 127);
        while (track.bytes.size() < targetBytes) track.message(1, 0xB0, 56, 0);
    } else if (kind == "tiny-events") {
        // Program changes with running status: two bytes an event.
        track.message(0, 0xC0, 1);
        while (track.bytes.size() < targetBytes) track.message(0, 0xC0, 2);
    } else if (kind == "held-notes" || kind == "held-unsteered") {
        // Thousands of notes released under the pedal, the pedal pumped between them; without
        // controller 55 (unsteered) the channel's voices are the settings' to choose.
        if (kind == "held-notes") track.message(0, 0xB0, 55, 127);
        for (std::uint32_t i = 0; track.bytes.size() < targetBytes; ++i) {
            track.message(0, 0xB0, 64, 127);
            for (std::uint8_t note = 0; note < 100; ++note) track.message(0, 0x90, note, 100);
            for (std::uint8_t note = 0; note < 100; ++note) track.message(1, 0x90, note, 0);
            if (i % 4 == 3) track.message(1, 0xB0, 64, 0);
        }
    } else if (kind == "long-gaps") {
        // Notes hours apart: every gap is written out in whole notes.
        // Stops well before the times pass 32 bits at 480 ticks per quarter note.
        for (int i = 0; i < 400 && track.bytes.size() < targetBytes; ++i) {
            track.message(0x0FFFFFF, 0x90, 60, 100);
            track.message(0x0FFFFFF, 0x90, 60, 0);
        }
    } else if (kind == "idle-voices") {
        // Every channel gets 255 voices that never play, then long gaps on one of them: the
        // idle parts end hours later but are never written, so they must cost nothing.
        for (std::uint8_t channel = 0; channel < 16; ++channel) track.message(0, 0xB0 | channel, 55, 255);
        for (int i = 0; i < 400 && track.bytes.size() < targetBytes; ++i) {
            track.message(0x0FFFFFF, 0x90, 60, 100);
            track.message(0x0FFFFFF, 0x90, 60, 0);
        }
    } else {
        throw std::invalid_argument("unknown kind of hostile file");
    }
    track.end();
    return file({track.bytes}, kind == "long-gaps" || kind == "idle-voices" ? 1920 : 480);
}

}  // namespace mmlify::bench
