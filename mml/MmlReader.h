// Reads an MML document of the dialect the part writer writes back into what it says:
// each part's notes and commands at their times, or where and why the text is not MML.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "mml/MmlDocument.h"
#include "mml/TextCursor.h"

namespace mmlify {

// What can be wrong with a text; each has one message (see MmlReader.cpp).
enum class MmlProblem {
    UnknownCommand,
    OutsidePart,
    NoteBeforeOctave,
    OctaveNotSet,
    OctaveOutOfRange,
    PitchOutOfRange,
    LengthMissing,
    LengthNotDividingWholeNote,
    DotSplitsTick,
    TooManyDots,
    NumberMissing,
    ValueOutOfRange,
    TimeTooLate,
    PartWithoutEnd,
    ChannelOutOfRange,
    PartNumberOutOfRange,
    SecondHeading,
};

struct MmlError {
    TextPosition position;
    MmlProblem problem = MmlProblem::UnknownCommand;
    std::string message;  // in a musician's words, without the place

    // "line 12, column 31: a length is missing after `^`"
    std::string text() const;
};

using MmlReading = std::variant<MmlDocument, MmlError>;

// Reads a whole document, in time linear in its size, whatever bytes it is given. Lenient
// where a hand edit is clearly meant: blanks, tabs, empty lines and CR LF anywhere, a UTF-8
// byte order mark, upper case, `l` for the length of a
// note written without one (4 at a part's start). A line starting with "#" other than the
// header "#REV;" is skipped with a warning; "//" starts a comment to the line's end.
MmlReading readMml(std::string_view text);

}  // namespace mmlify
