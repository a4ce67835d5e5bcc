// Redrawing at most once a frame, however many scroll and resize events ask for it.

// A function that asks for `draw` to run before the next frame; asking again before then
// changes nothing.
export function onceAFrame(draw) {
  let frame = 0;
  return () => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      draw();
    });
  };
}
