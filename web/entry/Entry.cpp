// The page's way into the converter, compiled to WebAssembly: the file's bytes and the
// words of the equivalent command line in; the document or the message, the voice map and
// each channel's report out, as plain arrays with their lengths. The words go through the
// command line's own parsing and the conversion is the same pipeline, routed in order on
// the worker's one thread, so the page writes what mmlify writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/CommandLine.h"
#include "pipeline/Conversion.h"
#include "pipeline/VoiceFit.h"
#include "web/entry/SongFacts.h"
#include "web/entry/VoiceMap.h"

#define MMLIFY_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// The host throws from here: the run is abandoned and the module made afresh.
extern "C" __attribute__((import_module("env"), import_name("outOfMemory"))) void hostOutOfMemory();

// Without exceptions both a failed operator new and the converter's own arrays end in
// abort when memory runs out; nothing else in the converter aborts.
extern "C" void abort() {
    hostOutOfMemory();
    __builtin_trap();
}

// Without exceptions, the library's operator new returns null when memory runs out; these
// abort instead, so that nothing is ever written through a null pointer.
void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    abort();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace mmlify;

// The most voices a channel is tried with for the chart of --fit.
constexpr int kChartVoices = 64;

// Statuses, as the command line's exit statuses.
constexpr std::int32_t kDone = 0;
constexpr std::int32_t kRejected = 1;
constexpr std::int32_t kBadOption = 255;

// One channel of the report, as ten 32-bit numbers: the cut notes are dropped or shortened;
// the program is the channel's first program change plus one, or 0.
struct ChannelRecord {
    std::uint32_t channel, writtenParts, notes, cut, needs, steered, needsWithoutPedal, dropped, shortened, program;
};

struct Result {
    std::vector<std::uint8_t> input;
    std::vector<char> words;
    std::string message;
    TextBuffer document;
    VoiceMap map;
    std::vector<ChannelRecord> channels;
    std::vector<SongFacts::Meter> meters;
    // With --fit: the voices chosen for each channel (0 where the file's or the settings'
    // own stand), and for every budget worth asking about, its parts and cut notes.
    std::vector<std::uint32_t> chosen;
    std::vector<std::uint32_t> fitCurve;
    std::string names;  // each channel's name, ended by a NUL byte
};

Result* result = nullptr;

std::uint32_t narrow(std::uint64_t count) { return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count); }

}  // namespace

// Room for the file's bytes; everything of the previous conversion is released.
MMLIFY_EXPORT(mmlify_input) std::uint8_t* mmlifyInput(std::uint32_t size) {
    delete result;
    result = new Result;
    result->input.resize(size);
    return result->input.data();
}

// Room for the command line's words, each ended by a NUL byte; call after mmlify_input.
MMLIFY_EXPORT(mmlify_words) char* mmlifyWords(std::uint32_t size) {
    result->words.assign(size, '\0');
    return result->words.data();
}

// Converts the input with the options among the words (the first word is the program's
// name, the last the input's). Returns 0 with the document, 1 with the reader's message, or
// 255 with the message of a bad option value.
MMLIFY_EXPORT(mmlify_convert) std::int32_t mmlifyConvert() {
    std::vector<char*> argv;
    for (std::size_t i = 0; i < result->words.size(); i += std::string_view(&result->words[i]).size() + 1) {
        argv.push_back(&result->words[i]);
    }
    argv.push_back(nullptr);
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
    switch (line.outcome) {
    case CommandLine::Outcome::BadQuantize:
        result->message = kQuantizeMessage;
        result->message.pop_back();  // its own line end
        return kBadOption;
    case CommandLine::Outcome::BadVoices: result->message = kVoicesMessage; return kBadOption;
    case CommandLine::Outcome::BadFit: result->message = kFitMessage; return kBadOption;
    default: break;
    }

    // Checked first, routed in order on this thread, each part recording its notes for the map.
    ConversionOptions options;
    options.settings = line.settings;
    if (line.fit != 0) {
        // Voice counts up to 64 a channel, or the budget, give the page's chart its range
        // without routing the song hundreds of times.
        auto fitted = fitVoices(result->input, line.settings, std::max(line.fit, kChartVoices));
        if (const ReadError* error = std::get_if<ReadError>(&fitted)) {
            result->message = messageOf(*error);
            return kRejected;
        }
        const VoiceFit& fit = std::get<VoiceFit>(fitted);
        const std::optional<VoiceFit::Choice> choice = fit.choose(static_cast<std::uint64_t>(line.fit));
        if (!choice) {
            result->message = fitTooSmallMessage(line.fit, fit.fewestParts());
            return kBadOption;
        }
        for (std::uint64_t parts = fit.fewestParts(); parts <= fit.enoughParts(); ++parts) {
            result->fitCurve.push_back(narrow(parts));
            result->fitCurve.push_back(narrow(fit.choose(parts)->cut));
        }
        options.settings.startVoices = choice->voices;
        for (int channel = 0; channel < 16; ++channel) {
            const bool chosen = line.settings.startVoices[channel] == Settings::kFileVoices &&
                                choice->voices[channel] != Settings::kFileVoices;
            result->chosen.push_back(chosen ? static_cast<std::uint32_t>(choice->voices[channel]) : 0);
        }
    }
    options.parts = [settings = line.settings](int channel, int part, TextBudget* budget) -> std::unique_ptr<PartText> {
        return std::make_unique<MappedPart>(settings, budget, channel == 0 && part == 0);
    };
    options.reportCuts = true;
    auto converted = convert(result->input, options);
    SongFacts facts = std::holds_alternative<Document>(converted) ? songFacts(result->input) : SongFacts{};
    std::vector<std::uint8_t>().swap(result->input);
    if (const ReadError* error = std::get_if<ReadError>(&converted)) {
        result->message = messageOf(*error);
        return kRejected;
    }
    Document& document = std::get<Document>(converted);
    result->map = voiceMap(document.arranger());
    // The document in one text, and where each written part's heading ("// ch:1 pt:2")
    // starts in it: the lanes are the written parts in the document's order.
    std::size_t lastText = 0;
    std::size_t lane = 0;
    layOutDocument(
        document.arranger(), line.settings,
        [&](std::string_view text) {
            // A part's heading is the last line of the text before it (a channel's first part
            // has the channel's heading above its own).
            const std::size_t lastLine = text.size() < 2 ? std::string_view::npos : text.rfind('\n', text.size() - 2);
            lastText = result->document.size() + (lastLine == std::string_view::npos ? 0 : lastLine + 1);
            result->document.append(text);
        },
        [&](const Part& part) {
            result->map.lanes[lane++].heading = narrow(lastText);
            result->document.append(static_cast<const PartText&>(*part.sink).view());
        });
    result->document.append('\n');  // as the command line ends its output
    std::uint64_t dropped[Arranger::kMidiChannels] = {}, shortened[Arranger::kMidiChannels] = {};
    for (const VoiceMap::Lane& lane : result->map.lanes) {
        for (std::uint32_t i = lane.firstNote; i < lane.firstNote + lane.noteCount; ++i) {
            const std::uint32_t flags = result->map.notes[i].flags;
            dropped[lane.channel] += (flags & VoiceMap::kDropped) != 0;
            shortened[lane.channel] += (flags & (VoiceMap::kCut | VoiceMap::kDropped)) == VoiceMap::kCut;
        }
    }
    for (const ChannelReport& channel : document.report()) {
        const int index = channel.channel - 1;
        result->channels.push_back({static_cast<std::uint32_t>(channel.channel), narrow(channel.writtenParts),
                                    narrow(channel.notes), narrow(channel.cut), narrow(channel.needs),
                                    channel.steered ? 1u : 0u, narrow(channel.needsWithoutPedal),
                                    narrow(dropped[index]), narrow(shortened[index]),
                                    static_cast<std::uint32_t>(facts.programs[index] + 1)});
    }
    result->meters = std::move(facts.meters);
    for (const std::string& name : facts.names) result->names.append(name).push_back('\0');
    return kDone;
}

// The document (with its final line end) after 0, else the message (without one).
MMLIFY_EXPORT(mmlify_text) const char* mmlifyText() {
    return result->message.empty() ? result->document.view().data() : result->message.data();
}
MMLIFY_EXPORT(mmlify_text_size) std::uint32_t mmlifyTextSize() {
    return static_cast<std::uint32_t>(result->message.empty() ? result->document.view().size() : result->message.size());
}

MMLIFY_EXPORT(mmlify_lanes) const VoiceMap::Lane* mmlifyLanes() { return result->map.lanes.data(); }
MMLIFY_EXPORT(mmlify_lane_count) std::uint32_t mmlifyLaneCount() { return narrow(result->map.lanes.size()); }
MMLIFY_EXPORT(mmlify_notes) const VoiceMap::Note* mmlifyNotes() { return result->map.notes.data(); }
MMLIFY_EXPORT(mmlify_note_count) std::uint32_t mmlifyNoteCount() { return narrow(result->map.notes.size()); }
MMLIFY_EXPORT(mmlify_tempos) const VoiceMap::Tempo* mmlifyTempos() { return result->map.tempos.data(); }
MMLIFY_EXPORT(mmlify_tempo_count) std::uint32_t mmlifyTempoCount() { return narrow(result->map.tempos.size()); }
MMLIFY_EXPORT(mmlify_chosen) const std::uint32_t* mmlifyChosen() { return result->chosen.data(); }
MMLIFY_EXPORT(mmlify_chosen_count) std::uint32_t mmlifyChosenCount() { return narrow(result->chosen.size()); }
MMLIFY_EXPORT(mmlify_fit_curve) const std::uint32_t* mmlifyFitCurve() { return result->fitCurve.data(); }
MMLIFY_EXPORT(mmlify_fit_count) std::uint32_t mmlifyFitCount() { return narrow(result->fitCurve.size() / 2); }
MMLIFY_EXPORT(mmlify_meters) const SongFacts::Meter* mmlifyMeters() { return result->meters.data(); }
MMLIFY_EXPORT(mmlify_meter_count) std::uint32_t mmlifyMeterCount() { return narrow(result->meters.size()); }
// The sixteen channels' names, each ended by a NUL byte (empty where the file names none).
MMLIFY_EXPORT(mmlify_names) const char* mmlifyNames() { return result->names.data(); }
MMLIFY_EXPORT(mmlify_names_size) std::uint32_t mmlifyNamesSize() { return narrow(result->names.size()); }
MMLIFY_EXPORT(mmlify_channels) const ChannelRecord* mmlifyChannels() { return result->channels.data(); }
MMLIFY_EXPORT(mmlify_channel_count) std::uint32_t mmlifyChannelCount() { return narrow(result->channels.size()); }

// The message the command line prints when memory runs out (0) or a file can't be read (1),
// ended by a NUL byte.
MMLIFY_EXPORT(mmlify_message) const char* mmlifyMessage(std::int32_t which) {
    return which == 0 ? kMemoryMessage : kReadMessage;
}

// Releases everything of the last conversion.
MMLIFY_EXPORT(mmlify_release) void mmlifyRelease() {
    delete result;
    result = nullptr;
}
