// Replacing a file whole: the new content goes to a temporary file beside
// the target ("TARGET.tmp-PID-N", created exclusively), is synced, closed and
// renamed over the target, so that the target is always either the old file
// or the new one. A failure leaves the target as it was and no temporary file;
// so does SIGINT, SIGTERM or SIGHUP when it ends the process. A target that
// exists and is not a regular file (a directory, a device, a FIFO, a socket,
// or a link to one) is never replaced. A link to a regular file is replaced
// by the new file, as rename does: its target is left untouched, so that a
// planted link never sends the write elsewhere.
//
// Signals: while a temporary file is open, SIGINT, SIGTERM and SIGHUP go
// through a handler of this unit. Where the disposition before it was the
// default, the temporary files are removed and the signal ends the process as
// it would have. Where it was a handler (the console's Ctrl-C), that handler
// runs and the write goes on, unless it ended the process in the usual way
// (default disposition back, signal raised again): then the files go too. An
// ignored signal stays ignored. The previous disposition is put back when the
// last temporary file is gone, unless another handler has taken the signal
// over meanwhile. Files may be written from several threads at once.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

constexpr int SAFE_FILE_PATH_SIZE = 4096;

// The step a replacement failed at, for the caller's own message.
enum SafeFileStep {
    SAFE_FILE_OPEN,   // the temporary file could not be created
    SAFE_FILE_STREAM, // no stdio stream for it
    SAFE_FILE_WRITE,
    SAFE_FILE_FSYNC,
    SAFE_FILE_CLOSE,
    SAFE_FILE_RENAME, // also a target that is not a regular file (EISDIR, else EPERM)
};

// One replacement in progress; its fields are read by the caller only after a
// failure (failed_step, error) or for writing (fd, stream).
struct SafeFile {
    char target[SAFE_FILE_PATH_SIZE];
    char temporary[SAFE_FILE_PATH_SIZE];
    int fd;            // the temporary file, -1 once closed
    std::FILE* stream; // on fd once asked for, else null
    int slot;          // of the signal table, -1 for none
    SafeFileStep failed_step;
    int error; // errno of the failure
};

// Creates the temporary file beside target, mode 0666 less the umask; false
// with failed_step SAFE_FILE_OPEN and error set when it cannot be created
// (ENAMETOOLONG for a name that does not fit).
bool safe_file_open(SafeFile& file, const char* target);

// A stdio stream on the open file; null when none can be had: the file is
// then discarded, with failed_step SAFE_FILE_STREAM.
std::FILE* safe_file_stream(SafeFile& file);

// Writes all of data to the open file (not through its stream), retrying
// interrupted writes; false with failed_step SAFE_FILE_WRITE, the file then
// discarded.
bool safe_file_write(SafeFile& file, const void* data, std::size_t size);

// Flushes the stream, syncs and closes the file, then renames it over the
// target; false at the first step that failed, the temporary file removed
// and the target unchanged.
bool safe_file_commit(SafeFile& file);

// Closes and removes the temporary file; the target is unchanged. Nothing
// to do after a failure or a commit.
void safe_file_discard(SafeFile& file);

// The call a failed step names in messages ("fdopen", "write", "fsync",
// "close", "rename"; "open" for SAFE_FILE_OPEN).
const char* safe_file_call(SafeFileStep step);

// Removes the temporary files beside target that a process killed while
// writing it left: regular files only (never a link), named exactly as
// safe_file_open names them, of a process that no longer exists.
void safe_file_remove_stale(const char* target);

} // namespace platform
