// Spells one part, a monophonic voice, as a block of MML.
#pragma once

#include <cstdint>

#include "arranger/Channel.h"
#include "driver/Settings.h"
#include "mml/TextBuffer.h"

namespace mmlify {

// Notes and rests with their lengths, the commands of the part's events, "&" where a
// command interrupts a written note, and a line end after every whole note of time. It
// takes the part's events one at a time, in order, as they come.
class PartWriter {
public:
    PartWriter(TextBuffer& output, const Settings& settings);
    void write(const Event& event);

private:
    // Time passes: the sounding note, or a rest, for the length of the gap. Writes at
    // `out`, in room the buffer has given, and returns where the text ends.
    char* stretch(char* out, std::uint32_t gap);
    char* command(char* out, const Event& event, std::uint8_t kind);

    static constexpr int kNone = 255;

    TextBuffer& output_;
    const bool velocity_;
    const char up_, down_;
    std::uint32_t prevTime_ = 0;
    int currentNote_ = kNone;
    int currentVelocity_ = kNone;
    int writtenVelocity_ = kNone;
    std::uint64_t linePos_ = 0;  // wide, so that no gap makes it wrap
    int currentOctave_ = kNone;
    bool noteSounding_ = false;
    bool programSeen_ = false;
};

// The whole part at once.
void writePart(TextBuffer& output, const Part& part, const Settings& settings);

}  // namespace mmlify
