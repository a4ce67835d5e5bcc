/*
 * Feeds one fresh arranger until the stream runs dry, then hands it to the caller; the event count
 * goes unused.
 */
#include "pipeline/Routing.h"

namespace mmlify {

std::unique_ptr<Arranger> Routing::route(EventStream& events, std::optional<std::uint64_t>,
                                         const ArrangerMaker& make) const {
    std::unique_ptr<Arranger> arranger = make();
    for (Event event; events.next(event);) arranger->route(event);
    return arranger;
}

}  // namespace mmlify
