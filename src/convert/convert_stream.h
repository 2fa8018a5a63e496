// The conversion loop over one input stream.
#pragma once

#include "base/byte_source.h"
#include "base/error.h"
#include "convert/record_writer.h"

namespace strandel {

// Reads `input` pass by pass: each pass skips the white space in front of
// the next top-level value, then walks a top-level array element by element
// or reads one value of any other kind, and writes one record per element
// or value. Returns success at the end of the input, or the first failure
// unchanged, after the records before it were written.
Error convertStream(ByteSource& input, RecordWriter& enc);

}  // namespace strandel
