/*
 * Builds the texts that tell a user how to call the program, and returns them as strings without
 * printing them. The long help starts with the short usage text, so the one-letter options are
 * worded in one place and a change there shows in both. Nothing here parses or checks an option:
 * the ranges and defaults named are plain text, to be kept in step with the code that applies
 * them.
 */
#include "driver/Usage.h"

namespace mmlify {

std::string usageText(const char* program) {
    std::string text = "usage: ";
    text += program;
    // The compiler joins these adjacent literals into one, so each line needs its own \n, and the
    // space at the start keeps the program's name apart from "[option]".
    text +=
        " [option] input.mid [output.mml]\n"
        "\n"
        "-v   : enable velocity\n"
        "-e   : enable expression\n"
        "-l   : enable level change\n"
        "-b   : enable pitch bend\n"
        "-p   : enable panpot\n"
        "-o   : reverse octave shift\n"
        "-h   : disable hold\n"
        "-q n : enable quantize (n requires mml length 1 ~ 192)\n";
    return text;
}

std::string helpText(const char* program) {
    // The std::string on the left makes + a concatenation. The usage text already ends its last
    // line, so the lone \n that follows leaves a blank line between the two lists. Continuation
    // lines are indented by 12 spaces, the width of "--report  : ", to stay under the
    // descriptions.
    return usageText(program) +
           "\n"
           "--voices CH=N[,CH=N...] : start channel CH (1 ~ 16) with N voices (0 ~ 255)\n"
           "--report  : after converting, print each channel's parts, notes, notes cut short\n"
           "            and the voices that would cut none to standard error (nohold: the\n"
           "            voices that would cut none with the hold pedal ignored, where it differs)\n"
           "            and the grid that suits the song: grid: --grid N moved:M largest:L\n"
           "            lost:X short:S (notes moved, the largest move in ticks, notes lost,\n"
           "            length values shorter than a 32nd left), or grid: none\n"
           "--omit CH[,CH...] : leave channels CH (1 ~ 16) out: their parts are not written\n"
           "            (channel 1's first part still carries the tempo changes, alone)\n"
           "--fit N   : choose the channels' voices (as --voices) and the channels to leave out\n"
           "            (as --omit) so that at most N parts are written and the fewest notes\n"
           "            are lost; channels whose voices the file or --voices sets keep them,\n"
           "            and --voices channels are never left out. With --report, one more\n"
           "            line: the choice, and another where ignoring the hold pedal (-h)\n"
           "            would lose fewer notes\n"
           "--keep RULE, --keep CH=RULE[,CH=RULE...] : which notes a channel keeps when it\n"
           "            holds more than its voices: newest (the note that began first is cut;\n"
           "            the default), top (the highest held pitches sound: a tune) or bottom\n"
           "            (the lowest: a bass line); keys held down before notes the pedal holds\n"
           "--grid n  : as -q n, but a note that would shrink to nothing ends one unit after\n"
           "            its start: a short drum hit on the beat is kept\n"
           "--tidy    : text a musician reads: no command that repeats the value in force or\n"
           "            that another of its kind overrides at the same tick, no v that writes\n"
           "            the same number, and the triplet lengths 3, 6, 12, 24, 48 and 96\n"
           "--tempo first : put the tempo changes in the first part written, not in a part of\n"
           "            their own on channel 1\n"
           "--to-midi IN.mml [OUT.mid] : read MML as mmlify writes it, and write the Standard\n"
           "            MIDI File of what it says (format 1, 480 ticks a quarter note); with\n"
           "            --outdir, each MML FILE to DIR/NAME.mid\n"
           "--outdir DIR FILE... : convert each FILE to DIR/NAME.mml (NAME without .mid), a few\n"
           "            at a time; a failure is named and the rest still convert\n"
           "--help    : print this text and exit\n"
           "--version : print the version and exit\n"
           "-         : as input.mid, read standard input; as output.mml, write standard output\n";
}

// MMLIFY_VERSION must be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time: defined as "1.2", quotes included, it makes the first line "mmlify
// 1.2". A bare number would not compile.
std::string versionText() { return "mmlify " MMLIFY_VERSION "\nLicense MIT: the LICENSE file, or https://opensource.org/licenses/MIT\n"; }

}  // namespace mmlify
