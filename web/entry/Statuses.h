// What a conversion for the page ends with, as the command line's exit statuses.
#pragma once

#include <cstdint>

namespace mmlify {

inline constexpr std::int32_t kPageDone = 0;
inline constexpr std::int32_t kPageRejected = 1;     // the reader's message
// An edit of a document the module does not hold (it was made afresh): the page sends the
// document again.
inline constexpr std::int32_t kPageNotHeld = 2;
inline constexpr std::int32_t kPageBadOption = 255;  // a bad option value, or a --fit budget too small

// What a message is about, so that the page explains it by this code and never by its words:
// why the reader rejected the file (kReasonRead plus the ReadError), or which option's value
// was refused.
enum PageReason : std::uint32_t {
    kReasonNone = 0,
    kReasonRead = 1,  // kReasonRead + ReadError, up to kReasonRead + ReadError::TrackTooLong
    kReasonQuantize = 16,
    kReasonVoices,
    kReasonFit,
    kReasonTempo,
    kReasonOmit,
    kReasonKeep,
    kReasonGrid,
    kReasonFitTooSmall,  // a --fit budget that can't hold the song
    kReasonMml,          // an edited text that is not MML: the reader's message, with its place
};

}  // namespace mmlify
