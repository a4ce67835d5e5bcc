// The command line and the whole run through the built binary: output bytes, messages
// and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BinaryRun.h"
#include "SmfBuilder.h"
#include "driver/Usage.h"
#include "pipeline/CommandLine.h"

namespace mmlify {
namespace {

using test::hexBytes;
using test::operator+;

CommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "mmlify");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLineOptions, SwitchesAndOperands) {
    const CommandLine line = parse({"-vb", "in.mid", "-e", "--", "-l"});
    EXPECT_TRUE(line.settings.velocity);
    EXPECT_TRUE(line.settings.pitchBend);
    EXPECT_TRUE(line.settings.expression);
    EXPECT_FALSE(line.settings.levelChange);
    EXPECT_EQ(line.operands, (std::vector<std::string>{"in.mid", "-l"}));

    const CommandLine all = parse({"-l", "-p", "-o", "-h", "-m", "x"});
    EXPECT_TRUE(all.settings.levelChange && all.settings.panpot && all.settings.reverseOctave);
    EXPECT_FALSE(all.settings.hold);
    EXPECT_FALSE(all.settings.quantize);
    EXPECT_EQ(parse({}).outcome, CommandLine::Outcome::Usage);
    EXPECT_EQ(parse({"-v"}).outcome, CommandLine::Outcome::Usage);
    EXPECT_TRUE(parse({"x"}).settings.hold);
}

TEST(CommandLineOptions, QuantizeValues) {
    struct Case {
        std::vector<std::string> words;
        bool accepted;
        int unit;
    };
    const Case cases[] = {
        {{"-q", "1"}, true, 1920},     {{"-q5"}, true, 384},          {{"-q", "7"}, true, 274},
        {{"-q", "192"}, true, 10},     {{"-q", "8", "-q", "4"}, true, 480}, {{"-q", " \t16"}, true, 120},
        {{"-q", "+3"}, true, 640},     {{"-q", "12abc"}, true, 160},  {{"-q", "0"}, false, 0},
        {{"-q", "193"}, false, 0},     {{"-q", "-4"}, false, 0},      {{"-q", "x"}, false, 0},
        {{"-q", ""}, false, 0},        {{"-q", "4294967300"}, false, 0}, {{"-q", "99999999999999999999999"}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.push_back("in.mid");
        const CommandLine line = parse(words);
        if (c.accepted) {
            EXPECT_EQ(line.outcome, CommandLine::Outcome::Convert) << c.words.back();
            EXPECT_TRUE(line.settings.quantize);
            EXPECT_EQ(line.settings.quantizeUnit, c.unit) << c.words.back();
        } else {
            EXPECT_EQ(line.outcome, CommandLine::Outcome::BadQuantize) << c.words.back();
        }
    }
}

using test::quoted;
using test::readFile;
using test::Result;

class Binary : public ::testing::Test {
protected:
    std::string dir() const { return scratch_.path(); }
    std::string fixture(const std::string& name, const test::Bytes& bytes) const { return scratch_.file(name, bytes); }
    Result run(const std::vector<std::string>& words, const std::string& prefix = "",
               const std::string& stdoutTo = "") const {
        return scratch_.run(words, prefix, stdoutTo);
    }

    const test::ScratchFolder scratch_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// Tempo 120 in the first track, one quarter note of middle C in the second: 54 bytes.
const test::Bytes kQuarterNote = hexBytes(R"(
    4d 54 68 64  00 00 00 06  00 01  00 02  01 e0   # format 1, two tracks, 480 per quarter
    4d 54 72 6b  00 00 00 0b                        # first track, 11 bytes
    00 ff 51 03 07 a1 20                            # tempo 500000 microseconds
    00 ff 2f 00                                     # end of track
    4d 54 72 6b  00 00 00 0d                        # second track, 13 bytes
    00 90 3c 64                                     # note 60, velocity 100
    83 60 80 3c 40                                  # its note-off 480 ticks later
    00 ff 2f 00                                     # end of track
)");

const std::string kQuarterNoteText = "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c4;\n\n";

TEST_F(Binary, ConvertsTheQuarterNoteFileWithEachOutputRule) {
    ASSERT_EQ(kQuarterNote.size(), 54u);
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const std::string output = dir() + "quarter.mml";

    Result r = run({input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kQuarterNoteText);
    EXPECT_EQ(r.err, "");

    r = run({"-v", input});
    EXPECT_EQ(r.out, "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120v12o5c4;\n\n");
    r = run({"-o", input});
    EXPECT_EQ(r.out, "//=== Channel 1 =====================\n// ch:1 pt:1\nt120o5c4;\n\n");
    r = run({input, "-m"});  // options may follow the operands
    EXPECT_EQ(r.out, kQuarterNoteText);

    std::remove(output.c_str());
    r = run({input, output});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(output), kQuarterNoteText);

    r = run({input, output, "ignored"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kQuarterNoteText);

#if !defined(MMLIFY_WINDOWS_EXE)  // Windows has no /dev/stdin
    r = run({"/dev/stdin"}, "cat " + quoted(input) + " | ");  // an input that cannot be sized
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kQuarterNoteText);
#endif
}

// One part on the first channel, between the document's header and the final line end.
std::string onePart(const std::string& mml, bool header = true) {
    return (header ? "#REV;\n" : "") + std::string("//=== Channel 1 =====================\n// ch:1 pt:1\n") + mml + "\n";
}

TEST_F(Binary, WorkedExamplesEndToEnd) {
    // A program, three notes and a bend of -212, which is a detune of -20 at the range of 12.
    const test::Bytes workedPart = test::smf({test::Track()
                                                  .program(0, 0, 5)
                                                  .noteOn(0, 0, 60, 100)
                                                  .noteOff(480, 0, 60)
                                                  .noteOn(0, 0, 62, 100)
                                                  .noteOff(240, 0, 62)
                                                  .noteOn(240, 0, 72, 80)
                                                  .pitchBend(480, 0, -212)
                                                  .noteOff(480, 0, 72)});
    // Notes at 59, 60, 179 and 180 ticks: 0, 120, 120 and 240 at sixteenths.
    const test::Bytes offGrid =
        test::smf({test::Track().noteOn(59, 0, 60, 100).noteOff(1, 0, 60).noteOn(119, 0, 62, 100).noteOff(1, 0, 62)});
    // A short note that falls on one whole-note boundary, and a longer one after it.
    const test::Bytes shortAndLong = test::smf(
        {test::Track().noteOn(100, 0, 60, 100).noteOff(200, 0, 60).noteOn(1700, 0, 62, 90).noteOff(1920, 0, 62)});
    struct Case {
        const char* what;
        const test::Bytes& file;
        std::vector<std::string> options;
        std::string out;
    };
    const Case cases[] = {
        {"part writer", workedPart, {"-b"}, onePart("q8%6@5o5c4d8r8>c4&k-20c4\n;\n")},
        {"part writer with -v", workedPart, {"-b", "-v"}, onePart("q8%6@5v12o5c4d8r8v10>c4&k-20c4\n;\n")},
        {"part writer with -o", workedPart, {"-bo"}, onePart("q8%6@5o5c4d8r8<c4&k-20c4\n;\n", false)},
        {"bends need -b", workedPart, {}, onePart("q8%6@5o5c4d8r8>c2\n;\n")},
        {"-q 16", offGrid, {"-q", "16"}, onePart("o5c16d16;\n")},
        {"-q 1", shortAndLong, {"-q1"}, onePart("r1\no5d1\n;\n")},
    };
    for (const Case& c : cases) {
        const std::string input = fixture("worked.mid", c.file);
        std::vector<std::string> words = c.options;
        words.push_back(input);
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

TEST_F(Binary, EveryLengthOfTheTableEndToEnd) {
    // Back-to-back notes of each length; without its line ends the part reads note by note.
    const std::pair<std::uint32_t, const char*> lengths[] = {
        {1, "1920"},        {3, "960^1920"},  {160, "16^64^192"}, {480, "4"},
        {500, "4^128^384"}, {720, "4."},      {1000, "2^64^192"},  {1919, "2..^16..^128^192^480"},
        {1920, "1"},        {1921, "1^1920"}, {2400, "1^4"},       {3840, "1^1"},
        {4800, "1^1^2"}};
    test::Track track;
    std::string expected = "o5";
    for (const auto& [ticks, text] : lengths) {
        track.noteOn(0, 0, 60, 100).noteOff(ticks, 0, 60);
        expected += std::string("c") + text;
    }
    const Result r = run({fixture("lengths.mid", test::smf({track}))});
    ASSERT_EQ(r.status, 0);
    const std::string prefix = "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\n";
    ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
    std::string part = r.out.substr(prefix.size());
    std::erase(part, '\n');
    EXPECT_EQ(part, expected + ";");
}

TEST_F(Binary, UsageTextWithoutOperands) {
    const std::string usage = std::string("usage: ") + test::programName() +
                              " [option] input.mid [output.mml]\n\n"
                              "-v   : enable velocity\n-e   : enable expression\n-l   : enable level change\n"
                              "-b   : enable pitch bend\n-p   : enable panpot\n-o   : reverse octave shift\n"
                              "-h   : disable hold\n-q n : enable quantize (n requires mml length 1 ~ 192)\n";
    for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"-v", "-m"}}) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage);
    }
    const Result missing = run({"-q"});  // getopt's own diagnostic, then the usage text
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.err.find(usage), std::string::npos);
    EXPECT_GT(missing.err.size(), usage.size());
}

TEST_F(Binary, FailuresAndTheirStatuses) {
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const std::string notMidi = fixture("not.mid", hexBytes("52 49 46 46 00 00 00 04"));
    const std::string truncated = fixture("cut.mid", test::Bytes(kQuarterNote.begin(), kQuarterNote.end() - 3));
    struct Case {
        std::vector<std::string> words;
        std::string prefix, stdoutTo;
        int status;
        std::string err;
    };
    const std::string quantize = "error: -q[n] / n requires 1 ~ 192\n\n";
    const Case cases[] = {
        {{"-q", "0", input}, "", "", 255, quantize},
        {{"-q", "193", input}, "", "", 255, quantize},
        {{"-q", "-4", input}, "", "", 255, quantize},
        {{"-qx", input}, "", "", 255, quantize},
        {{dir() + "missing.mid"}, "", "", 255, "File open error, abort...\n"},
        {{dir()}, "", "", 255, "File read error, abort...\n"},
        {{notMidi}, "", "", 1, "SMFIO: HeaderChunk Illegal, abort...\n"},
        {{truncated}, "", "", 1, "SMFIO: TrackChunk Truncated, abort...\n"},
        {{input, dir() + "no/such/dir.mml"}, "", "", 255, "File" + dir() + "no/such/dir.mmlopen error.\n"},
#if !defined(MMLIFY_WINDOWS_EXE)  // Windows has no full device
        {{input, "/dev/full"}, "", "", 255, "File write error, abort...\n"},
        {{input}, "", "/dev/full", 255, "File write error, abort...\n"},
#endif
    };
    for (const Case& c : cases) {
        const Result r = run(c.words, c.prefix, c.stdoutTo);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.err;
    }
}

TEST_F(Binary, UnknownOptionIsReportedAndIgnored) {
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const Result r = run({"-x", input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kQuarterNoteText);
    EXPECT_NE(r.err, "");
}

// Sanitizers need more address space, and Wine's limits are its own.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(MMLIFY_WINDOWS_EXE)
TEST_F(Binary, RunningOutOfMemoryWritesNothing) {
    // Every channel at 127 voices, then loop markers: each lands in 2032 parts. Routed on
    // one thread, and (past 65536 events) on two.
    for (const int markers : {20000, 70000}) {
        test::Track track;
        for (int channel = 0; channel < 16; ++channel) track.control(0, channel, 55, 127);
        for (int i = 0; i < markers; ++i) track.control(1, 0, 56, 0);
        const std::string input = fixture("loops.mid", test::smf({track}));
        const std::string output = dir() + "loops.mml";
        const Result r = run({input, output}, "ulimit -v 150000; ");
        EXPECT_EQ(r.status, 255) << markers;
        EXPECT_EQ(r.err, "Out of memory, abort...\n") << markers;
        EXPECT_EQ(readFile(output), "") << markers;
    }
}
#endif

TEST_F(Binary, EveryPrefixConvertsOrIsRejectedCleanly) {
    const std::string messages[] = {"SMFIO: HeaderChunk Illegal, abort...\n",
                                    "SMFIO: HeaderChunk Length Illegal, abort...\n",
                                    "SMFIO: TrackChunk Illegal, abort...\n", "SMFIO: TrackChunk Truncated, abort...\n"};
    for (std::size_t size = 0; size <= kQuarterNote.size(); ++size) {
        const std::string input =
            fixture("prefix.mid", test::Bytes(kQuarterNote.begin(), kQuarterNote.begin() + static_cast<long>(size)));
        const Result r = run({input});
        if (r.status == 0) {
            EXPECT_EQ(r.err, "") << size;
            EXPECT_FALSE(r.out.empty()) << size;
        } else {
            EXPECT_EQ(r.status, 1) << size;
            EXPECT_EQ(r.out, "") << size;
            EXPECT_NE(std::find(std::begin(messages), std::end(messages), r.err), std::end(messages)) << r.err;
        }
    }
}

TEST_F(Binary, ExamplesGiveTheirCommittedMml) {
    std::ifstream list(std::string(MMLIFY_SOURCE_DIR) + "/examples/switches");
    int examples = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name)) continue;
        std::vector<std::string> arguments;
        for (std::string option; words >> option;) arguments.push_back(option);
        arguments.push_back(std::string(MMLIFY_SOURCE_DIR) + "/examples/" + name + ".mid");
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, readFile(std::string(MMLIFY_SOURCE_DIR) + "/examples/" + name + ".mml")) << name;
        ++examples;
    }
    EXPECT_GE(examples, 5);
}

TEST_F(Binary, NamesInAnyScriptOpenAndAreWritten) {
    for (const std::string& name : {std::string("\xE6\x9B\xB2 \xE3\x81\xAE\xE5\x90\x8D"), std::string("ch\xC3\xA9rie \xC3\xA0 \xC3\xA9t\xC3\xA9")}) {
        const std::string input = fixture(name + ".mid", kQuarterNote);
        const std::string output = dir() + name + ".mml";
        const Result r = run({input, output});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(readFile(output), kQuarterNoteText) << name;
    }
}

TEST_F(Binary, EmptyDocumentIsOneEmptyLine) {
    const std::string input = fixture("empty.mid", test::headerChunk(0, 0, 96));
    const Result r = run({"-o", input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n");
}


TEST_F(Binary, HelpAndVersionWhereverTheyStand) {
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const std::string output = dir() + "never.mml";
    const std::string help = helpText(test::programName().c_str());
    const std::string version = versionText();
    ASSERT_EQ(version.substr(0, version.find('\n') + 1), std::string("mmlify ") + MMLIFY_VERSION + "\n");
    ASSERT_EQ(help.substr(0, usageText(test::programName().c_str()).size()), usageText(test::programName().c_str()));
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    };
    const std::string quantize = "error: -q[n] / n requires 1 ~ 192\n\n";
    const Case cases[] = {
        {{"--help"}, 0, help, ""},
        {{"-v", "-q", "8", "--help", input}, 0, help, ""},
        {{input, output, "--help"}, 0, help, ""},
        {{"--version"}, 0, version, ""},
        {{"-vb", input, output, "--version"}, 0, version, ""},
        {{"--help", "--version"}, 0, help, ""},
        // The first one met decides: a bad -q before --help, or --help before a bad -q.
        {{"-q", "0", "--help", input}, 255, "", quantize},
        {{"--help", "-q", "0", input}, 0, help, ""},
    };
    for (const Case& c : cases) {
        const Result r = run(c.words);
        EXPECT_EQ(r.status, c.status) << c.words[0];
        EXPECT_EQ(r.out, c.out) << c.words[0];
        EXPECT_EQ(r.err, c.err) << c.words[0];
        EXPECT_EQ(readFile(output), "") << "nothing is converted with " << c.words[0];
    }
}

TEST_F(Binary, UnknownLongOptionIsReportedAndIgnored) {
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const Result r = run({"--frobnicate", input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kQuarterNoteText);
    // In the platform's own words (getopt's), which name the option.
    EXPECT_NE(r.err.find("frobnicate"), std::string::npos) << r.err;
}

TEST_F(Binary, DashIsStandardInputAndStandardOutput) {
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const std::string output = dir() + "out.mml";
    const std::string pipe = "cat " + quoted(input) + " | ";
    struct Case {
        std::vector<std::string> words;
        std::string prefix, out, file;
    };
    const Case cases[] = {
        {{"-"}, pipe, kQuarterNoteText, ""},
        {{"-v", "-", output}, pipe, "", "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\nt120v12o5c4;\n\n"},
        {{"-", "-"}, pipe, kQuarterNoteText, ""},
        {{input, "-"}, "", kQuarterNoteText, ""},
        {{"-"}, "exec <" + quoted(input) + "; ", kQuarterNoteText, ""},  // a redirected file can be sized
    };
    for (const Case& c : cases) {
        std::remove(output.c_str());
        const Result r = run(c.words, c.prefix);
        EXPECT_EQ(r.status, 0) << c.prefix;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out) << c.prefix;
        EXPECT_EQ(readFile(output), c.file);
    }
    EXPECT_FALSE(std::ifstream(dir() + "-").good()) << "no file named - is made";

    const Result rejected = run({"-"}, "printf 'RIFF' | ");
    EXPECT_EQ(rejected.status, 1);
    EXPECT_EQ(rejected.err, "SMFIO: HeaderChunk Illegal, abort...\n");
}

TEST_F(Binary, EveryReaderMessageEndsWithStatusOne) {
    struct Case {
        test::Bytes file;
        std::string message;
    };
    const test::Bytes note = test::Track().noteOn(0, 0, 60, 100).bytes();
    const Case cases[] = {
        {hexBytes("4d 54 68 63 00 00 00 06 00 00 00 00 01 e0"), "SMFIO: HeaderChunk Illegal, abort..."},
        {hexBytes("4d 54 68 64 00 00 00 07 00 00 00 00 01 e0 00"), "SMFIO: HeaderChunk Length Illegal, abort..."},
        {hexBytes("4d 54 68 64 00 00 00 06 00 00"), "SMFIO: HeaderChunk Length Illegal, abort..."},
        {test::headerChunk(0, 1, 0) + test::trackChunk(note), "SMFIO: HeaderChunk Division Illegal, abort..."},
        {test::headerChunk(0, 2, 480) + test::trackChunk(note) + hexBytes("4d 54 72 58 00 00 00 00"),
         "SMFIO: TrackChunk Illegal, abort..."},
        {test::headerChunk(0, 1, 480) + test::trackChunk(hexBytes("00 90 3c")), "SMFIO: TrackChunk Truncated, abort..."},
        {test::headerChunk(0, 1, 480) + test::trackChunk(hexBytes("00 3c 40")),
         "SMFIO: Running Status Illegal, abort..."},
        {test::headerChunk(0, 1, 1) + test::trackChunk(hexBytes("ff ff ff 7f 90 3c 40")),
         "SMFIO: TrackChunk Too Long, abort..."},
    };
    for (const Case& c : cases) {
        const Result r = run({fixture("rejected.mid", c.file)});
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, c.message + "\n");
    }
}

TEST_F(Binary, OutputFileIsEmptiedOrLeftAlone) {
    const std::string input = fixture("quarter.mid", kQuarterNote);
    const std::string before(300, 'x');
    const std::string output = fixture("out.mml", test::Bytes(before.begin(), before.end()));

    // A rejected or unreadable input leaves the file exactly as it was.
    EXPECT_EQ(run({fixture("not.mid", hexBytes("52 49 46 46")), output}).status, 1);
    EXPECT_EQ(run({dir() + "missing.mid", output}).status, 255);
    EXPECT_EQ(run({dir(), output}).status, 255);
    EXPECT_EQ(readFile(output), before);

    // A longer old text leaves no trace behind the new one.
    EXPECT_EQ(run({input, output}).status, 0);
    EXPECT_EQ(readFile(output), kQuarterNoteText);
}

TEST_F(Binary, LongPipeGivesTheSameOutputAsTheFile) {
    // More than the first read buffer of an input that cannot be sized.
    test::Track track;
    for (int i = 0; i < 9000; ++i) track.noteOn(0, i % 16, 40 + i % 40, 100).noteOff(60, i % 16, 40 + i % 40);
    const test::Bytes bytes = test::smf({track});
    ASSERT_GT(bytes.size(), 65535u);
    const std::string input = fixture("long.mid", bytes);
    const Result fromFile = run({"-v", input});
    ASSERT_EQ(fromFile.status, 0);
#if defined(MMLIFY_WINDOWS_EXE)  // Windows has no /dev/stdin
    for (const char* operand : {"-"}) {
#else
    for (const char* operand : {"-", "/dev/stdin"}) {
#endif
        const Result fromPipe = run({"-v", operand}, "cat " + quoted(input) + " | ");
        EXPECT_EQ(fromPipe.status, 0) << operand;
        EXPECT_EQ(fromPipe.out, fromFile.out) << operand;
    }
}

TEST_F(Binary, DisabledHoldOnTheHoldExample) {
    const Result r = run({"-h", std::string(MMLIFY_SOURCE_DIR) + "/examples/hold.mid"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "#REV;\n//=== Channel 1 =====================\n// ch:1 pt:1\n"
                     "t120o4c8g8>c8e8r4o3a8>e8\na8>c8r4;\n\n");
}

}  // namespace
}  // namespace mmlify
