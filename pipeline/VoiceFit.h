// Fits a song to a sound chip: the channels' starting voice counts (as --voices sets them)
// that cut the fewest notes while the document writes at most a given number of parts.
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
    // One choice: the start voices (kFileVoices where the settings' own stand), the parts
    // the document then writes and the notes it cuts.
    struct Choice {
        std::array<std::int16_t, 16> voices{};
        std::uint64_t parts = 0;
        std::uint64_t cut = 0;
    };

    // The fewest parts that any choice writes, and the parts written when every channel has
    // the voices it needs: the budgets worth asking about.
    std::uint64_t fewestParts() const { return fewest_; }
    std::uint64_t enoughParts() const { return enough_; }

    // The best choice within `parts`: the fewest notes cut, then the fewest parts, then the
    // most voices on the lowest channels. Nothing when even the fewest voices write more.
    std::optional<Choice> choose(std::uint64_t parts) const;

private:
    friend std::variant<VoiceFit, ReadError> fitVoices(std::span<const std::uint8_t>, const Settings&, int);

    // A channel whose voices are chosen: its cut notes and written parts with 1, 2, ...
    // voices, up to those it needs.
    struct ChosenChannel {
        int channel;
        std::vector<std::uint64_t> cut, parts;
    };
    // (cut, parts), compared in that order.
    struct Cost {
        std::uint64_t cut, parts;
        friend auto operator<=>(const Cost&, const Cost&) = default;
    };
    static constexpr Cost kNone = {UINT64_MAX, UINT64_MAX};

    // The parts the document writes when the channels write `parts`: one at least when the
    // tempo changes would have no part else.
    std::uint64_t written(std::uint64_t parts) const { return parts == 0 && tempoAlone_ ? 1 : parts; }

    Settings settings_;
    std::vector<ChosenChannel> channels_;
    Cost fixed_{};  // the channels whose voices are not chosen: set by the file, or by the settings
    std::uint64_t fewest_ = 0;
    std::uint64_t enough_ = 0;
    bool tempoAlone_ = false;  // under --tempo first, a song with tempo changes
    // suffix_[i][b]: the best cost of the chosen channels from the i-th on within b parts.
    std::vector<std::vector<Cost>> suffix_;
};

// Routes the song with the settings, and with every voice count that can matter on the
// channels whose voices may be chosen (those with notes whose voice count neither the file
// nor the settings set), up to `mostParts` voices. Throws std::bad_alloc when memory runs out.
std::variant<VoiceFit, ReadError> fitVoices(std::span<const std::uint8_t> image, const Settings& settings,
                                            int mostParts);

}  // namespace mmlify
