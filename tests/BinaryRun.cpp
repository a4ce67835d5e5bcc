/*
 * Assembles a shell command, hands it to std::system and reads the captured streams back from
 * files in the test's folder. A test constructs the folder, writes its inputs there, then makes
 * its runs one at a time, since they share two capture files. The folder's destructor deletes
 * inputs and captures together.
 */
#include "BinaryRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace mmlify::test {

ScratchFolder::ScratchFolder(const std::string& name)
    : path_(::testing::TempDir() + "mmlify_" + std::to_string(getpid()) + "_" + name + "/") {
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // With an error_code, a failed removal is reported rather than thrown; an exception leaving a
    // destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::file(const std::string& name, const Bytes& bytes) const {
    return file(name, std::string(bytes.begin(), bytes.end()));
}

std::string ScratchFolder::file(const std::string& name, const std::string& text) const {
    const std::string path = path_ + name;
    std::ofstream file(path, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

Result ScratchFolder::run(const std::vector<std::string>& words, const std::string& prefix,
                          const std::string& stdoutTo) const {
    const std::string out = path_ + "mmlify.out", err = path_ + "mmlify.err";
    std::string command = prefix + MMLIFY_BINARY;
    // Only the words are quoted: prefix stays raw so that its pipe or semicolon keeps its meaning
    // in the shell.
    for (const std::string& word : words) command.append(" ").append(quoted(word));
    command.append(" >").append(stdoutTo.empty() ? out : stdoutTo).append(" 2>").append(err);
    const auto once = [&]() -> Result {
        // With stdoutTo given, nothing recreates this file, and an earlier run's text would be
        // returned as this one's.
        std::remove(out.c_str());
        const int raw = std::system(command.c_str());
        // Exit statuses lie in 0 to 255, so -1000 can't be mistaken for one.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000, readFile(out), readFile(err)};
    };
    Result result = once();
#if defined(MMLIFY_WINDOWS_EXE)
    // Now and then Wine can't start a program at all ("wine: failed to map the shared user
    // data"), before the program has read or written anything: that run is made again.
    for (int again = 0; again < 3 && result.err.find("wine: failed to map") != std::string::npos; ++again) {
        result = once();
    }
#endif
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string programName() {
#if defined(MMLIFY_WINDOWS_EXE)
    std::string name = std::string("Z:") + MMLIFY_WINDOWS_EXE;
    for (char& c : name) c = c == '/' ? '\\' : c;
    return name;
#else
    return MMLIFY_BINARY;
#endif
}

std::string quoted(const std::string& word) {
    std::string text(1, '\'');
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so they are closed and reopened around an
        // escaped one: it's becomes 'it'\''s'.
        if (c == '\'') text.append("'\\''");
        else text.push_back(c);
    }
    text.push_back('\'');
    return text;
}

}  // namespace mmlify::test
