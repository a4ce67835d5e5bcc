/*
 * Keeps a channel's sounding notes in one node array threaded by several index-based lists, so
 * that appending, ending or finding a note takes no walk over the others. Each node sits in the
 * time-ordered list, in a group of equal start times and, until released, in a chain for its note
 * number. Nodes and groups are recycled through free lists, so a handle may later name another
 * note, and the order number tells the two apart. These indexes come into use once the small array
 * is full; until then calls go to that array.
 */
#include "arranger/SoundingNotes.h"

#include <bit>

namespace mmlify {

void SoundingNotes::index() {
    indexed_ = true;
    for (std::uint32_t i = 0; i < few_.size(); ++i) {
        const SoundingNote few = few_[i];
        appendIndexed(few.start, few.part, few.note);
        if (few.released) {
            // The note just appended is the tail. It leaves its number's chain at once, so a later
            // note-off for that number can't mark it twice.
            const auto handle = static_cast<Handle>(tail_);
            unlinkSame(handle);
            nodes_[handle].released = 1;
            released_.push_back(Mark{handle, nodes_[handle].order});
        }
    }
}

void SoundingNotes::appendIndexed(std::uint32_t start, int part, int note) {
    Handle handle;
    if (freeNodes_.empty()) {
        handle = static_cast<Handle>(nodes_.size());
        nodes_.emplace_back();
    } else {
        handle = freeNodes_.back();
        freeNodes_.pop_back();
    }
    // Taken only after the array has grown, since growing may move the nodes and leave an earlier
    // reference dangling.
    Node& node = nodes_[handle];
    node = Node{};
    node.start = start;
    node.part = static_cast<std::uint8_t>(part);
    node.number = static_cast<std::uint8_t>(note);
    node.order = nextOrder_++;
    node.alive = 1;

    // Notes arrive in time order, so notes of one start time stand together at the end.
    if (tail_ != kNone && nodes_[tail_].start == start) {
        node.group = nodes_[tail_].group;
    } else if (freeGroups_.empty()) {
        node.group = static_cast<std::int32_t>(groups_.size());
        groups_.emplace_back();
    } else {
        node.group = freeGroups_.back();
        freeGroups_.pop_back();
        groups_[node.group] = Group{};
    }
    groups_[node.group].last = static_cast<std::int32_t>(handle);
    ++groups_[node.group].count;

    node.previous = tail_;
    if (tail_ != kNone) nodes_[tail_].next = static_cast<std::int32_t>(handle);
    else head_ = static_cast<std::int32_t>(handle);
    tail_ = static_cast<std::int32_t>(handle);

    const int number = note & 0xFF;
    node.previousSame = lastOfNumber_[number];
    if (lastOfNumber_[number] != kNone) nodes_[lastOfNumber_[number]].nextSame = static_cast<std::int32_t>(handle);
    else firstOfNumber_[number] = static_cast<std::int32_t>(handle);
    lastOfNumber_[number] = static_cast<std::int32_t>(handle);

    setPartUse(part, +1);
    ++size_;
}

SoundingNotes::Handle SoundingNotes::oldestIndexed() const {
    // With starts 0, 0, 0, 5 the head's group is the three notes at 0, and its last member, the
    // third note, is the one to end.
    return static_cast<Handle>(groups_[nodes_[head_].group].last);
}

void SoundingNotes::removeIndexed(Handle handle) {
    Node& node = nodes_[handle];
    // A released note has already left its chain; unlinking it again would overwrite the chain's
    // ends and lose the notes still in it.
    if (!node.released) unlinkSame(handle);

    Group& group = groups_[node.group];
    // A group's notes are adjacent in the list, so while any remain, the one before its last
    // belongs to it too.
    if (--group.count == 0) freeGroups_.push_back(node.group);
    else if (group.last == static_cast<std::int32_t>(handle)) group.last = node.previous;

    if (node.previous != kNone) nodes_[node.previous].next = node.next;
    else head_ = node.next;
    if (node.next != kNone) nodes_[node.next].previous = node.previous;
    else tail_ = node.previous;

    setPartUse(static_cast<int>(node.part), -1);
    node.alive = 0;
    freeNodes_.push_back(handle);
    --size_;
}

int SoundingNotes::lowestFreePartIndexed(int voices) const {
    const int limit = voices < kMaxParts ? voices : kMaxParts;
    for (int word = 0; word * 64 < limit; ++word) {
        const std::uint64_t free = ~partTaken_[word];
        if (free == 0) continue;
        const int index = word * 64 + std::countr_zero(free);
        // With 10 voices and parts 0 to 9 taken, the lowest clear bit is 10, which is past the
        // limit, so 10 is returned to mean none is free.
        return index < limit ? index : voices;
    }
    return voices;
}

void SoundingNotes::markReleased(int note) {
    if (!indexed_) {
        few_.markReleased(note);
        return;
    }
    std::int32_t current = firstOfNumber_[note & 0xFF];
    while (current != kNone) {
        Node& node = nodes_[current];
        // Read first, because unlinking clears the node's own links.
        const std::int32_t following = node.nextSame;
        unlinkSame(static_cast<Handle>(current));
        node.released = 1;
        released_.push_back(Mark{static_cast<Handle>(current), node.order});
        current = following;
    }
}

void SoundingNotes::unlinkSame(Handle handle) {
    Node& node = nodes_[handle];
    const int number = static_cast<int>(node.number);
    if (node.previousSame != kNone) nodes_[node.previousSame].nextSame = node.nextSame;
    else firstOfNumber_[number] = node.nextSame;
    if (node.nextSame != kNone) nodes_[node.nextSame].previousSame = node.previousSame;
    else lastOfNumber_[number] = node.previousSame;
    node.previousSame = node.nextSame = kNone;
}

void SoundingNotes::setPartUse(int part, int delta) {
    MMLIFY_EXPECT(part >= 0 && part < kMaxParts);
    // Adding -1 as an unsigned value wraps to a subtraction: 2 becomes 1, and the part's bit stays
    // set until the count reaches 0.
    partUse_[part] += static_cast<std::uint32_t>(delta);
    const std::uint64_t bit = std::uint64_t{1} << (part % 64);
    if (partUse_[part] != 0) partTaken_[part / 64] |= bit;
    else partTaken_[part / 64] &= ~bit;
}

}  // namespace mmlify
