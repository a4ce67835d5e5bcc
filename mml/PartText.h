// A part spelled as MML while it is routed: its events go straight to a part writer, so
// that the part never holds them.
#pragma once

#include <string_view>

#include "arranger/PartSink.h"
#include "driver/Settings.h"
#include "mml/PartWriter.h"
#include "mml/TextBuffer.h"

namespace mmlify {

class PartText : public PartSink {
public:
    explicit PartText(const Settings& settings) : writer_(text_, settings) {}
    void append(const Event& event) override { writer_.write(event); }
    // The part's MML so far.
    std::string_view view() const { return text_.view(); }

private:
    TextBuffer text_;  // before the writer, which writes into it
    PartWriter writer_;
};

}  // namespace mmlify
