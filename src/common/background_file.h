// Files whose reading or writing goes on behind their owner's back, as jobs
// of the run's pool: an export read ahead of the reader that finds its data
// sets, and the PackedDataFile, which takes most of a packed build's bytes,
// written behind the build. Both are File decorators, chosen where the file
// plan opens the files, so that the text and record files above them only
// see a file that reads and writes.
//
// The background work runs in short jobs on the pool's I/O lane: a job reads
// (or writes) what is due and ends, and the next is handed over as the owner
// frees room or hands more over. No job waits for another, so a pool whose
// workers are all converting, or a pool of one worker, still gets to them.
#ifndef MORVEX_COMMON_BACKGROUND_FILE_H_
#define MORVEX_COMMON_BACKGROUND_FILE_H_

#include <memory>

#include "common/file.h"
#include "common/thread_pool.h"

namespace morvex {

// `file` read ahead of its reader, from the offset of each read on, up to
// four pieces of 1 MiB: ReadAt copies what was read ahead and delivers the
// same bytes as `file` does. A read that starts elsewhere than where the
// last one ended (the reader went back to the start) drops what was read
// ahead and reads on from there. A failed read is handed on where the reader
// reaches it, after every byte before it. Meant for a file read once in
// order; its other calls go to `file` as they are. `pool` must outlive it.
std::unique_ptr<File> ReadAheadFile(ThreadPool& pool, std::unique_ptr<File> file);

// `file` written behind its writer: WriteAt takes a copy of the bytes (at
// most two pieces wait; beyond them it waits for the first) and they reach
// `file` in the order written. Once a write fails, nothing written after it
// reaches the file, and every WriteAt, AwaitWrites, Sync, SyncData, read,
// Size and Truncate after it fails with the failed write's reason. SyncData
// may be called from another thread: it puts on the disk what was written
// before the call. Letting it go waits until what was written has reached
// `file`. `pool` must outlive it.
std::unique_ptr<File> WriteBehindFile(ThreadPool& pool, std::unique_ptr<File> file);

}  // namespace morvex

#endif  // MORVEX_COMMON_BACKGROUND_FILE_H_
