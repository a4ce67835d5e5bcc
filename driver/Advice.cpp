/*
 * Builds the plain-word sentences that a run keeps in Said::advice beside the exact message.
 * tell() prints them after the exact lines, and only when standard error is a terminal. The
 * functions share no state and return text without a line end, which tell() adds. The wording is
 * fixed around the names and numbers passed in, but notOpened also looks at the disk and rejected
 * chooses by the reader's error.
 */
#include "driver/Advice.h"

#include <filesystem>
#include <system_error>

namespace mmlify::advice {
namespace {

// The error_code overload returns false instead of throwing, so a path that can't be examined
// counts as absent. The bytes go through u8string because Windows would read a path built from
// plain char in the local code page.
bool exists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(std::u8string(
                                       reinterpret_cast<const char8_t*>(name.data()), name.size())),
                                   error);
}

}  // namespace

std::string notOpened(const std::string& input) {
    if (!exists(input)) return input + " does not exist: check its name and folder.";
    return input + " can't be opened: check that you may read it.";
}

// On POSIX a folder opens without error and fails only when it is read, so it ends up here and not
// in notOpened.
std::string notRead(const std::string& input) {
    return input + " can't be read: it may be a folder, or the disk failed while reading it.";
}

// Each case returns, so the line after the switch serves a value with no case of its own, which
// would otherwise run off the end of the function.
std::string rejected(ReadError error, const std::string& input) {
    switch (error) {
    case ReadError::HeaderIllegal:
        return input + " is not a Standard MIDI File: it does not start with MThd. Save or export the song as a "
                       "MIDI file (.mid) and convert that.";
    case ReadError::HeaderLengthIllegal:
        return input + " is not a Standard MIDI File that mmlify reads: its header is not 6 bytes long, or the "
                       "file ends inside it.";
    case ReadError::DivisionIllegal:
        return input + " gives 0 ticks a quarter note, so its times mean nothing: export it again from your "
                       "sequencer.";
    case ReadError::TrackIllegal:
        return input + " is damaged: where a track should begin there is no MTrk. Export it again, or convert a "
                       "copy that is whole.";
    case ReadError::TrackTruncated:
        return input + " is damaged or cut short: a track ends in the middle of an event. Export it again, or "
                       "download it again.";
    case ReadError::RunningStatusIllegal:
        return input + " is damaged: a track has data where an event should begin. Export it again from your "
                       "sequencer.";
    // 2^32 ticks / 480 is about 8.9 million quarter notes, nearly 52 days of music at 120 a
    // minute.
    case ReadError::TrackTooLong:
        return input + " runs longer than mmlify can count (2^32 ticks at 480 a quarter note): its times are "
                       "probably damaged.";
    }
    return input + " can't be read as a Standard MIDI File.";
}

std::string sameFile(const std::string& output) {
    return "Writing the MML to " + output + " would overwrite the song itself: give another name, such as "
                                            "song.mml.";
}

std::string outputNotOpened(const std::string& output) {
    return output + " can't be written: check that its folder exists and that you may write there.";
}

std::string writeFailed(const std::string& output) {
    return "The MML was not written whole to " + output + ": the disk may be full.";
}

// An empty name means that no one file can be blamed: run() passes it from its outermost handler,
// while convertEach names the input.
std::string outOfMemory(const std::string& input) {
    return (input.empty() ? std::string("The song") : input) +
           " needs more memory than this machine gives mmlify: close other programs, or convert the song in "
           "smaller pieces.";
}

// With fit 4 and fewest 9 it says that the song still writes 9 parts, more than the 4 given, and
// asks for --fit 9 or more.
std::string fitTooSmall(int fit, std::uint64_t fewest) {
    return "With one voice a channel the song still writes " + std::to_string(fewest) + " parts, more than the " +
           std::to_string(fit) + " you gave: give --fit " + std::to_string(fewest) +
           " or more, or leave channels out.";
}

std::string badQuantize() {
    return "-q takes a note value from 1 to 192: -q 16 moves every event to the nearest sixteenth note.";
}

std::string badVoices() {
    return "--voices takes channel=voices pairs, channels 1 to 16 and 0 to 255 voices: --voices 1=3,10=2.";
}

std::string badFit() { return "--fit takes the number of parts your sound chip plays, from 1 to 255: --fit 8."; }

std::string badTempo() {
    return "--tempo first puts the tempo changes in the first part written; it takes no other value.";
}

std::string badOmit() { return "--omit takes the channels to leave out, 1 to 16 with commas between: --omit 10,12."; }

std::string badKeep() {
    return "--keep takes newest, top or bottom, for every channel or by channel: --keep top, or --keep 1=top,2=bottom.";
}

std::string badGrid() {
    return "--grid takes a note value from 1 to 192: --grid 16 moves every note to the nearest sixteenth.";
}

// "Above" holds because tell() writes the exact message, with the error's own text, before this
// sentence.
std::string notMml(const std::string& input) {
    return input + " is not MML that mmlify reads: mend the text at the line and column above, or convert the MIDI "
                   "file again.";
}

std::string writtenAlready(const std::string& earlier) {
    return "Two songs have the same name: convert this one into another folder than " + earlier + ".";
}

std::string outdirStandardInput() { return "Name the files to convert with --outdir; - reads standard input."; }

}  // namespace mmlify::advice
