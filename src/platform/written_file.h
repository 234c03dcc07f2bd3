// Files the program writes for its user: a saved trace, a batch's results. Written through a
// descriptor with write(), cut back with ftruncate() and closed with close(), which both
// systems have; opening and syncing differ.
#pragma once

#include <string>

// Creates or empties the file at `path` for writing; its descriptor, or -1 with errno set.
// `owner_only`: no one else may read it, also when it replaces an older file that others
// could read (Linux: mode 0600; another user's file keeps the mode its owner gave it).
int create_for_writing(const std::string& path, bool owner_only);

// As create_for_writing, for a path the user chose: what the path names is never waited on (a
// FIFO without a reader, a device) and only a regular file is written; anything else gives -1
// with `*not_regular` set and leaves it untouched.
int create_regular_for_writing(const std::string& path, bool owner_only, bool* not_regular);

// Puts what was written on the disk: 0, or -1 with errno set (EINVAL or EROFS: a pipe or
// device that has nothing to sync).
int sync_to_disk(int fd);
