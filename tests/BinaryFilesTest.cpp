// The command line and the files it is given: an output that names the input is refused
// before anything is written, --outdir converts each file as a run of its own would, and the
// plain words after a failure reach a terminal only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BinaryRun.h"
#include "SmfBuilder.h"

namespace mmlify {
namespace {

// Path of a file in the source tree's examples, fixed at build time, so the tests do not depend on
// the working directory.
std::string example(const std::string& name) { return std::string(MMLIFY_SOURCE_DIR) + "/examples/" + name; }

// The same file is named by equal text, by a detour through a folder, by a symbolic link in either
// role and by a hard link, so comparing the paths as text would not be enough.
TEST(BinaryFiles, AnOutputThatNamesTheInputIsRefusedAndTheInputKept) {
    const test::ScratchFolder scratch("same-file");
    const std::string song = test::readFile(example("melody.mid"));
    const std::string input = scratch.file("song.mid", song);
    // The folder has to exist, or "sub/../song.mid" would not resolve to the song.
    std::filesystem::create_directory(scratch.path() + "sub");
    std::filesystem::create_symlink(input, scratch.path() + "link.mid");
    std::filesystem::create_hard_link(input, scratch.path() + "hard.mid");
    struct Case {
        std::string input, output;
    };
    const Case cases[] = {
        {input, input},
        {input, scratch.path() + "sub/../song.mid"},
        {input, scratch.path() + "./song.mid"},
        {input, scratch.path() + "link.mid"},
        {scratch.path() + "link.mid", input},
        {input, scratch.path() + "hard.mid"},
    };
    for (const Case& c : cases) {
        const test::Result r = scratch.run({c.input, c.output});
        EXPECT_EQ(r.status, 255) << c.output;
        // The message repeats the output as it was typed, not the resolved path.
        EXPECT_EQ(r.err, "error: " + c.output + " is the input file; it is left as it was\n");
        EXPECT_EQ(r.out, "");
        // Read again after each case: opening the output for writing would already have emptied
        // the song, and the later cases need it whole.
        EXPECT_EQ(test::readFile(input), song) << c.output;
    }
    // Another file, and standard output, are written as ever.
    const test::Result other = scratch.run({input, scratch.path() + "song.mml"});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(test::readFile(scratch.path() + "song.mml"), test::readFile(example("melody.mml")));
    const test::Result standardOutput = scratch.run({input, "-"});
    EXPECT_EQ(standardOutput.out, test::readFile(example("melody.mml")));
}

TEST(BinaryFiles, OutdirConvertsEachFileAsItsOwnRunAndNamesEveryFailure) {
    const test::ScratchFolder scratch("outdir");
    std::vector<std::string> names = {"band", "chords", "hold", "melody", "piano", "tempo_loop"};
    std::vector<std::string> words = {"-v", "--report", "--outdir", scratch.path() + "out"};
    for (const std::string& name : names) words.push_back(scratch.file(name + ".MID", test::readFile(example(name + ".mid"))));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The track announces 8 bytes (octal 10) but only 2 follow, so it is cut short.
    const std::string broken = scratch.file("jazz.mid", std::string("MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\10\0\220", 24));
    const std::string missing = scratch.path() + "missing.mid";
    std::filesystem::create_directory(scratch.path() + "again");
    // Another folder and another extension, but the same stem as melody.MID, so both would become
    // out/melody.mml. The first one keeps the name.
    const std::string again = scratch.file("again/melody.midi", test::readFile(example("melody.mid")));
    // Index 5 lies just after the four option words and the first file, so good files follow the
    // broken one and show that a failure does not stop the run.
    words.insert(words.begin() + 5, broken);
    words.push_back(missing);
    words.push_back(again);
    const test::Result r = scratch.run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    std::string expected;
    // Starts at 4 to skip the option words. Messages are expected in the order of the command
    // line, so the expected text is built by walking the same list.
    for (std::size_t i = 4; i < words.size(); ++i) {
        const std::string& file = words[i];
        if (file == broken) {
            expected += file + ": SMFIO: TrackChunk Truncated, abort...\n";
        } else if (file == missing) {
            expected += file + ": File open error, abort...\n";
        } else if (file == again) {
            expected += file + ": error: " + scratch.path() + "out/melody.mml is written for " + scratch.path() +
                        "melody.MID already\n";
        } else {
            // The same bytes, and the same report, as one run for the file.
            const test::Result one = scratch.run({"-v", "--report", file, scratch.path() + "one.mml"});
            const std::string name = std::filesystem::path(file).stem().string();
            EXPECT_EQ(test::readFile(scratch.path() + "out/" + name + ".mml"), test::readFile(scratch.path() + "one.mml"))
                << name;
            for (std::size_t at = 0; at < one.err.size();) {
                const std::size_t end = one.err.find('\n', at) + 1;
                // In a run over several files each line of a file's report has the file's name in
                // front, so the single run's report is taken apart line by line.
                expected += file + ": " + one.err.substr(at, end - at);
                at = end;
            }
        }
    }
    // The six examples succeed; the broken, the missing and the clashing file fail, and one
    // failure is enough for status 1.
    expected += "6 converted, 3 failed\n";
    EXPECT_EQ(r.err, expected);

    // Every file converted: status 0.
    const test::Result fine = scratch.run({"--outdir", scratch.path() + "fine", example("melody.mid")});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.err, "1 converted, 0 failed\n");
    EXPECT_EQ(test::readFile(scratch.path() + "fine/melody.mml"), test::readFile(example("melody.mml")));
}

// Goes from MML to MIDI and back to MML and expects the example's text again, so a loss in either
// direction shows.
TEST(BinaryFiles, ToMidiWritesTheFileOfWhatTheMmlSaysOrNamesWhereItIsWrong) {
    const test::ScratchFolder scratch("to-midi");
    // Converted again with each channel's parts as voices, these examples come back whole.
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    // The options belong to the way back only. Without them the second conversion would not be
    // given the voices or switches that these examples need to come back whole.
    const Case cases[] = {{"melody", {}}, {"piano", {"--voices", "1=1"}}, {"band", {"--voices", "1=1,2=1,3=1,10=1"}},
                          {"tempo_loop", {"-l", "-p", "-b"}}};
    for (const Case& c : cases) {
        const std::string midi = scratch.path() + c.name + ".mid";
        const test::Result made = scratch.run({"--to-midi", example(std::string(c.name) + ".mml"), midi});
        EXPECT_EQ(made.status, 0) << c.name << made.err;
        EXPECT_EQ(made.err, "");
        std::vector<std::string> words = c.options;
        words.push_back(midi);
        // No output is named here, so the MML comes on standard output and can be compared
        // directly.
        EXPECT_EQ(scratch.run(words).out, test::readFile(example(std::string(c.name) + ".mml"))) << c.name;
    }
    // The file on standard output, byte for byte the same.
    const test::Result standardOutput = scratch.run({"--to-midi", example("melody.mml")});
    // Compares with the melody.mid that the first case of the loop left in the scratch folder, so
    // this has to come after the loop.
    EXPECT_EQ(standardOutput.out, test::readFile(scratch.path() + "melody.mid"));
    // A text the reader does not take: its place and words after the file's name, status 1,
    // and no file.
    const std::string bad = scratch.file("bad.mml", std::string("#REV;\n// ch:1 pt:1\no5c4d+^;\n"));
    const test::Result refused = scratch.run({"--to-midi", bad, scratch.path() + "bad.mid"});
    EXPECT_EQ(refused.status, 1);
    // In `o5c4d+^;` the tie is the seventh character; column 8 is the `;` found where the length
    // should stand.
    EXPECT_EQ(refused.err, bad + ": line 3, column 8: a length is missing after `^`\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "bad.mid"));
    // A folder of them: DIR/NAME.mid each, the same bytes as one run.
    const test::Result folder = scratch.run({"--to-midi", "--outdir", scratch.path() + "midi", example("melody.mml"), bad});
    EXPECT_EQ(folder.status, 1);
    // The name appears twice: once as the prefix for a file of a folder run, and once in the
    // message itself, which already begins with it. The good file is still converted.
    EXPECT_EQ(folder.err, bad + ": " + bad + ": line 3, column 8: a length is missing after `^`\n1 converted, 1 failed\n");
    EXPECT_EQ(test::readFile(scratch.path() + "midi/melody.mid"), test::readFile(scratch.path() + "melody.mid"));
}

#if !defined(MMLIFY_WINDOWS_EXE)
// The same failure is run twice, first with its error output captured and then at a terminal, and
// only the second may add the explanation.
TEST(BinaryFiles, PlainWordsFollowAFailureOnlyAtATerminal) {
    const test::ScratchFolder scratch("terminal");
    const std::string png = scratch.file("song.png", std::string("\x89PNG\r\n\x1a\n....", 12));
    const test::Result piped = scratch.run({png});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "SMFIO: HeaderChunk Illegal, abort...\n");
    // The captured half is already checked by now, so a machine without script skips only the
    // terminal half.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    // script(1) gives the run a terminal; what the run writes there comes out on its output.
    const std::string told = scratch.path() + "terminal.out";
    // The binary's command is quoted twice because two shells read it: the one started here and
    // the one that script starts. With -e script passes on the exit status of the run, and
    // /dev/null takes its typescript.
    const std::string command = "script -qec " + test::quoted(std::string(MMLIFY_BINARY) + " " + test::quoted(png)) +
                                " /dev/null >" + test::quoted(told) + " 2>&1 </dev/null";
    // std::system gives a wait status with the exit code in its second byte, so 1 << 8 means an
    // exit with status 1.
    ASSERT_EQ(std::system(command.c_str()), 1 << 8);
    const std::string text = test::readFile(told);
    // Searched for and not compared whole, since a terminal may turn line ends into CR LF.
    EXPECT_NE(text.find("SMFIO: HeaderChunk Illegal, abort..."), std::string::npos) << text;
    EXPECT_NE(text.find(png + " is not a Standard MIDI File: it does not start with MThd."), std::string::npos) << text;
}
#endif

}  // namespace
}  // namespace mmlify
