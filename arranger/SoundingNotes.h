// The notes sounding on one channel, in the order of their note-ons. A few are kept in a
// small array walked in order; beyond that, with the indexes that keep every routing step
// independent of how many notes sound.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "arranger/FewNotes.h"
#include "arranger/SoundingNote.h"
#include "arranger/Voices.h"
#include "settings/Contract.h"
#include "smf/OutOfMemory.h"

namespace mmlify {

class SoundingNotes {
public:
    using Handle = std::uint32_t;

    // How many part indexes a note can have.
    static constexpr int kMaxParts = kPartIndexes;

    std::size_t size() const { return indexed_ ? size_ : few_.size(); }

    // Records a note at the end of the list. Notes must arrive in time order.
    void append(std::uint32_t start, int part, int note) {
        MMLIFY_EXPECT(part >= 0 && part < kMaxParts);
        if (!indexed_) {
            if (!few_.full()) return few_.append(start, part, note);
            index();
        }
        appendIndexed(start, part, note);
    }

    // Ends the note a full channel ends for a new one, the earliest-started (and among notes
    // that started together the one added last), and records one that starts at `start` in
    // its part. The list must not be empty. Returns the ended note.
    SoundingNote replaceOldest(std::uint32_t start, int note) {
        MMLIFY_EXPECT(size() != 0);
        if (!indexed_) return few_.replaceOldest(start, note);
        const Handle ended = oldestIndexed();
        const SoundingNote endedNote = nodes_[ended].note();
        removeIndexed(ended);
        appendIndexed(start, endedNote.part, note);
        return endedNote;
    }

    // The smallest part index below `voices` that no sounding note holds, else `voices`.
    int lowestFreePart(int voices) const {
        return indexed_ ? lowestFreePartIndexed(voices) : few_.lowestFreePart(voices);
    }

    // Ends every note with this number, in list order: `onEnd(note)` then removal.
    template <class OnEnd>
    void endAll(int note, OnEnd&& onEnd);

    // Marks every note with this number as released: its note-off came under the pedal.
    void markReleased(int note);

    // Ends every released note, in list order: `onEnd(note)` then removal.
    template <class OnEnd>
    void endReleased(OnEnd&& onEnd);

private:
    static constexpr std::int32_t kNone = -1;
    // Moves the few notes into the indexed list, for good.
    void index();
    void appendIndexed(std::uint32_t start, int part, int note);
    Handle oldestIndexed() const;
    int lowestFreePartIndexed(int voices) const;
    void removeIndexed(Handle handle);

    // Packed into 32 bytes: a file can start millions of notes that never end.
    struct Node {
        std::uint32_t start = 0;
        std::int32_t previous = kNone, next = kNone;          // the list
        std::int32_t previousSame = kNone, nextSame = kNone;  // unreleased notes of one number
        std::int32_t group = kNone;                           // notes of one start time
        std::uint64_t order : 40 = 0;                         // position in the list: larger is later
        std::uint64_t part : 8 = 0;
        std::uint64_t number : 8 = 0;
        std::uint64_t released : 1 = 0;
        std::uint64_t alive : 1 = 0;

        SoundingNote note() const {
            return {start, static_cast<std::int32_t>(part), static_cast<std::int32_t>(number),
                    static_cast<std::int32_t>(released)};
        }
    };
    static_assert(sizeof(Node) == 32 && std::is_trivially_copyable_v<Node>);
    // The notes that share one start time, which stand together in the list.
    struct Group {
        std::int32_t last = kNone;
        std::uint32_t count = 0;
    };
    struct Mark {
        Handle handle;
        std::uint64_t order;
    };

    void unlinkSame(Handle handle);
    void setPartUse(int part, int delta);

    // The nodes, by handle, in one array that grows by realloc: a large one is moved by
    // remapping its pages, so no copy of it is ever held twice, and a handle is one index.
    class Nodes {
    public:
        Nodes() = default;
        Nodes(const Nodes&) = delete;
        Nodes& operator=(const Nodes&) = delete;
        ~Nodes() { std::free(data_); }
        std::size_t size() const { return size_; }
        Node& operator[](std::size_t i) { return data_[i]; }
        const Node& operator[](std::size_t i) const { return data_[i]; }
        void emplace_back() {
            if (size_ == capacity_) {
                const std::size_t capacity = capacity_ < 16 ? 16 : 2 * capacity_;
                void* data = std::realloc(static_cast<void*>(data_), capacity * sizeof(Node));
                if (data == nullptr) outOfMemory();
                data_ = static_cast<Node*>(data);
                capacity_ = capacity;
            }
            new (data_ + size_++) Node{};
        }

    private:
        Node* data_ = nullptr;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };
    Nodes nodes_;
    std::vector<Handle> freeNodes_;
    std::vector<Group> groups_;
    std::vector<std::int32_t> freeGroups_;
    std::int32_t head_ = kNone, tail_ = kNone;
    std::size_t size_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::array<std::int32_t, 256> firstOfNumber_{}, lastOfNumber_{};
    // How many notes hold each part, counted once the notes are indexed.
    std::array<std::uint32_t, kMaxParts> partUse_{};
    std::array<std::uint64_t, kMaxParts / 64> partTaken_{};
    std::vector<Mark> released_;
    // Up to FewNotes::kCapacity notes, their columns cost less than keeping the indexes.
    FewNotes few_;
    bool indexed_ = false;

public:
    SoundingNotes() {
        firstOfNumber_.fill(kNone);
        lastOfNumber_.fill(kNone);
    }
};

template <class OnEnd>
void SoundingNotes::endAll(int note, OnEnd&& onEnd) {
    if (!indexed_) {
        // The matching notes are found at once, then ended in order.
        std::uint32_t matches = few_.unreleased(note);
        for (Handle ended = 0; matches != 0; ++ended, matches &= matches - 1) {
            const Handle at = static_cast<Handle>(std::countr_zero(matches)) - ended;  // closed up
            onEnd(few_[at]);
            few_.remove(at);
        }
        return;
    }
    // Only unreleased notes are indexed by number; while the pedal is up there are no others.
    std::int32_t current = firstOfNumber_[note & 0xFF];
    while (current != kNone) {
        const std::int32_t following = nodes_[current].nextSame;
        onEnd(nodes_[current].note());
        removeIndexed(static_cast<Handle>(current));
        current = following;
    }
}

template <class OnEnd>
void SoundingNotes::endReleased(OnEnd&& onEnd) {
    if (!indexed_) {
        std::uint32_t released = few_.released();
        for (Handle ended = 0; released != 0; ++ended, released &= released - 1) {
            const Handle at = static_cast<Handle>(std::countr_zero(released)) - ended;  // closed up
            onEnd(few_[at]);
            few_.remove(at);
        }
        return;
    }
    std::vector<Mark> marks;
    marks.swap(released_);
    std::erase_if(marks, [this](const Mark& mark) {
        const Node& node = nodes_[mark.handle];
        return !node.alive || node.order != mark.order;  // ended since it was marked
    });
    std::sort(marks.begin(), marks.end(),
              [](const Mark& a, const Mark& b) { return a.order < b.order; });
    for (const Mark& mark : marks) {
        onEnd(nodes_[mark.handle].note());
        removeIndexed(mark.handle);
    }
}

}  // namespace mmlify
