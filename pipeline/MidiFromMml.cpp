#include "pipeline/MidiFromMml.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "arranger/Detune.h"
#include "settings/Contract.h"
#include "smf/Event.h"

namespace mmlify {
namespace {

constexpr std::int32_t kBendRange = 12;
constexpr std::int32_t kLowestBend = -8192;
constexpr std::int32_t kHighestBend = 8191;
constexpr std::uint8_t kDefaultVelocity = 100;
constexpr std::uint32_t kMicrosecondsPerMinute = 60000000;
constexpr std::uint32_t kLongestTempo = 0xFFFFFF;
constexpr std::uint8_t kHighestDataByte = 127;
// A delta time takes at most four bytes; a longer wait is cut by empty text events.
constexpr std::uint64_t kLongestDelta = 0x0FFFFFFF;
constexpr std::size_t kMostTracks = 0xFFFF;

constexpr std::uint8_t dataByte(std::int64_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, kHighestDataByte));
}

// The file as it is written: it grows in steps, larger than what is written so far, and
// takes its size at the end.
struct FileBytes {
    MidiBytes bytes;
    std::size_t size = 0;  // the bytes written
};

// One track's bytes as they are written, each event after its delta time.
class TrackWriter {
public:
    explicit TrackWriter(FileBytes& file) : file_(file.bytes), size_(file.size) {
        put({'M', 'T', 'r', 'k', 0, 0, 0, 0});
        start_ = size_;
    }
    TrackWriter(const TrackWriter&) = delete;
    TrackWriter& operator=(const TrackWriter&) = delete;

    void at(std::uint64_t time) {
        MMLIFY_EXPECT(time >= time_);
        std::uint64_t delta = time - time_;
        for (; delta > kLongestDelta; delta -= kLongestDelta) {
            variableLength(static_cast<std::uint32_t>(kLongestDelta));
            put({0xFF, 0x01, 0x00});
        }
        variableLength(static_cast<std::uint32_t>(delta));
        time_ = time;
    }
    void put(std::initializer_list<std::uint8_t> bytes) {
        room(bytes.size());
        for (const std::uint8_t byte : bytes) file_[size_++] = byte;
    }
    void put(std::string_view text) {
        room(text.size());
        for (const char byte : text) file_[size_++] = static_cast<std::uint8_t>(byte);
    }
    void channel(std::uint64_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        at(time);
        put({status, data1, data2});
    }
    void channel(std::uint64_t time, std::uint8_t status, std::uint8_t data1) {
        at(time);
        put({status, data1});
    }
    // The end of the track at `time` (or after its last event), and its length in its header.
    void end(std::uint64_t time) {
        at(std::max(time, time_));
        put({0xFF, 0x2F, 0x00});
        const std::size_t length = size_ - start_;
        for (int i = 0; i < 4; ++i) file_[start_ - 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }

private:
    void room(std::size_t bytes) {
        if (size_ + bytes > file_.size()) file_.resize(std::max(2 * file_.size(), size_ + bytes + 4096));
    }
    void variableLength(std::uint32_t value) {
        std::uint8_t bytes[4];
        int size = 0;
        do {
            bytes[size++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        room(4);
        while (size > 1) file_[size_++] = bytes[--size] | 0x80;
        file_[size_++] = bytes[0];
    }

    MidiBytes& file_;
    std::size_t& size_;
    std::size_t start_ = 0;
    std::uint64_t time_ = 0;
};

// Track 1: every tempo change and loop marker of every part, each once.
void writeConductor(FileBytes& file, const MmlDocument& document) {
    struct Mark {
        std::uint64_t time;
        std::int32_t tempo;  // 0 for a loop marker
    };
    std::vector<Mark> marks;
    for (const MmlPart& part : document.parts) {
        for (const MmlCommand& command : part.commands) {
            if (command.kind == MmlCommandKind::Tempo) marks.push_back({command.time, command.value});
            if (command.kind == MmlCommandKind::LoopMarker) marks.push_back({command.time, 0});
        }
    }
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.time < b.time; });
    TrackWriter track(file);
    for (std::size_t i = 0; i < marks.size();) {
        // All the marks of one tick: the last tempo, and one loop marker.
        std::size_t next = i;
        std::int32_t tempo = 0;
        bool loop = false;
        for (; next < marks.size() && marks[next].time == marks[i].time; ++next) {
            if (marks[next].tempo != 0) tempo = marks[next].tempo;
            loop = loop || marks[next].tempo == 0;
        }
        if (tempo != 0) {
            const std::uint32_t microseconds = std::min(kMicrosecondsPerMinute / static_cast<std::uint32_t>(tempo), kLongestTempo);
            track.at(marks[i].time);
            track.put({0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
                       static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds)});
        }
        if (loop) track.channel(marks[i].time, Status::kControlChange, Controller::kLoopMarker, 0);
        i = next;
    }
    track.end(0);
}

void writePart(FileBytes& file, const MmlPart& part) {
    TrackWriter track(file);
    const std::string name = "ch:" + std::to_string(part.channel) + " pt:" + std::to_string(part.part);
    track.at(0);
    track.put({0xFF, 0x03, static_cast<std::uint8_t>(name.size())});
    track.put(name);
    const auto channel = static_cast<std::uint8_t>((part.channel - 1) & 0x0F);
    const auto control = static_cast<std::uint8_t>(Status::kControlChange | channel);
    track.channel(0, control, Controller::kRegisteredParameterMsb, 0);
    track.channel(0, control, Controller::kRegisteredParameterLsb, 0);
    track.channel(0, control, Controller::kDataEntry, kBendRange);

    const auto command = [&](const MmlCommand& command) {
        switch (command.kind) {
        case MmlCommandKind::Level: track.channel(command.time, control, Controller::kVolume, dataByte(command.value)); break;
        case MmlCommandKind::Pan: track.channel(command.time, control, Controller::kPan, dataByte(command.value + 64)); break;
        case MmlCommandKind::Program:
            track.channel(command.time, static_cast<std::uint8_t>(Status::kProgramChange | channel), dataByte(command.value));
            break;
        case MmlCommandKind::Detune: {
            const auto bend = static_cast<std::uint32_t>(bendOfDetune(command.value) + 8192);
            track.channel(command.time, static_cast<std::uint8_t>(Status::kPitchBend | channel),
                          static_cast<std::uint8_t>(bend & 0x7F), static_cast<std::uint8_t>(bend >> 7));
            break;
        }
        default: break;  // tempo and loop markers are in track 1; the gate has no MIDI event
        }
    };
    // At one tick: the commands written while a note ending then still sounded, its note-off,
    // the other commands, then the next note: so the file, converted again, spells the same.
    const auto noteOn = static_cast<std::uint8_t>(Status::kNoteOn | channel);
    const auto noteOff = static_cast<std::uint8_t>(Status::kNoteOff | channel);
    const std::vector<MmlCommand>& commands = part.commands;
    std::size_t next = 0;
    bool sounding = false;
    std::uint64_t offTime = 0;
    std::uint8_t offPitch = 0;
    const auto commandsUpTo = [&](std::uint64_t time) {
        for (; next < commands.size() && commands[next].time <= time; ++next) {
            const MmlCommand& at = commands[next];
            if (sounding && (offTime < at.time || (offTime == at.time && !at.beforeNoteEnd))) {
                track.channel(offTime, noteOff, offPitch, 0);
                sounding = false;
            }
            command(at);
        }
        if (sounding && offTime <= time) {
            track.channel(offTime, noteOff, offPitch, 0);
            sounding = false;
        }
    };
    for (const MmlNote& note : part.notes) {
        commandsUpTo(note.start);
        const std::uint8_t velocity =
            note.velocity < 0 ? kDefaultVelocity : std::max<std::uint8_t>(1, dataByte(note.velocity * 8));
        track.channel(note.start, noteOn, note.pitch, velocity);
        sounding = true;
        offTime = note.end();
        offPitch = note.pitch;
    }
    commandsUpTo(UINT64_MAX);
    track.end(part.end);
}

}  // namespace

namespace {

// The detune values that bends give at a range of 12 semitones: -772 to 772.
constexpr std::int32_t kLargestDetune = 772;

// The bend nearest detune x 10.6 among those whose detune value is `detune`: truncation
// leaves one within two bends of the nearest.
std::int32_t searchBend(std::int32_t detune) {
    const std::int64_t target = std::int64_t{53} * detune;  // five times the bend aimed at
    const auto distance = [&](std::int64_t bend) { return std::llabs(5 * bend - target); };
    const std::int64_t nearest = std::clamp<std::int64_t>((target + (target >= 0 ? 2 : -2)) / 5, kLowestBend, kHighestBend);
    std::int64_t best = nearest;
    bool found = false;
    for (std::int64_t bend = std::max<std::int64_t>(nearest - 24, kLowestBend);
         bend <= std::min<std::int64_t>(nearest + 24, kHighestBend); ++bend) {
        if (detuneValue(kBendRange, static_cast<std::int32_t>(bend)) != detune) continue;
        if (!found || distance(bend) < distance(best)) best = bend;
        found = true;
    }
    return static_cast<std::int32_t>(best);
}

}  // namespace

std::int32_t bendOfDetune(std::int32_t detune) {
    // Searched once for every value a bend gives, since a song may hold millions of them.
    static const std::array<std::int16_t, 2 * kLargestDetune + 1> kBends = [] {
        std::array<std::int16_t, 2 * kLargestDetune + 1> bends{};
        for (std::int32_t value = -kLargestDetune; value <= kLargestDetune; ++value) {
            bends[value + kLargestDetune] = static_cast<std::int16_t>(searchBend(value));
        }
        return bends;
    }();
    if (detune >= -kLargestDetune && detune <= kLargestDetune) return kBends[detune + kLargestDetune];
    return detune < 0 ? kLowestBend : kHighestBend;
}

std::variant<MidiBytes, MmlError> midiFromMml(const MmlDocument& document) {
    for (const MmlPart& part : document.parts) {
        for (const MmlNote& note : part.notes) {
            if (note.pitch > kHighestDataByte) {
                return MmlError{{part.headingLine, 1}, MmlProblem::PitchOutOfRange,
                                "the part ch:" + std::to_string(part.channel) + " pt:" + std::to_string(part.part) +
                                    " holds a note above g10 (127), the highest a MIDI file holds, at tick " +
                                    std::to_string(note.start)};
            }
        }
    }
    if (document.parts.size() + 1 > kMostTracks) {
        return MmlError{{document.parts[kMostTracks - 1].headingLine, 1}, MmlProblem::PartNumberOutOfRange,
                        "a MIDI file holds at most 65534 parts, and this part is one more"};
    }
    std::size_t events = 0;
    for (const MmlPart& part : document.parts) events += 2 * part.notes.size() + part.commands.size();
    FileBytes file;
    // Most events take five bytes or fewer (a delta time below 16,384 ticks).
    file.bytes.resize(5 * events + 64 * (document.parts.size() + 1) + 14);
    const std::size_t tracks = document.parts.size() + 1;
    const std::uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6,  // the chunk and its length
                                   0, 1,                            // format 1
                                   static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                                   static_cast<std::uint8_t>(kResolution >> 8), static_cast<std::uint8_t>(kResolution)};
    for (const std::uint8_t byte : header) file.bytes[file.size++] = byte;
    writeConductor(file, document);
    for (const MmlPart& part : document.parts) writePart(file, part);
    file.bytes.resize(file.size);
    return std::move(file.bytes);
}

std::variant<MidiBytes, MmlError> midiFromMml(std::string_view text) {
    const MmlReading reading = readMml(text);
    if (const MmlError* error = std::get_if<MmlError>(&reading)) return *error;
    return midiFromMml(std::get<MmlDocument>(reading));
}

}  // namespace mmlify
