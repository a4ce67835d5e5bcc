// Runs the built mmlify binary from a test, in a scratch folder of the test's own that is
// removed afterwards, and captures its status and both output streams.
#pragma once

#include <string>
#include <vector>

#include "SmfBuilder.h"

namespace mmlify::test {

// What one run of the binary gave.
struct Result {
    int status;
    std::string out, err;
};

// A folder in the temporary folder named after the process and `name`, so that parallel
// tests and several builds' suites never share files; removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path, ending with "/".
    const std::string& path() const { return path_; }
    // Writes `bytes` to the file `name` in the folder and returns its path.
    std::string file(const std::string& name, const Bytes& bytes) const;
    std::string file(const std::string& name, const std::string& text) const;

    // Runs the binary with these words; `prefix` goes before the command in the shell (a
    // pipe, a ulimit), and standard output goes to `stdoutTo` when it is given.
    Result run(const std::vector<std::string>& words, const std::string& prefix = "",
               const std::string& stdoutTo = "") const;

private:
    std::string path_;
};

// The program's name as the binary sees it in its first argument (a Windows path under
// Wine), for the texts that show it.
std::string programName();

// The whole content of a file, or "" when it can't be read.
std::string readFile(const std::string& path);

// A word quoted for the shell.
std::string quoted(const std::string& word);

}  // namespace mmlify::test
