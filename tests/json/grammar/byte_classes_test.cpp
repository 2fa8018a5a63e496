#include "json/grammar/byte_classes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "json/simd/block.h"

namespace strandel::json {
namespace {

// The classes written out by hand, byte by byte.
TEST(ByteClasses, TheTableHoldsExactlyTheBytesOfEachRule) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const bool space = b == ' ' || b == '\t' || b == '\n' || b == '\r';
    const bool digit = b >= '0' && b <= '9';
    const bool structural = b == '{' || b == '}' || b == '[' || b == ']' || b == ':' || b == ',';
    const bool endsBody = b < 0x20 || b == '"' || b == '\\';
    const bool escaped = endsBody || b == '<' || b == '>' || b == '&';
    const bool verbatim = b >= 0x20 && b <= 0x7F && !escaped;
    EXPECT_EQ(isJsonSpace(byte), space) << b;
    EXPECT_EQ(isDigit(byte), digit) << b;
    EXPECT_EQ(startsNumber(byte), digit || b == '-') << b;
    EXPECT_EQ(hasClass(byte, byte_class::kStructural), structural) << b;
    EXPECT_EQ(endsStringBody(byte), endsBody) << b;
    EXPECT_EQ(hasClass(byte, byte_class::kEscapedInOutput), escaped) << b;
    EXPECT_EQ(isVerbatim(byte), verbatim) << b;
    EXPECT_EQ(isHexDigit(byte), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) << b;
  }
}

// The bit masks of the block kernels for the block at p.
struct KernelMasks {
  uint64_t stringBodyEnds, escapedInOutput, notVerbatim, endsPlainAscii;
};

template <typename Block>
[[gnu::always_inline]] inline KernelMasks kernelMasks(const char* p) {
  const Block block = Block::load(p);
  return {stringBodyEnds(block).bits(), escapedInOutput(block).bits(), notVerbatim(block).bits(),
          endsPlainAscii(block).bits()};
}

// Each width the kernels are built for here, with the blocks it takes:
// run only where the CPU has it.
struct Width {
  const char* name;
  size_t bytes;
  KernelMasks (*masks)(const char* p);
};

#if defined(STRANDEL_AVX2_PATHS)
STRANDEL_TARGET_AVX2 KernelMasks avx2KernelMasks(const char* p) {
  return kernelMasks<simd::Avx2>(p);
}
#endif

std::vector<Width> widths() {
  std::vector<Width> all = {
      {"scalar", simd::Scalar::kBytes, kernelMasks<simd::Scalar>},
      {"twice scalar", simd::Twice<simd::Scalar>::kBytes, kernelMasks<simd::Twice<simd::Scalar>>},
  };
#if defined(STRANDEL_SSE2_PATHS)
  all.push_back({"sse2", simd::Sse2::kBytes, kernelMasks<simd::Sse2>});
  all.push_back({"twice sse2", simd::Twice<simd::Sse2>::kBytes, kernelMasks<simd::Twice<simd::Sse2>>});
#endif
#if defined(STRANDEL_NEON_PATHS)
  all.push_back({"neon", simd::Neon::kBytes, kernelMasks<simd::Neon>});
  all.push_back({"twice neon", simd::Twice<simd::Neon>::kBytes, kernelMasks<simd::Twice<simd::Neon>>});
#endif
#if defined(STRANDEL_AVX2_PATHS)
  if (cpu::supportedSimdLevel() == cpu::SimdLevel::kAvx2)
    all.push_back({"avx2", simd::Avx2::kBytes, avx2KernelMasks});
#endif
  return all;
}

// Every block kernel against the table, at every width: each byte value
// in each lane, among bytes that belong to no class.
TEST(ByteClasses, BlockKernelsAgreeWithTheTableInEveryLaneAtEveryWidth) {
  for (const Width& width : widths()) {
    SCOPED_TRACE(width.name);
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      for (size_t lane = 0; lane < width.bytes; ++lane) {
        std::string block(width.bytes, 'a');
        block[lane] = static_cast<char>(byte);
        const uint64_t bit = uint64_t{1} << lane;
        const KernelMasks masks = width.masks(block.data());
        ASSERT_EQ(masks.stringBodyEnds, endsStringBody(byte) ? bit : 0u) << b << " lane " << lane;
        ASSERT_EQ(masks.escapedInOutput, hasClass(byte, byte_class::kEscapedInOutput) ? bit : 0u)
            << b << " lane " << lane;
        ASSERT_EQ(masks.notVerbatim, isVerbatim(byte) ? 0u : bit) << b << " lane " << lane;
        const bool endsPlain = byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80;
        ASSERT_EQ(masks.endsPlainAscii, endsPlain ? bit : 0u) << b << " lane " << lane;
      }
    }
  }
}

// The loops over blocks of the native width, and the word kernel, each
// byte value in each lane of 16 bytes.
TEST(ByteClasses, SkipsAndTheWordKernelAgreeWithTheTableInEveryLane) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    for (int lane = 0; lane < 16; ++lane) {
      // Padding after the block: the skips may load a block past a run.
      std::string block(16, 'a');
      block[static_cast<size_t>(lane)] = static_cast<char>(byte);
      const std::string memory = block + std::string(16, 'a');
      const char* p = memory.data();
      const char* end = p + 16;
      const char* readable = p + memory.size();
      if (lane < 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        ASSERT_EQ(isVerbatimWord(word), isVerbatim(byte)) << b << " lane " << lane;
      }
      const char* stop = p + lane;
      ASSERT_EQ(skipStringBody(p, end), endsStringBody(byte) ? stop : end) << b;
      ASSERT_EQ(skipVerbatimAscii(p, end, readable), isVerbatim(byte) ? end : stop) << b;
      const bool endsPlain = byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80;
      ASSERT_EQ(skipPlainAscii(p, end, readable), endsPlain ? stop : end) << b;
    }
  }
}

}  // namespace
}  // namespace strandel::json
