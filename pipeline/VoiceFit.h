// Fits a song to a sound chip: the channels' starting voice counts (as --voices sets them),
// and the channels left out (as --omit does), that lose the fewest notes while the document
// writes at most a given number of parts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "settings/Settings.h"
#include "smf/ReadError.h"

namespace mmlify {

class VoiceFit {
public:
    // One choice: the start voices (kFileVoices where the settings' own stand, and for a
    // channel left out), the channels left out (bit c for channel c, those of the settings
    // among them), the parts the document then writes, the notes it cuts in the channels it
    // writes and the notes of the channels left out.
    struct Choice {
        std::array<std::int16_t, 16> voices{};
        std::uint16_t omitted = 0;
        std::uint64_t parts = 0;
        std::uint64_t cut = 0;
        std::uint64_t omittedNotes = 0;
        // The notes lost: cut short, or on a channel left out.
        std::uint64_t lost() const { return cut + omittedNotes; }
    };

    // The fewest parts that any choice writes, and the parts written when every channel has
    // the voices it needs: the budgets worth asking about.
    std::uint64_t fewestParts() const { return fewest_; }
    std::uint64_t enoughParts() const { return enough_; }

    // The best choice within `parts`: the fewest notes lost, then the fewest parts, then the
    // fewest channels left out, then leaving out the higher-numbered channels, then the most
    // voices on the lowest channels. Nothing when even the fewest parts are more.
    std::optional<Choice> choose(std::uint64_t parts) const;

private:
    friend std::variant<VoiceFit, ReadError> fitVoices(std::span<const std::uint8_t>, const Settings&, int);

    // What a choice costs, compared in this order: notes lost, parts, channels left out, and
    // which: channel c left out weighs 2^(15 - c), so that a lower sum keeps lower channels.
    struct Cost {
        std::uint64_t lost, parts, omitted, omittedWeight;
        friend auto operator<=>(const Cost&, const Cost&) = default;
        Cost operator+(const Cost& other) const {
            return {lost + other.lost, parts + other.parts, omitted + other.omitted, omittedWeight + other.omittedWeight};
        }
    };
    static constexpr Cost kNone = {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};

    // One way to take a channel: with `voices` (kFileVoices: as set), or left out.
    struct Option {
        std::int16_t voices;
        bool omitted;
        Cost cost;
        std::uint64_t cut;  // its notes cut short, when it is written
    };
    // A channel whose voices, or whether it is left out, are chosen: its options, those
    // with more voices first and leaving it out last.
    struct ChosenChannel {
        int channel;
        std::uint64_t notes;
        std::vector<Option> options;
    };

    // The parts the document writes when the channels write `parts`: one at least when the
    // tempo changes would have no part else.
    std::uint64_t written(std::uint64_t parts) const { return parts == 0 && tempoAlone_ ? 1 : parts; }

    Settings settings_;
    std::vector<ChosenChannel> channels_;
    // The channels whose choice is made already: by the file, --voices or --omit.
    Cost fixed_{};
    std::uint64_t fixedCut_ = 0, fixedOmittedNotes_ = 0;
    std::uint64_t fewest_ = 0;
    std::uint64_t enough_ = 0;
    bool tempoAlone_ = false;  // under --tempo first, a song with tempo changes
    // suffix_[i][b]: the best cost of the chosen channels from the i-th on within b parts.
    std::vector<std::vector<Cost>> suffix_;
};

// Routes the song with the settings, and with every voice count that can matter on the
// channels whose voices may be chosen (those with notes whose voice count neither the file
// nor the settings set), up to `mostParts` voices, and with every channel left out. A
// channel may be left out unless --voices names it. Throws std::bad_alloc when memory runs
// out.
std::variant<VoiceFit, ReadError> fitVoices(std::span<const std::uint8_t> image, const Settings& settings,
                                            int mostParts);

}  // namespace mmlify
