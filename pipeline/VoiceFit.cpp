#include "pipeline/VoiceFit.h"

#include <algorithm>
#include <cstdint>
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

    // As the settings have it: which channels the file steers, and what each needs; and
    // with every channel left out: the parts each still writes then (channel 1's tempo).
    std::vector<std::unique_ptr<Arranger>> baseline;
    baseline.push_back(countingArranger(settings));
    Settings allOmitted = settings;
    allOmitted.omitted = 0xFFFF;
    baseline.push_back(countingArranger(allOmitted));
    routeAll(baseline);
    const Arranger& asSet = *baseline[0];
    const Arranger& omitted = *baseline[1];

    VoiceFit fit;
    fit.settings_ = settings;
    std::uint64_t most = 1;
    std::vector<int> free;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        const VoiceUse& use = asSet.use[channel];
        const bool leftOut = ((settings.omitted >> channel) & 1) != 0;
        const bool named = settings.startVoices[channel] != Settings::kFileVoices;
        const std::uint64_t parts = writtenParts(asSet, channel);
        if (leftOut) {
            fit.fixed_ = fit.fixed_ + VoiceFit::Cost{use.notes, parts, 0, 0};
            fit.fixedOmittedNotes_ += use.notes;
        } else if (use.notes > 0 && !use.steered && !named) {
            free.push_back(channel);
            most = std::max(most, use.needs);
        } else if (named || (use.notes == 0 && parts == writtenParts(omitted, channel))) {
            // Named by --voices (never left out), or nothing to gain by leaving it out.
            fit.fixed_ = fit.fixed_ + VoiceFit::Cost{use.cut, parts, 0, 0};
            fit.fixedCut_ += use.cut;
        } else {
            fit.channels_.push_back({channel, use.notes, {{Settings::kFileVoices, false, {use.cut, parts, 0, 0}, use.cut}}});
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
        VoiceFit::ChosenChannel costs{channel, asSet.use[channel].notes, {}};
        const auto needs = static_cast<int>(std::max<std::uint64_t>(asSet.use[channel].needs, 1));
        for (int voices = std::min(needs, counts); voices >= 1; --voices) {
            const std::uint64_t cut = tried[voices - 1]->use[channel].cut;
            costs.options.push_back(
                {static_cast<std::int16_t>(voices), false, {cut, writtenParts(*tried[voices - 1], channel), 0, 0}, cut});
        }
        fit.channels_.push_back(std::move(costs));
    }
    // Channels in order, each with leaving it out as its last option.
    std::sort(fit.channels_.begin(), fit.channels_.end(),
              [](const VoiceFit::ChosenChannel& a, const VoiceFit::ChosenChannel& b) { return a.channel < b.channel; });
    for (VoiceFit::ChosenChannel& channel : fit.channels_) {
        const std::uint64_t weight = std::uint64_t{1} << (Arranger::kMidiChannels - 1 - channel.channel);
        channel.options.push_back(
            {Settings::kFileVoices, true, {channel.notes, writtenParts(omitted, channel.channel), 1, weight}, 0});
    }

    // The best costs from each channel on, for every budget of their parts.
    std::uint64_t room = 0, fewestChosen = 0;
    for (const VoiceFit::ChosenChannel& channel : fit.channels_) {
        std::uint64_t largest = 0, smallest = UINT64_MAX;
        for (const VoiceFit::Option& option : channel.options) {
            largest = std::max(largest, option.cost.parts);
            smallest = std::min(smallest, option.cost.parts);
        }
        room += largest;
        fewestChosen += smallest;
    }
    fit.suffix_.assign(fit.channels_.size() + 1, std::vector<VoiceFit::Cost>(room + 1, VoiceFit::Cost{0, 0, 0, 0}));
    for (std::size_t i = fit.channels_.size(); i-- > 0;) {
        for (std::uint64_t budget = 0; budget <= room; ++budget) {
            VoiceFit::Cost best = VoiceFit::kNone;
            for (const VoiceFit::Option& option : fit.channels_[i].options) {
                if (option.cost.parts > budget) continue;
                const VoiceFit::Cost rest = fit.suffix_[i + 1][budget - option.cost.parts];
                if (rest == VoiceFit::kNone) continue;
                best = std::min(best, option.cost + rest);
            }
            fit.suffix_[i][budget] = best;
        }
    }
    // Under --tempo first the tempo changes take no part of their own, unless no part is
    // written at all: then channel 1's first part carries them.
    fit.tempoAlone_ = settings.tempoFirst && tempo;
    fit.fewest_ = fit.written(fit.fixed_.parts + fewestChosen);
    fit.enough_ = fit.written(fit.fixed_.parts + room);
    return fit;
}

std::optional<VoiceFit::Choice> VoiceFit::choose(std::uint64_t parts) const {
    if (parts < fewest_) return std::nullopt;
    std::uint64_t budget = std::min<std::uint64_t>(parts - std::min(parts, fixed_.parts), suffix_.front().size() - 1);
    Choice choice;
    choice.voices = settings_.startVoices;
    choice.omitted = settings_.omitted;
    choice.cut = fixedCut_;
    choice.omittedNotes = fixedOmittedNotes_;
    const Cost target = suffix_.front()[budget];
    // Lowest channels first, each with the most voices that still reach the best cost (the
    // cost says which channels are left out).
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const ChosenChannel& channel = channels_[i];
        for (const Option& option : channel.options) {
            if (option.cost.parts > budget) continue;
            const Cost rest = suffix_[i + 1][budget - option.cost.parts];
            if (rest == kNone || option.cost + rest != suffix_[i][budget]) continue;
            choice.voices[channel.channel] = option.voices;
            if (option.omitted) {
                choice.omitted |= static_cast<std::uint16_t>(1u << channel.channel);
                choice.omittedNotes += channel.notes;
            } else {
                choice.cut += option.cut;
            }
            budget -= option.cost.parts;
            break;
        }
    }
    choice.parts = written(fixed_.parts + target.parts);
    return choice;
}

}  // namespace mmlify
