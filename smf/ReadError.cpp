/*
 * Maps each reason for rejecting a file to its fixed text; the views refer to string literals, so
 * they stay valid for the whole run.
 */
#include "smf/ReadError.h"

namespace mmlify {

std::string_view messageOf(ReadError error) {
    switch (error) {
    case ReadError::HeaderIllegal: return "SMFIO: HeaderChunk Illegal, abort...";
    case ReadError::HeaderLengthIllegal: return "SMFIO: HeaderChunk Length Illegal, abort...";
    case ReadError::DivisionIllegal: return "SMFIO: HeaderChunk Division Illegal, abort...";
    case ReadError::TrackIllegal: return "SMFIO: TrackChunk Illegal, abort...";
    case ReadError::TrackTruncated: return "SMFIO: TrackChunk Truncated, abort...";
    case ReadError::RunningStatusIllegal: return "SMFIO: Running Status Illegal, abort...";
    case ReadError::TrackTooLong: return "SMFIO: TrackChunk Too Long, abort...";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "SMFIO: unknown error, abort...";
}

}  // namespace mmlify
