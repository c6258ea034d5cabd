#pragma once

// What the console frees stays with the allocator until it is handed back: the
// GNU C library keeps it in the arena of the thread that allocated it, and an
// hour-long recording takes tens of megabytes for a moment on a worker. Handed
// back once that work is over, the console's resident size returns to what it
// was before the recording was opened.
namespace MemoryReturn {
// Gives every whole free page the allocator holds back to the system, now;
// nothing where the allocator offers no way to.
void giveBack();
// The same on the recording worker (off the window's thread), in a later turn
// of the event loop, so that what is released meanwhile goes too; several calls
// in one turn make one. Call on the window's thread.
void giveBackSoon();
}  // namespace MemoryReturn
