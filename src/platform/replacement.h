// Replacing a file whole: how the command-line program writes its outputs,
// so that a command that fails part-way leaves the old file as it was.
#ifndef MARVOT_PLATFORM_REPLACEMENT_H_
#define MARVOT_PLATFORM_REPLACEMENT_H_

#include <string>

#include "platform/platform.h"

// An output written under a temporary name beside its target and put in
// the target's place only once whole, so that until then the old file
// stays as it was. A target that exists and is no regular file (a device,
// a FIFO) cannot be replaced and is written in place.
struct Replacement {
  RawFile file;           // where the bytes go
  std::string target;     // the file replaced: through links, their end
  std::string temporary;  // empty when the target is written in place
};

// Creates the temporary file beside `path`: exclusively, under a name no
// file has, with the umask's permissions or those of the file it replaces.
// Until it is committed or abandoned, SIGINT and SIGTERM remove it before
// they end the process. Returns 0, or the error code (EISDIR for a folder)
// with nothing created.
int begin_replacement(const std::string &path, Replacement &r);

// Closes the temporary file and puts it in the target's place. Returns 0,
// or the error code with the temporary removed and the target unchanged.
int commit_replacement(Replacement &r);

// Closes and removes the temporary file; the target stays as it was. A
// replacement already committed or abandoned is ignored.
void abandon_replacement(Replacement &r);

#endif  // MARVOT_PLATFORM_REPLACEMENT_H_
