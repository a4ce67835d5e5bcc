// A part spelled as MML while it is routed: its events go straight to a part writer, so
// that the part never holds them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "arranger/PartSink.h"
#include "settings/Settings.h"
#include "mml/PartWriter.h"
#include "mml/TidyCommands.h"
#include "mml/TextBuffer.h"

namespace mmlify {

class PartText : public PartSink {
public:
    // The part's text grows within `budget` when one is given; with `countNotes`, its notes
    // and short values are counted as they are written.
    explicit PartText(const Settings& settings, TextBudget* budget = nullptr, bool countNotes = false)
        : text_(budget),
          writer_(text_, settings, countNotes),
          tidy_(settings.tidy ? std::make_unique<TidyCommands>() : nullptr) {}

    void append(const Event& event) override {
        if (omitted_ && !carriedWhenOmitted(event)) return;
        // A part of two events or fewer is not written, and spelling it could cost much
        // (its end may lie hours after its start): the first two wait for a third.
        if (count_ < kHeld) {
            held_[count_++] = event;
            return;
        }
        if (count_ == kHeld) {
            for (const Event& first : held_) write(first);
            ++count_;
        }
        write(event);
    }

    // Spells what waited: the part is written however few events it gets.
    void keep() override {
        if (count_ > kHeld) return;
        for (std::size_t i = 0; i < count_; ++i) write(held_[i]);
        count_ = kHeld + 1;
    }

    void omit() override { omitted_ = true; }
    bool omitted() const { return omitted_; }

    // The part's MML so far; empty while it holds two events or fewer, unless it is kept.
    std::string_view view() const { return text_.view(); }
    // What that MML writes, when the part counts it.
    const TextNotes& notes() const { return writer_.notes(); }

private:
    static constexpr std::size_t kHeld = 2;

    void write(const Event& event) {
        if (tidy_) [[unlikely]] {
            tidy_->append(event, writer_);
        } else {
            writer_.write(event);
        }
    }

    // What the part of a channel left out still writes: the tempo, loop markers, its end.
    static bool carriedWhenOmitted(const Event& event) {
        return event.status == Status::kPartTempo || event.status == Status::kPartEnd ||
               ((event.status & 0xF0) == Status::kControlChange && event.data1 == Controller::kLoopMarker);
    }

    TextBuffer text_;  // before the writer, which writes into it
    PartWriter writer_;
    std::unique_ptr<TidyCommands> tidy_;  // with --tidy
    std::array<Event, kHeld> held_{};
    std::size_t count_ = 0;
    bool omitted_ = false;
};

}  // namespace mmlify
