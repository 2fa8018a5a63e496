// processFile: converts one input file into records, pass by pass.
#pragma once

#include <string_view>

#include "base/error.h"
#include "convert/record_writer.h"

namespace strandel {

// Opens `path`, writes a record through `enc` for every element of each
// top-level array and every other top-level value, and closes the file.
// Returns the first failure unchanged (records before it stay written), or
// success. An input that is the same regular file as the writer's output is
// refused with "open PATH: input file is output file" before it is read.
// Memory that runs out on the way is this file's failure: "cannot allocate
// memory" (Error::outOfMemory), with `enc` ready for the next file.
Error processFile(std::string_view path, RecordWriter& enc);

}  // namespace strandel
