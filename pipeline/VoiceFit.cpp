#include "pipeline/VoiceFit.h"

#include <algorithm>
#include <memory>

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"
#include "pipeline/DiscardingPart.h"
#include "pipeline/EventStream.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

std::uint64_t writtenParts(const Arranger& arranger, int channel) {
    std::uint64_t parts = 0;
    for (const Part& part : arranger.channels[channel].parts) parts += isWritten(part);
    return parts;
}

}  // namespace

std::variant<VoiceFit, ReadError> fitVoices(std::span<const std::uint8_t> image, const Settings& settings,
                                            int mostParts) {
    const auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
    if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
    const SongLayout& layout = std::get<SongLayout>(scanned);
    bool tempo = false;  // whether the song changes its tempo anywhere
    const auto routeAll = [&](std::vector<std::unique_ptr<Arranger>>& arrangers) {
        EventStream events(image, layout, settings, false);
        for (Event event; events.next(event);) {
            tempo |= event.status == Status::kSystem && (event.channel & 0x0F) == SystemKind::kTempo;
            for (const auto& arranger : arrangers) arranger->route(event);
        }
    };

    // As the settings have it: which channels the file steers, and what each needs.
    std::vector<std::unique_ptr<Arranger>> baseline;
    baseline.push_back(countingArranger(settings));
    routeAll(baseline);
    const Arranger& asSet = *baseline.front();

    VoiceFit fit;
    fit.settings_ = settings;
    std::uint64_t most = 1;
    std::vector<int> free;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        const VoiceUse& use = asSet.use[channel];
        if (use.notes > 0 && !use.steered && settings.startVoices[channel] == Settings::kFileVoices) {
            free.push_back(channel);
            most = std::max(most, use.needs);
        } else {
            fit.fixed_.cut += use.cut;
            fit.fixed_.parts += writtenParts(asSet, channel);
        }
    }

    // Every voice count that can matter, all channels at once: arranger k - 1 starts every
    // free channel with k voices. More voices than the budget, or than a channel needs, gain
    // nothing.
    const auto counts = static_cast<int>(std::min<std::uint64_t>(most, static_cast<std::uint64_t>(mostParts)));
    std::vector<std::unique_ptr<Arranger>> tried;
    for (int voices = 1; voices <= counts && !free.empty(); ++voices) {
        Settings with = settings;
        for (const int channel : free) with.startVoices[channel] = static_cast<std::int16_t>(voices);
        tried.push_back(countingArranger(with));
    }
    if (!tried.empty()) routeAll(tried);
    for (const int channel : free) {
        VoiceFit::ChosenChannel costs{channel, {}, {}};
        const auto needs = static_cast<int>(std::max<std::uint64_t>(asSet.use[channel].needs, 1));
        for (int voices = 1; voices <= std::min(needs, counts); ++voices) {
            costs.cut.push_back(tried[voices - 1]->use[channel].cut);
            costs.parts.push_back(writtenParts(*tried[voices - 1], channel));
        }
        fit.channels_.push_back(std::move(costs));
    }

    // The best costs from each channel on, for every budget of their parts.
    std::uint64_t room = 0, fewestFree = 0;
    for (const VoiceFit::ChosenChannel& channel : fit.channels_) {
        room += *std::max_element(channel.parts.begin(), channel.parts.end());
        fewestFree += *std::min_element(channel.parts.begin(), channel.parts.end());
    }
    fit.suffix_.assign(fit.channels_.size() + 1, std::vector<VoiceFit::Cost>(room + 1, VoiceFit::Cost{0, 0}));
    for (std::size_t i = fit.channels_.size(); i-- > 0;) {
        const VoiceFit::ChosenChannel& channel = fit.channels_[i];
        for (std::uint64_t budget = 0; budget <= room; ++budget) {
            VoiceFit::Cost best = VoiceFit::kNone;
            for (std::size_t v = 0; v < channel.parts.size(); ++v) {
                if (channel.parts[v] > budget) continue;
                const VoiceFit::Cost rest = fit.suffix_[i + 1][budget - channel.parts[v]];
                if (rest == VoiceFit::kNone) continue;
                best = std::min(best, VoiceFit::Cost{channel.cut[v] + rest.cut, channel.parts[v] + rest.parts});
            }
            fit.suffix_[i][budget] = best;
        }
    }
    // Under --tempo first the tempo changes take no part of their own, unless no part is
    // written at all: then channel 1's first part carries them.
    fit.tempoAlone_ = settings.tempoFirst && tempo;
    fit.fewest_ = fit.written(fit.fixed_.parts + fewestFree);
    fit.enough_ = fit.written(fit.fixed_.parts + room);
    return fit;
}

std::optional<VoiceFit::Choice> VoiceFit::choose(std::uint64_t parts) const {
    if (parts < fewest_) return std::nullopt;
    std::uint64_t budget = std::min<std::uint64_t>(parts - fixed_.parts, suffix_.front().size() - 1);
    Choice choice;
    choice.voices = settings_.startVoices;
    const Cost target = suffix_.front()[budget];
    // Lowest channels first, each with the most voices that still reach the best cost.
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const ChosenChannel& channel = channels_[i];
        for (std::size_t v = channel.parts.size(); v-- > 0;) {
            if (channel.parts[v] > budget) continue;
            const Cost rest = suffix_[i + 1][budget - channel.parts[v]];
            if (rest == kNone || Cost{channel.cut[v] + rest.cut, channel.parts[v] + rest.parts} != suffix_[i][budget]) {
                continue;
            }
            choice.voices[channel.channel] = static_cast<std::int16_t>(v + 1);
            budget -= channel.parts[v];
            break;
        }
    }
    choice.parts = written(fixed_.parts + target.parts);
    choice.cut = fixed_.cut + target.cut;
    return choice;
}

}  // namespace mmlify
