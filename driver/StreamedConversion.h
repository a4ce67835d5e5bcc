// The command line's conversion: straight from the image to the document's pieces, with
// no song and no part's events kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arranger/Arranger.h"
#include "driver/Settings.h"
#include "mml/DocumentWriter.h"
#include "mml/TextBudget.h"
#include "mml/VoiceReport.h"
#include "smf/ReadError.h"
#include "smf/SMFIO.h"

namespace mmlify {

// The whole conversion straight from the image, for the command line: the tracks are merged
// as they are decoded, each event goes to the parts at once, and each part is spelled as MML
// as its events arrive, so that neither the song nor any part's events are kept. The
// document is the one that readSong and writeSong give.
class StreamedConversion {
public:
    // Songs of at least `twoThreadsFrom` events are routed on a second thread while they are
    // decoded, the decoding thread routing a few channels besides; below that, starting a
    // thread costs more than it saves. Images of at least
    // `speculateFrom` bytes are routed before they are checked, from where their chunk
    // headers say the tracks lie, and checked by that decoding itself.
    static constexpr std::uint64_t kTwoThreadsFrom = 1 << 16;
    static constexpr std::uint64_t kSpeculateFrom = 1 << 20;
    // Routing before the check is a bet that the file is sound. The parts' text it may
    // write is bounded by this many bytes for each byte of the image, and this many more:
    // far beyond what sound files give (their MML is at most a little over twice their
    // size), so that a damaged file whose times run away costs little before it is checked.
    static constexpr std::uint64_t kBetTextPerByte = 8;
    static constexpr std::uint64_t kBetTextBesides = 16 << 20;
    explicit StreamedConversion(const Settings& settings, std::uint64_t twoThreadsFrom = kTwoThreadsFrom,
                                std::uint64_t speculateFrom = kSpeculateFrom)
        : settings_(settings), twoThreadsFrom_(twoThreadsFrom), speculateFrom_(speculateFrom) {}

    // Converts the image, or says why it is rejected. Throws std::bad_alloc when memory
    // runs out.
    std::optional<ReadError> run(std::span<const std::uint8_t> image);

    // The document, as pieces to be written one after another (valid while this lives).
    const std::vector<std::string_view>& document() const { return document_->pieces(); }
    // How each channel's notes fared in the voice allocation.
    std::vector<ChannelReport> report() const { return voiceReport(*arranger_); }

private:
    // Routes the tracks where the chunk headers say they lie, before the file is checked:
    // true when every track decoded cleanly to its declared end. False, with nothing kept,
    // as soon as a track is found damaged, and when routing runs out of memory or of the
    // text that the bet may write: the checked conversion then decides.
    bool routeBeforeChecking(std::span<const std::uint8_t> image, const SongLayout& declared);
    // Checks the whole file first, then converts it.
    std::optional<ReadError> runChecked(std::span<const std::uint8_t> image);
    std::unique_ptr<Arranger> makeArranger();
    // Routes the events of the merged tracks in order, then the end marker, into new
    // arrangers, decoding on a second thread when asked. True when every track decoded
    // cleanly to the end of its span; when `untilDamaged`, routing stops at the first track
    // that does not.
    bool routeEvents(std::span<const std::uint8_t> image, const SongLayout& layout, bool twoThreads,
                     bool untilDamaged);
    // Gathers the routed channels and lays out the document.
    void finish();

    Settings settings_;
    std::uint64_t twoThreadsFrom_;
    std::uint64_t speculateFrom_;
    // What the parts may still write when they are routed before the check; none when the
    // file was checked first.
    std::optional<TextBudget> bet_;
    std::unique_ptr<Arranger> arranger_;
    std::unique_ptr<Arranger> other_;  // routes the channels of the routing thread
    std::unique_ptr<DocumentPieces> document_;
};

}  // namespace mmlify
