// Members put in key order within the tape itself: for objects whose
// words are too many for a copy through a scratch as large as the object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/build/document.h"
#include "json/keys/key_order.h"

namespace strandel::json {

// Objects of up to kRankedKeys members and more words than this are put in
// order by rotating their members into place.
constexpr size_t kRotatedWords = size_t{1} << 16;

// Puts the `count` members listed in `order` (indices of `records`, in key
// order) one after the other from word `first` on, each rotated into place
// over the members not yet placed, which keep their order; members not
// listed (earlier ones of repeated keys) are left after them. `records`
// are in text order, with the end of the object after them. Returns the
// end of the placed members.
size_t placeByRotation(uint64_t* words, size_t first, const KeyRecord* records, size_t n,
                       const uint8_t* order, size_t count);

// Objects of more members than kRankedKeys and more words than this are put
// in order within the tape, so that the scratch holds their records only.
constexpr size_t kPermutedWords = size_t{1} << 20;

// The words of the member whose key's word is at `start`.
size_t memberWords(const uint64_t* words, size_t start);

// Moves the members of the object whose words are [first, end) into key
// order within the tape. `records` are the n members' records as sortKeys
// leaves them: the last `count` are the members to keep, in key order (the
// others are of no use); the members not kept, earlier ones of repeated
// keys, are left after the kept ones. Returns the end of the kept members.
size_t permuteInPlace(uint64_t* words, size_t first, size_t end, KeyRecord* records, size_t n,
                      size_t count);

}  // namespace strandel::json
