// The reasons for which the reader rejects a file, and the one message of each.
#pragma once

#include <string_view>

namespace mmlify {

enum class ReadError {
    HeaderIllegal,
    HeaderLengthIllegal,
    DivisionIllegal,
    TrackIllegal,
    TrackTruncated,
    RunningStatusIllegal,
    TrackTooLong,
};

// The line printed on standard error for a rejected file, without its line end.
std::string_view messageOf(ReadError error);

}  // namespace mmlify
