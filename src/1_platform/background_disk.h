// Disk work the gateway need not wait for, done by one helper thread: the
// gateway's own logic stays on its one thread and only hands over file
// descriptors.
// - Data syncs of a large file while it is still being written: the disk
//   takes in the megabytes while the conversion goes on, and the sync at the
//   file's end waits for the last few only. A virtual disk's cache flush
//   costs as much as the data written since the last one.
// - The last close of a deleted large file, in which the file system frees
//   (and may discard) its blocks: its name is gone at once, the freeing
//   takes tens of milliseconds per hundred megabytes.
#pragma once

namespace background_disk {

// Starts a data sync of `fd` unless one is already waiting to start.
void StartDataSync(int fd);
// Waits for the data syncs of `fd` started so far. Returns the error of the
// first that failed since the last call, or 0: the kernel reports a failed
// write-back to one sync only, which may have been one of these.
int FinishDataSyncs(int fd);
// Closes `fd` on the helper thread.
void CloseLater(int fd);
// Waits for the closes handed over so far; true when there were any, so
// that a write that found the disk full may find room once they are done.
bool FinishCloses();

}  // namespace background_disk
