// Moving a file to another directory, perhaps on another file system: the
// hand-over of MAIL.IN to FBB's import directory. Names are DOS names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

// Moves the file into the directory `to` under its name on disk, or onto
// the new name `to` when that is no directory. An existing target is never
// replaced. Across file systems the file is copied under a temporary name in
// the target's directory, synced and renamed into place before the source
// goes, so a reader of that directory never sees part of it.
//
// False, with the source as it was and nothing left in the target's
// directory, when the target exists or the target's directory refuses the
// file (read-only, full): the caller says so and moves it later. Every
// other failure raises the DOS run-time error; a source that is no regular
// file (a directory, a link, a FIFO) is error 5.
bool MoveFile(std::string_view from_dos_name, std::string_view to_dos_name,
              Here where = Here::current());

// The same; across file systems `before_rename` is told the copy's Linux
// path and the target's once the copy is durable, before it is renamed into
// place: a caller that writes down the move there can finish it after a
// crash (rename the copy, delete the source) instead of moving the file a
// second time. A failure of its own leaves the copy for its leftovers.
using BeforeRename = std::function<void(const std::string& copy, const std::string& target)>;
bool MoveFile(std::string_view from_dos_name, std::string_view to_dos_name,
              const BeforeRename& before_rename, Here where = Here::current());
