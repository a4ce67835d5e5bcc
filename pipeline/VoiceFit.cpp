#include "pipeline/VoiceFit.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "arranger/Arranger.h"
#include "mml/DocumentWriter.h"
#include "pipeline/DiscardingPart.h"
#include "pipeline/EventStream.h"
#include "pipeline/NewestCuts.h"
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
    bool tempo = false;  // whether the song changes its tempo anywhere
    // Routes the song laid out as `layout` into `arrangers` and `cuts`, up to the first
    // damaged track when `untilDamaged`: whether every track decoded cleanly.
    const auto routeAll = [&](const SongLayout& layout, bool untilDamaged,
                              std::vector<std::unique_ptr<Arranger>>& arrangers, NewestCuts* cuts) {
        EventStream events(image, layout, settings, untilDamaged);
        for (Event event; events.next(event);) {
            tempo |= event.status == Status::kSystem && (event.channel & 0x0F) == SystemKind::kTempo;
            for (const auto& arranger : arrangers) arranger->route(event);
            if (cuts) cuts->route(event);
        }
        return events.wellFormed();
    };

    // As the settings have it: which channels the file steers, and what each needs. Beside
    // it, every voice count of the channels whose voices may be chosen under the
    // newest-note rule is counted in the same pass; a channel that carries the tempo under
    // --tempo first is routed instead.
    std::uint16_t counted = 0;
    for (int channel = 0; channel < Arranger::kMidiChannels; ++channel) {
        const bool chosen = ((settings.omitted >> channel) & 1) == 0 && settings.startVoices[channel] == Settings::kFileVoices &&
                            settings.keep[channel] == KeepRule::Newest;
        const bool carrier = settings.tempoFirst && settings.tempoChannel == channel;
        if (chosen && !carrier) counted |= static_cast<std::uint16_t>(1u << channel);
    }
    const int bound = std::max(1, mostParts);
    std::vector<std::unique_ptr<Arranger>> baseline;
    std::unique_ptr<NewestCuts> everyCount;
    const auto firstPass = [&](const SongLayout& layout, bool untilDamaged) {
        // What a pass given up holds goes first.
        baseline.clear();
        everyCount.reset();
        baseline.push_back(countingArranger(settings));
        everyCount = std::make_unique<NewestCuts>(counted, bound, settings.hold);
        tempo = false;
        return routeAll(layout, untilDamaged, baseline, counted != 0 ? everyCount.get() : nullptr);
    };
    // Most files are sound: routing the tracks where the chunk headers say they lie saves
    // walking them twice, for a file whose tracks all decode cleanly there would pass the
    // check with these very chunks. Any other is checked first, as is one whose routing
    // runs out of memory (a damaged file the check refuses without routing it), and every
    // file where running out of memory can't be caught.
    std::optional<SongLayout> layout;
#if defined(__cpp_exceptions)
    layout = SMFIO::declaredLayout(image);
    if (layout) {
        try {
            if (!firstPass(*layout, true)) layout.reset();
        } catch (const std::bad_alloc&) {
            layout.reset();
        } catch (const std::length_error&) {
            layout.reset();
        }
    }
#endif
    if (!layout) {
        auto scanned = SMFIO::scan(image, static_cast<std::int32_t>(kResolution));
        if (const ReadError* error = std::get_if<ReadError>(&scanned)) return *error;
        layout = std::move(std::get<SongLayout>(scanned));
        firstPass(*layout, false);
    }
    const Arranger& asSet = *baseline[0];
    const NewestCuts& cuts = *everyCount;
    // A channel left out still writes the part that carries the tempo changes, if any: channel
    // 1's first, or under --tempo first the part the settings name.
    const auto leftOutParts = [&](int channel) -> std::uint64_t {
        if (!tempo) return 0;
        if (!settings.tempoFirst) return channel == 0 ? 1 : 0;
        return settings.tempoChannel == channel ? 1 : 0;
    };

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
        } else if (named || (use.notes == 0 && parts == leftOutParts(channel))) {
            // Named by --voices (never left out), or nothing to gain by leaving it out.
            fit.fixed_ = fit.fixed_ + VoiceFit::Cost{use.cut, parts, 0, 0};
            fit.fixedCut_ += use.cut;
        } else {
            fit.channels_.push_back({channel, use.notes, {{Settings::kFileVoices, false, {use.cut, parts, 0, 0}, use.cut}}});
        }
    }

    // Every voice count that can matter: more voices than the budget, or than a channel
    // needs, gain nothing. A counted channel's parts follow from the events every part gets;
    // the others are routed, arranger k - 1 starting each with k voices.
    const auto counts = static_cast<int>(std::min<std::uint64_t>(most, static_cast<std::uint64_t>(mostParts)));
    const auto isCounted = [&](int channel) {
        return ((counted >> channel) & 1) != 0 && asSet.broadcasts[channel] >= 1;
    };
    std::uint16_t routed = 0;
    for (const int channel : free) {
        if (!isCounted(channel)) routed |= static_cast<std::uint16_t>(1u << channel);
    }
    std::vector<std::unique_ptr<Arranger>> tried;
    for (int voices = 1; voices <= counts && routed != 0; ++voices) {
        Settings with = settings;
        for (const int channel : free) with.startVoices[channel] = static_cast<std::int16_t>(voices);
        tried.push_back(countingArranger(with));
        tried.back()->routeOnly(routed);
    }
    if (!tried.empty()) routeAll(*layout, false, tried, nullptr);
    for (const int channel : free) {
        VoiceFit::ChosenChannel costs{channel, asSet.use[channel].notes, {}};
        const auto needs = static_cast<int>(std::max<std::uint64_t>(asSet.use[channel].needs, 1));
        for (int voices = std::min(needs, counts); voices >= 1; --voices) {
            const bool fast = isCounted(channel);
            const std::uint64_t cut = fast ? cuts.cut(channel, voices) : tried[voices - 1]->use[channel].cut;
            const std::uint64_t parts = fast ? cuts.writtenParts(channel, voices, asSet.broadcasts[channel])
                                             : writtenParts(*tried[voices - 1], channel);
            costs.options.push_back({static_cast<std::int16_t>(voices), false, {cut, parts, 0, 0}, cut});
        }
        fit.channels_.push_back(std::move(costs));
    }
    // Channels in order, each with leaving it out as its last option.
    std::sort(fit.channels_.begin(), fit.channels_.end(),
              [](const VoiceFit::ChosenChannel& a, const VoiceFit::ChosenChannel& b) { return a.channel < b.channel; });
    for (VoiceFit::ChosenChannel& channel : fit.channels_) {
        const std::uint64_t weight = std::uint64_t{1} << (Arranger::kMidiChannels - 1 - channel.channel);
        channel.options.push_back(
            {Settings::kFileVoices, true, {channel.notes, leftOutParts(channel.channel), 1, weight}, 0});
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
