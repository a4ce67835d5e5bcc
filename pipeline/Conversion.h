// The conversion of a MIDI file's image into the MML document, for the command line, the
// page and the tests: the tracks are merged by time as they are decoded, each event goes
// straight to the arranger, and each part spells its MML as its events arrive, so that
// neither the song nor any part's events are ever held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"
#include "mml/PartText.h"
#include "mml/TextBudget.h"
#include "mml/TextNotes.h"
#include "mml/VoiceReport.h"
#include "pipeline/NoteStarts.h"
#include "pipeline/Routing.h"
#include "settings/Settings.h"
#include "smf/ReadError.h"
#include "smf/TrackObserver.h"

namespace mmlify {

// Makes the sink of part `part` (from 0) of MIDI channel `channel`, whose text grows within
// `budget` when one is given.
using PartTextMaker = std::function<std::unique_ptr<PartText>(int channel, int part, TextBudget* budget)>;

struct ConversionOptions {
    static constexpr std::uint64_t kNever = UINT64_MAX;
    // Routing before the check assumes that the file is sound. The parts' text it may
    // write is bounded by this many bytes for each byte of the image, and this many more:
    // far beyond what sound files give (their MML is at most a little over twice their
    // size), so that a damaged file whose times run away costs little before it is checked.
    static constexpr std::uint64_t kUncheckedTextPerByte = 8;
    static constexpr std::uint64_t kUncheckedTextBesides = 16 << 20;

    Settings settings;
    // Images of at least this many bytes are routed at once, from where their chunk headers
    // say the tracks lie, and checked by that decoding itself; smaller ones are checked
    // first. Only where the build has exceptions: routing before the check gives up by
    // running out of memory.
    std::uint64_t routeBeforeCheckingFrom = kNever;
    // How the events reach the parts; in order on this thread when not given.
    const Routing* routing = nullptr;
    // The parts' sinks, plain PartText when not given; with `reportCuts`, each is told of
    // the notes cut short in it (the page draws them).
    PartTextMaker partMaker;
    bool reportCuts = false;
    // When given, it counts the note starts of the song as the conversion decodes it (those
    // of the decoding whose document is returned), so that the grids' moves need no pass of
    // their own.
    NoteStarts* noteStarts = nullptr;
    // When given, it sees the tracks of that same decoding as they are decoded (the page's
    // song facts), so that they need no pass of their own.
    TrackObserver* trackObserver = nullptr;
    // The parts (those made without partMaker) count their notes and short values as they
    // spell them (see Document::notes), so that no one reads the text again for them.
    bool countNotes = false;
};

// A converted file's document: its pieces in order, pointing into the parts it owns, and
// how each channel's notes fared.
class Document {
public:
    Document(std::unique_ptr<TextBudget> budget, std::unique_ptr<Arranger> arranger, const Settings& settings);

    // The document, as pieces to be written one after another.
    const std::vector<std::string_view>& pieces() const { return pieces_.pieces(); }
    // The routed parts and channels.
    const Arranger& arranger() const { return *arranger_; }
    Arranger& arranger() { return *arranger_; }
    // How each channel's notes fared in the voice allocation.
    std::vector<ChannelReport> report() const { return voiceReport(*arranger_); }
    // What the document writes, as countTextNotes reads its text; converted with countNotes.
    TextNotes notes() const;

private:
    Settings settings_;
    std::unique_ptr<TextBudget> budget_;  // where the parts' text grew, when routed before the check
    std::unique_ptr<Arranger> arranger_;
    DocumentPieces pieces_;
};

// The document, or the reason the reader rejects the file. Throws std::bad_alloc when
// memory runs out (where the build has no exceptions, the program aborts instead).
std::variant<Document, ReadError> convert(std::span<const std::uint8_t> image, const ConversionOptions& options);

}  // namespace mmlify
