#include "driver/ThreadedRouting.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>


namespace mmlify {
namespace {

// Hands batches of merged events from the decoding thread to the routing thread, in order.
// Batches circulate between the two sides; the events themselves are never copied twice.
class EventPipe {
public:
    static constexpr std::size_t kBatchEvents = 1 << 14;
    static constexpr std::size_t kBatches = 4;

    struct Batch {
        std::array<Event, kBatchEvents> events;
        std::size_t size = 0;
    };

    // The decoding side: a batch to fill, once the routing side has finished with it; none
    // when the routing side has left. The decoding side may read the batch itself until it
    // asks for the next.
    Batch* batchToFill() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return gone_ || filled_ - read_ < kBatches; });
        return gone_ ? nullptr : &batches_[filled_ % kBatches];
    }
    void fill() {
        update([&] { ++filled_; });
    }
    void close() {
        update([&] { closed_ = true; });
    }
    // The routing side: the next filled batch, or nothing once the last has been routed.
    Batch* batchToRoute() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return read_ < filled_ || closed_; });
        return read_ < filled_ ? &batches_[read_ % kBatches] : nullptr;
    }
    void read() {
        update([&] { ++read_; });
    }
    // The routing side reads no more batches (it failed), and holds none back.
    void leave() {
        update([&] { gone_ = true; });
    }

private:
    // Changes the state under the lock and wakes whichever side waits for it.
    template <class Change>
    void update(Change&& change) {
        std::lock_guard lock(mutex_);
        change();
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Batch, kBatches> batches_;
    std::size_t filled_ = 0;
    std::size_t read_ = 0;
    bool closed_ = false;
    bool gone_ = false;
};

// A thread running `work`, or none (not joinable) when the system has no thread to give.
template <class Work>
std::thread startThread(bool spare, Work&& work) {
    if (!spare) return {};
    try {
        return std::thread(std::forward<Work>(work));
    } catch (const std::system_error&) {
        return {};
    }
}

// Joins a thread when the scope is left, also by an exception.
struct Joiner {
    std::thread& thread;
    ~Joiner() {
        if (thread.joinable()) thread.join();
    }
};

// The MIDI channels (bit c for channel c) that the decoding thread routes besides: the
// fewest events first, up to a share of the routing work that leaves it about as busy as
// the routing thread, which takes the rest.
std::uint16_t shareOfTheChannels(const EventPipe::Batch& batch, const Arranger& arranger) {
    // Measured on generated songs (16 and 1200 tracks, with and without switches), in
    // eighths of what routing and spelling an event take: decoding and merging it takes a
    // little more than half, so that the decoding thread routes about a quarter of the
    // events. An event of a channel that ranks its held pitches (--keep top or bottom)
    // takes about one and three quarter times as long to route and spell (measured on the
    // realistic song of 100 MB with --keep top).
    constexpr std::uint64_t kDecodingInEighths = 4;
    constexpr std::uint64_t kRoutingInEighths = 8, kRankedRoutingInEighths = 14;
    std::array<std::uint64_t, Arranger::kMidiChannels> work{};
    for (std::size_t i = 0; i < batch.size; ++i) {
        if ((batch.events[i].status & 0xF0) == Status::kSystem) continue;
        const int channel = batch.events[i].channel & 0x0F;
        work[channel] += arranger.ranksHeldPitches(channel) ? kRankedRoutingInEighths : kRoutingInEighths;
    }
    std::uint64_t total = 0;
    for (const std::uint64_t channelWork : work) total += channelWork;
    // Both threads as busy: decoding plus the share routed here is the rest routed there.
    const std::uint64_t decoding = kDecodingInEighths * batch.size;
    const std::uint64_t share = total > decoding ? (total - decoding) / 2 : 0;
    std::array<int, Arranger::kMidiChannels> order;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) order[channel] = channel;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return work[a] < work[b]; });
    std::uint16_t channels = 0;
    std::uint64_t taken = 0;
    for (const int channel : order) {
        if (taken + work[channel] > share) break;
        taken += work[channel];
        channels |= static_cast<std::uint16_t>(1u << channel);
    }
    return channels;
}

}  // namespace

std::unique_ptr<Arranger> ThreadedRouting::route(EventStream& events, std::optional<std::uint64_t> eventCount,
                                                 const ArrangerMaker& make) const {
    if (eventCount && *eventCount < twoThreadsFrom_) return Routing::route(events, eventCount, make);

    // This thread decodes and merges; another routes and spells. When the channels' events
    // can be shared out, this one also routes a few of the channels, those that leave both
    // threads about as busy. Each channel is routed by one arranger only, and no channel's
    // parts or state depend on another channel's events; the events that reach every
    // channel (tempo, loop and end markers) each arranger applies to its own.
    std::unique_ptr<Arranger> arranger = make();
    auto pipe = std::make_unique<EventPipe>();
    const auto fillBatch = [&](EventPipe::Batch& batch) {
        batch.size = 0;
        while (batch.size < EventPipe::kBatchEvents && events.next(batch.events[batch.size])) ++batch.size;
        return batch.size == EventPipe::kBatchEvents;
    };
    // The first batch shows how the events fall on the channels.
    EventPipe::Batch& first = *pipe->batchToFill();
    bool more = fillBatch(first);
    const std::uint16_t mine = shareOfTheChannels(first, *arranger);
    std::unique_ptr<Arranger> other = make();
    other->routeOnly(static_cast<std::uint16_t>(~mine));
    std::exception_ptr otherFailure;
    std::thread router = startThread(spareThread_, [&] {
        try {
            for (EventPipe::Batch* batch; (batch = pipe->batchToRoute()) != nullptr; pipe->read()) {
                for (std::size_t i = 0; i < batch->size; ++i) {
                    if (other->concerns(batch->events[i])) other->route(batch->events[i]);
                }
            }
        } catch (...) {
            // Running out of memory there ends the run: the decoding thread stops at its next
            // batch and throws this again.
            otherFailure = std::current_exception();
            pipe->leave();
        }
    });
    if (!router.joinable()) {  // no thread to spare: decode and route in turn
        for (std::size_t i = 0; i < first.size; ++i) arranger->route(first.events[i]);
        for (Event event; more && events.next(event);) arranger->route(event);
        return arranger;
    }
    const Joiner joiner{router};
    arranger->routeOnly(mine);
    try {
        pipe->fill();
        for (EventPipe::Batch* batch = &first;;) {
            if (mine != 0) {
                for (std::size_t i = 0; i < batch->size; ++i) {
                    if (arranger->concerns(batch->events[i])) arranger->route(batch->events[i]);
                }
            }
            if (!more) break;
            batch = pipe->batchToFill();
            if (batch == nullptr) break;  // the routing thread failed, which ends the run below
            more = fillBatch(*batch);
            pipe->fill();
        }
    } catch (...) {
        pipe->close();  // the router finishes what it has
        throw;
    }
    pipe->close();
    router.join();
    if (otherFailure) std::rethrow_exception(otherFailure);
    arranger->takeChannels(*other);
    return arranger;
}

}  // namespace mmlify
