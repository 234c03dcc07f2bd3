// Files the program writes for its user: a saved trace, a batch's results. Written through a
// descriptor with write(), cut back with ftruncate() and closed with close(), which both
// systems have; opening and syncing differ.
#pragma once

#include <string>

// Creates or empties the file at `path` for writing; its descriptor, or -1 with errno set.
// `owner_only`: no one else may read it, also when it replaces an older file that others
// could read (Linux: mode 0600; another user's file keeps the mode its owner gave it).
int create_for_writing(const std::string& path, bool owner_only);

// How open_written_file treats a file that is there already.
enum class ExistingFile { Empty, Refuse };

// Opens `path` for writing without ever blocking, as a file the user asked to be written: a
// regular file (created when missing; an existing one is emptied or refused (EEXIST) as
// `existing` says), or a character device such as /dev/null. A named
// pipe with no reader, a socket, a folder are refused before anything waits on them. Returns the
// descriptor (blocking again for the writes), or -1 with `why` (what is wrong, one line); `made`
// tells whether this call created the file, so that a failed save can remove what it started.
int open_written_file(const std::string& path, ExistingFile existing, bool owner_only, bool& made, std::string& why);

// Writes all of `text`, going on after interrupted or partial writes; false with errno set
// (ENOSPC when the device took nothing).
bool write_all(int fd, const std::string& text);

// True when `fd` is a regular file that group or others may read (a key written there is out in
// the open). Windows keeps who may read a file in its access list, which this does not judge.
bool others_may_read(int fd);

// Puts what was written on the disk: 0, or -1 with errno set (EINVAL or EROFS: a pipe or
// device that has nothing to sync).
int sync_to_disk(int fd);
