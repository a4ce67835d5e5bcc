#include "mml/PartWriter.h"

#include <array>
#include <string_view>

#include "mml/LengthTable.h"

namespace mmlify {
namespace {

constexpr std::array<std::string_view, 12> NoteNames = {"c",  "c+", "d",  "d+", "e",  "f",
                                                        "f+", "g",  "g+", "a",  "a+", "b"};

}  // namespace

PartWriter::PartWriter(TextBuffer& output, const Settings& settings)
    : output_(output),
      velocity_(settings.velocity),
      up_(settings.reverseOctave ? '<' : '>'),
      down_(settings.reverseOctave ? '>' : '<') {}

void PartWriter::write(const Event& event) {
    const std::uint8_t kind = event.status & 0xF0;
    const bool isNote = kind == Status::kNoteOn || kind == Status::kNoteOff;
    std::uint32_t gap = 0;
    if (event.time > prevTime_) {
        gap = event.time - prevTime_;
        stretch(gap);
    }
    if (noteSounding_ && nameWritten_ && !tieWritten_ && !isNote) {
        output_.append('&');
        tieWritten_ = true;
    }
    linePos_ += gap;
    if (linePos_ >= kWholeNote) {
        linePos_ %= kWholeNote;
        output_.append('\n');
    }
    command(event, kind);
    prevTime_ = event.time;
}

void PartWriter::stretch(std::uint32_t gap) {
    if (noteSounding_) {
        if (velocity_ && currentVelocity_ != writtenVelocity_) {
            output_.append('v');
            output_.appendUnsigned(static_cast<unsigned>(currentVelocity_ / 8));
            writtenVelocity_ = currentVelocity_;
        }
        const int octave = currentNote_ / 12;
        if (octave != currentOctave_) {
            if (octave == currentOctave_ + 1) {
                output_.append(up_);
            } else if (octave == currentOctave_ - 1) {
                output_.append(down_);
            } else {
                output_.append('o');
                output_.appendUnsigned(static_cast<unsigned>(octave));
            }
            currentOctave_ = octave;
        }
        output_.append(NoteNames[currentNote_ % 12]);
        nameWritten_ = true;
    } else {
        output_.append('r');
    }
    writeGapLength(output_, gap);
    tieWritten_ = false;
}

void PartWriter::command(const Event& event, std::uint8_t kind) {
    switch (kind) {
    case Status::kNoteOn:
        currentNote_ = event.data1;
        currentVelocity_ = event.data2;
        noteSounding_ = true;
        nameWritten_ = tieWritten_ = false;
        return;
    case Status::kNoteOff:
        currentNote_ = kNone;
        noteSounding_ = nameWritten_ = false;
        return;
    case Status::kControlChange:
        if (event.data1 == Controller::kLoopMarker) {
            output_.append(" $ ");
        } else if (event.data1 == Controller::kVolume) {
            output_.append("@v");
            output_.appendUnsigned(event.data2);
        } else if (event.data1 == Controller::kPan) {
            output_.append("@p");
            output_.appendSigned(event.data2 - 64);
        }
        return;
    case Status::kProgramChange:
        if (!programSeen_) {
            output_.append("q8%6");
            programSeen_ = true;
        }
        output_.append('@');
        output_.appendUnsigned(event.data1);
        currentOctave_ = kNone;  // the next note states its octave in full
        return;
    case Status::kPitchBend:
        output_.append('k');
        output_.appendSigned(static_cast<std::int16_t>(wordOf(event)));
        return;
    default: break;
    }
    if (event.status == Status::kPartTempo) {
        output_.append('t');
        output_.appendUnsigned(wordOf(event));
    } else if (event.status == Status::kPartEnd) {
        output_.append(";\n");
    }
}

void writePart(TextBuffer& output, const Part& part, const Settings& settings) {
    PartWriter writer(output, settings);
    part.events.forEachRun([&](const Event* events, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) writer.write(events[i]);
    });
}

}  // namespace mmlify
