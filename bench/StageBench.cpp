// Speed of each stage of a conversion on a generated realistic song of 10 MB: the checking
// walk, the merge, routing, spelling the parts, the whole conversion (keeping the newest
// notes or the highest, with the grid that --report suggests, and choosing the voices of a
// held song for --fit); routing against the number of sounding notes; and the way back:
// reading the song's MML, and its MIDI file.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arranger/Arranger.h"
#include "bench/SongGenerator.h"
#include "driver/Run.h"
#include "driver/ThreadedRouting.h"
#include "mml/MmlReader.h"
#include "mml/PartWriter.h"
#include "pipeline/Conversion.h"
#include "pipeline/GridReport.h"
#include "pipeline/MidiFromMml.h"
#include "pipeline/NoteStarts.h"
#include "pipeline/VoiceFit.h"
#include "smf/SMFIO.h"

namespace mmlify {
namespace {

const bench::Bytes& image() {
    static const bench::Bytes bytes = bench::realisticSong(10u << 20);
    return bytes;
}

// The song's events in the order the parts receive them, end marker included.
const std::vector<Event>& song() {
    static const std::vector<Event> events = [] {
        const SongLayout layout = std::get<SongLayout>(SMFIO::scan(image(), 480));
        EventStream stream(image(), layout, Settings{}, false);
        std::vector<Event> all;
        for (Event event; stream.next(event);) all.push_back(event);
        return all;
    }();
    return events;
}

Settings everySwitch() {
    Settings settings;
    settings.velocity = settings.expression = settings.levelChange = true;
    settings.pitchBend = settings.panpot = true;
    return settings;
}

void Check(benchmark::State& state) {
    // The checking walk over every track: what a file below the size that is routed before
    // it is checked costs before anything is routed.
    for (auto _ : state) {
        auto layout = SMFIO::scan(image(), 480);
        benchmark::DoNotOptimize(std::get<SongLayout>(layout).eventCount);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image().size()));
}
BENCHMARK(Check)->Unit(benchmark::kMillisecond);

void Merge(benchmark::State& state) {
    // Decoding again, with the tracks merged by time as they are decoded.
    const SongLayout layout = std::get<SongLayout>(SMFIO::scan(image(), 480));
    for (auto _ : state) {
        EventMerger merger(image(), layout.tracks, layout.division, 480);
        std::uint32_t last = 0;
        for (Event event; merger.next(event);) last = event.time;
        benchmark::DoNotOptimize(last);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image().size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * layout.eventCount));
}
BENCHMARK(Merge)->Unit(benchmark::kMillisecond);

// A part that lets its events go: routing alone, without keeping or spelling them.
class Discard : public PartSink {
public:
    void append(const Event& event) override { benchmark::DoNotOptimize(event); }
};

PartSinkFactory discarded() {
    return [](int, int) { return std::make_unique<Discard>(); };
}

// A part that keeps its events, to spell them apart from routing.
struct Kept : PartSink {
    void append(const Event& event) override { events.push_back(event); }
    std::vector<Event> events;
};

// Routing alone, with every switch (argument 1) or none (0).
// Every event of the song routed under `settings`, once an iteration.
void routeSong(benchmark::State& state, const Settings& settings) {
    song();
    for (auto _ : state) {
        Arranger arranger(settings, discarded());
        for (const Event& event : song()) arranger.route(event);
        benchmark::DoNotOptimize(arranger.channels.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * song().size()));
}

void Route(benchmark::State& state) { routeSong(state, state.range(0) != 0 ? everySwitch() : Settings{}); }
BENCHMARK(Route)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Routing alone with every channel keeping its highest pitches (--keep top, argument 1) or
// its newest notes (0), without other switches: what ranking the held pitches costs.
void RouteKeepingTop(benchmark::State& state) {
    Settings settings;
    if (state.range(0) != 0) settings.keep.fill(KeepRule::Top);
    routeSong(state, settings);
}
BENCHMARK(RouteKeepingTop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole conversion in memory under `settings`, once an iteration: on two threads as the
// command line does it, or in order on one thread, as the page does it.
void convertSong(benchmark::State& state, const Settings& settings, bool twoThreads) {
    const ThreadedRouting threaded;
    ConversionOptions options;
    options.settings = settings;
    if (twoThreads) {
        options.routing = &threaded;
        options.routeBeforeCheckingFrom = kRouteBeforeCheckingFrom;
    }
    for (auto _ : state) {
        auto converted = convert(image(), options);
        benchmark::DoNotOptimize(converted.index());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image().size()));
}

// With every switch, on two threads (argument 1) or on one (0).
void Convert(benchmark::State& state) { convertSong(state, everySwitch(), state.range(0) != 0); }
BENCHMARK(Convert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// On two threads with every channel keeping its highest pitches (--keep top, argument 1) or
// its newest notes (0), and no other switch: what ranking the held pitches costs a run.
void ConvertKeepingTop(benchmark::State& state) {
    Settings settings;
    if (state.range(0) != 0) settings.keep.fill(KeepRule::Top);
    convertSong(state, settings, true);
}
BENCHMARK(ConvertKeepingTop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What --report adds to a conversion on two threads: the grid that suits the song, its
// moves counted while the plain conversion decoded the song (argument 1: the run's own
// conversion, with its counts, included), or measured in a pass of their own (0).
void SuggestGrid(benchmark::State& state) {
    const ThreadedRouting threaded;
    ConversionOptions options;
    options.routing = &threaded;
    options.routeBeforeCheckingFrom = kRouteBeforeCheckingFrom;
    for (auto _ : state) {
        if (state.range(0) != 0) {
            NoteStarts starts;
            options.noteStarts = &starts;
            options.countNotes = true;
            std::optional<TextNotes> plain;
            {
                auto converted = convert(image(), options);
                plain = std::get<Document>(converted).notes();
            }
            auto grid = suggestGrid(image(), options.settings, plain, options, movesOf(starts));
            benchmark::DoNotOptimize(grid.index());
        } else {
            auto grid = suggestGrid(image(), options.settings, std::nullopt, options);
            benchmark::DoNotOptimize(grid.index());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image().size()));
}
BENCHMARK(SuggestGrid)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A channel that needs hundreds of voices under the pedal and sets no count of its own:
// choosing its voices for 32 parts (what --fit 32 adds) against converting it plainly.
const bench::Bytes& heldSong() {
    static const bench::Bytes bytes = bench::hostileSong("held-unsteered", 5u << 20);
    return bytes;
}
void FitHeldNotes(benchmark::State& state) {
    for (auto _ : state) {
        auto fit = fitVoices(heldSong(), Settings{}, 32);
        benchmark::DoNotOptimize(fit.index());
    }
}
BENCHMARK(FitHeldNotes)->Unit(benchmark::kMillisecond);
void ConvertHeldNotes(benchmark::State& state) {
    for (auto _ : state) {
        auto converted = convert(heldSong(), ConversionOptions{});
        benchmark::DoNotOptimize(converted.index());
    }
}
BENCHMARK(ConvertHeldNotes)->Unit(benchmark::kMillisecond);

void Write(benchmark::State& state) {
    const Settings settings = everySwitch();
    Arranger arranger(settings, [](int, int) { return std::make_unique<Kept>(); });
    for (const Event& event : song()) arranger.route(event);
    std::size_t bytes = 0;
    for (auto _ : state) {
        TextBuffer text;
        for (const Channel& channel : arranger.channels) {
            for (const Part& part : channel.parts) {
                PartWriter writer(text, settings);
                for (const Event& event : static_cast<const Kept&>(*part.sink).events) writer.write(event);
            }
        }
        bytes = text.size();
        benchmark::DoNotOptimize(text.view().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(Write)->Unit(benchmark::kMillisecond);

// The song's document with every switch, as one text.
const std::string& documentText() {
    static const std::string text = [] {
        ConversionOptions options;
        options.settings = everySwitch();
        const auto converted = convert(image(), options);
        std::string joined;
        for (const std::string_view piece : std::get<Document>(converted).pieces()) joined += piece;
        return joined;
    }();
    return text;
}

// Reading the document back into each part's notes and commands: set against Convert.
void ReadMml(benchmark::State& state) {
    documentText();
    for (auto _ : state) {
        auto reading = readMml(documentText());
        benchmark::DoNotOptimize(std::get<MmlDocument>(reading).parts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentText().size()));
}
BENCHMARK(ReadMml)->Unit(benchmark::kMillisecond);

// Counting the notes and the short length values of the document, as --report does for
// the plain document and each grid's.
void CountTextNotes(benchmark::State& state) {
    documentText();
    for (auto _ : state) {
        const TextNotes counted = countTextNotes({documentText()});
        benchmark::DoNotOptimize(counted.notes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentText().size()));
}
BENCHMARK(CountTextNotes)->Unit(benchmark::kMillisecond);

// The MIDI file of the document: read (argument 1) or already read (0).
void MidiOfMml(benchmark::State& state) {
    const MmlDocument document = std::get<MmlDocument>(readMml(documentText()));
    for (auto _ : state) {
        if (state.range(0) != 0) {
            auto midi = midiFromMml(documentText());
            benchmark::DoNotOptimize(std::get<MidiBytes>(midi).data());
        } else {
            auto midi = midiFromMml(document);
            benchmark::DoNotOptimize(std::get<MidiBytes>(midi).data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentText().size()));
}
BENCHMARK(MidiOfMml)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Routing cost per event with N notes already sounding on the channel: lowered to one
// voice, so none of them is ever ended, and the pedal marks and releases in between.
void RouteWithSoundingNotes(benchmark::State& state) {
    const auto sounding = static_cast<std::uint32_t>(state.range(0));
    const Settings settings;
    Arranger arranger(settings, discarded());
    arranger.route(Event{0, 0, 0xB0, 55, 2});
    arranger.route(Event{0, 0, 0x90, 0, 100});
    arranger.route(Event{0, 0, 0x90, 1, 100});
    arranger.route(Event{0, 0, 0xB0, 55, 1});
    for (std::uint32_t i = 0; i < sounding; ++i) arranger.route(Event{1, 0, 0x90, 2, 100});
    std::uint32_t time = 2;
    for (auto _ : state) {
        arranger.route(Event{time, 0, 0xB0, 64, 127});
        arranger.route(Event{time, 0, 0x90, 100, 100});
        arranger.route(Event{time, 0, 0x80, 100, 0});
        arranger.route(Event{time, 0, 0x80, 101, 0});
        arranger.route(Event{time, 0, 0xB0, 64, 0});
        arranger.route(Event{time, 0, 0xC0, 5, 0});
        ++time;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 6));
}
BENCHMARK(RouteWithSoundingNotes)->RangeMultiplier(10)->Range(10, 1000000);

}  // namespace
}  // namespace mmlify

BENCHMARK_MAIN();
