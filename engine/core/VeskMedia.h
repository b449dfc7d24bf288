#pragma once
// Media slots: each slot plays one media file through a filter graph. Started only with the media option
// (8), which the program does not set, and no operation fills a slot; index -1 means "none" for every
// operation, which then does nothing (so does any index outside the table or a free slot).
#include <memory>
#include <string>

namespace VeskMedia {

constexpr int kDefaultSlotCount = 64;
constexpr long kEventComplete = 1;  // the graph played to its end

// The playing graph of one slot: the seam where a media back-end would sit.
class IMediaGraph {
 public:
  virtual ~IMediaGraph() = default;
  virtual void Stop() = 0;
  virtual void SeekToStart() = 0;
  virtual void Run() = 0;
  // Takes the next pending event; false when there is none.
  virtual bool TakeEvent(long* code) = 0;
};

struct stMediaSlot {
  bool inUse = false;
  int referenceCount = 0;
  std::string temporaryPath;  // Shift-JIS
  std::unique_ptr<IMediaGraph> graph;
  bool playing = false;
  bool loop = false;
  bool deleteFileOnRelease = false;
};

// The number of slots the next Initialize allocates; 0 means kDefaultSlotCount.
void SetSlotCount(int count);
int GetSlotCount();
// Allocates the slots (logged). False when memory runs out.
bool Initialize();
void ClearSlot(int index);
// Stops the graph and rewinds it.
void Stop(int index);
// Drops one reference; at the last, releases the graph, deletes a marked temporary file and clears the
// slot. False for a free slot.
bool Release(int index);
void Play(int index, bool loop);
// The handler of WM_USER + 2: takes every pending event of every slot; a finished looping slot plays again.
void OnGraphEvent();
// Releases every slot whatever its references and frees the table (logged).
void Finalize();

// The slot of an index, or null. A loader (or a test) fills slots through it.
stMediaSlot* GetSlot(int index);
// Back to the state at program start. For tests.
void Reset();

}  // namespace VeskMedia
