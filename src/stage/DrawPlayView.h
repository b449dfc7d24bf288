#pragma once
// The draw of play shared by the in-game states: the camera's view size to the draw queue, then the
// backgrounds, the actors, the effects and (unless left out) the per-player display, then the queue's flush.
// The effect manager refuses creations while these draws run.
void DrawPlayView(bool withDisplay = true);
// The same without the flush: a state that adds sprites of its own over play queues them, then flushes.
void QueuePlayView(bool withDisplay = true);
