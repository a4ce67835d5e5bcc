// Stands in for a part's sink while the note placed in it may yet come to nothing: what the
// part receives meanwhile waits here, and goes on to the part's own sink once the note is
// written or given up.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "arranger/PartSink.h"

namespace mmlify {

class HeldBackSink : public PartSink {
public:
    explicit HeldBackSink(std::unique_ptr<PartSink> sink) : sink_(std::move(sink)) {}

    void append(const Event& event) override { waiting_.push_back(event); }
    // Nothing is cut in a part while it waits: its note is the one that would be.
    void noteCut() override {}
    void keep() override { sink_->keep(); }
    void omit() override { sink_->omit(); }

    // The part's own sink, after `first` (when given) and what waited.
    std::unique_ptr<PartSink> release(const Event* first) {
        if (first != nullptr) sink_->append(*first);
        for (const Event& event : waiting_) sink_->append(event);
        waiting_.clear();
        return std::move(sink_);
    }
    // Stands in for another part's sink, once released.
    void holdBack(std::unique_ptr<PartSink> sink) { sink_ = std::move(sink); }

private:
    std::unique_ptr<PartSink> sink_;
    std::vector<Event> waiting_;
};

}  // namespace mmlify
