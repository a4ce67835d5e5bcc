#include "driver/StreamedConversion.h"

#include <array>
#include <system_error>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "mml/PartText.h"
#include "smf/SMFIO.h"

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

    // The decoding side: a batch to fill, once the routing side has finished with it.
    Batch& empty() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_ - routed_ < kBatches; });
        return batches_[filled_ % kBatches];
    }
    void fill() {
        std::lock_guard lock(mutex_);
        ++filled_;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // The routing side: the next filled batch, or nothing once the last has been routed.
    Batch* full() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return routed_ < filled_ || closed_; });
        return routed_ < filled_ ? &batches_[routed_ % kBatches] : nullptr;
    }
    void routed() {
        std::lock_guard lock(mutex_);
        ++routed_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Batch, kBatches> batches_;
    std::size_t filled_ = 0;
    std::size_t routed_ = 0;
    bool closed_ = false;
};

// A thread running `work`, or none (not joinable) when the system has no thread to give.
template <class Work>
std::thread startThread(Work&& work) {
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

}  // namespace

std::optional<ReadError> StreamedConversion::run(std::span<const std::uint8_t> image) {
    if (image.size() >= speculateFrom_) {
        if (const std::optional<SongLayout> declared = SMFIO::declaredLayout(image)) {
            // Most large files are well formed: their events are routed at once, from where
            // the chunks say they lie, and the merge checks every track as it decodes it.
            // When each decoded cleanly to its declared end, checking first would have
            // accepted the file with these very chunks; otherwise it is converted again,
            // checked first, for the verdict and the document that checking gives.
            makeArranger();
            const Merged merged = routeEvents(image, *declared, true);
            if (merged.wellFormed) {
                finish(merged.lastTime);
                return std::nullopt;
            }
            arranger_.reset();
        }
    }
    return runChecked(image);
}

std::optional<ReadError> StreamedConversion::runChecked(std::span<const std::uint8_t> image) {
    auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    const SongLayout& layout = std::get<SongLayout>(scanned);
    makeArranger();
    routeEvents(image, layout, layout.eventCount >= twoThreadsFrom_);
    finish(layout.lastTime);
    return std::nullopt;
}

void StreamedConversion::makeArranger() {
    const Settings& settings = settings_;
    arranger_ = std::make_unique<Arranger>(
        settings, [&settings](int, int) { return std::make_unique<PartText>(settings); });
}

void StreamedConversion::route(Event event) {
    if (settings_.quantize) event.time = quantizeTime(event.time, static_cast<std::uint32_t>(settings_.quantizeUnit));
    arranger_->route(event);
}

void StreamedConversion::finish(std::uint32_t lastTime) {
    // The end marker's time is the latest of the song, quantized like every other.
    route(endMarkerAt(lastTime));
    document_ = std::make_unique<DocumentPieces>(*arranger_, settings_);
}

StreamedConversion::Merged StreamedConversion::routeEvents(std::span<const std::uint8_t> image,
                                                           const SongLayout& layout, bool twoThreads) {
    EventMerger merger(image, layout.tracks, layout.division, kResolution);
    // The merge gives the events in time order: the last one's time is the latest.
    std::uint32_t lastTime = 0;
    const auto done = [&] { return Merged{merger.wellFormed(), lastTime}; };
    if (!twoThreads) {
        for (Event event; merger.next(event);) {
            lastTime = event.time;
            route(event);
        }
        return done();
    }
    // Decoding and merging on one core, routing and spelling on the other. The events reach
    // the arranger in the same order either way, so the document is the same.
    auto pipe = std::make_unique<EventPipe>();
    std::thread decoder = startThread([&] {
        for (bool more = true; more;) {
            EventPipe::Batch& batch = pipe->empty();
            batch.size = 0;
            while (batch.size < EventPipe::kBatchEvents && (more = merger.next(batch.events[batch.size]))) {
                ++batch.size;
            }
            if (batch.size != 0) lastTime = batch.events[batch.size - 1].time;
            pipe->fill();
        }
        pipe->close();
    });
    if (!decoder.joinable()) {  // no thread to spare: decode and route in turn
        for (Event event; merger.next(event);) {
            lastTime = event.time;
            route(event);
        }
        return done();
    }
    const Joiner joiner{decoder};
    // Running out of memory here ends the run; the decoder finishes on its own, since every
    // batch it fills is taken off below even then.
    try {
        for (EventPipe::Batch* batch; (batch = pipe->full()) != nullptr; pipe->routed()) {
            for (std::size_t i = 0; i < batch->size; ++i) route(batch->events[i]);
        }
    } catch (...) {
        for (; pipe->full() != nullptr; pipe->routed()) {
        }
        throw;
    }
    decoder.join();
    return done();
}

}  // namespace mmlify
