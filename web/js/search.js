// The page's one binary search.

// The first index in [low, high) for which `before(index)` is false, where `before` holds
// for a leading run of the range and then never again; `high` when it holds throughout.
export function partitionPoint(low, high, before) {
  while (low < high) {
    const middle = low + ((high - low) >> 1);
    if (before(middle)) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The index of the last of `count` ascending values (`valueAt(i)`) at or before `value`; 0
// when all come after it.
export function lastAtOrBefore(count, valueAt, value) {
  return Math.max(0, partitionPoint(0, count, (i) => valueAt(i) <= value) - 1);
}
