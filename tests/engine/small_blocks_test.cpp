// The engine's small blocks: soap_malloc cuts blocks of up to 256 bytes from
// chunks of the context's own. Each block must stay whole, aligned and apart
// from every other, the chunk in use must never outlive the allocation list
// it belongs to, and an overrun must still be caught under AddressSanitizer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stdsoap2.h"
#include "tests/support/sanitizers.h"

namespace {

struct Block {
  unsigned char *p;
  std::size_t n;
};

unsigned char fill(std::size_t block, std::size_t i) { return static_cast<unsigned char>(block * 31 + i); }

// Sizes around the small limit and the 16-byte rounding, and large ones,
// mixed so that small blocks fill many chunks between the large blocks.
std::vector<Block> allocateMixed(struct soap *soap, int count) {
  const std::size_t sizes[] = {0, 1, 7, 15, 16, 17, 100, 255, 256, 257, 1000, 5000};
  std::vector<Block> blocks;
  for (int k = 0; k < count; ++k) {
    const std::size_t n = sizes[k % (sizeof sizes / sizeof sizes[0])];
    auto *p = static_cast<unsigned char *>(soap_malloc(soap, n));
    if (!p) return {};
    for (std::size_t i = 0; i < n; ++i) p[i] = fill(blocks.size(), i);
    blocks.push_back({p, n});
  }
  return blocks;
}

// Whether `block` lies in the chunk that `first` was the first block of (a
// chunk holds a little less than 16 KB; the next one may follow right after).
bool inChunkOf(const void *block, const void *first) {
  auto b = reinterpret_cast<std::uintptr_t>(block), f = reinterpret_cast<std::uintptr_t>(first);
  return b >= f && b < f + 16000;
}

TEST(SmallBlocks, WholeAlignedAndApartOverManyChunks) {
  struct soap *soap = soap_new();
  for (int pass = 0; pass < 2; ++pass) {  // the context is as good after soap_end
    SCOPED_TRACE(pass);
    const std::vector<Block> blocks = allocateMixed(soap, 3000);
    ASSERT_EQ(blocks.size(), 3000u);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[b].p) % 16, 0u) << "block " << b;
      for (std::size_t i = 0; i < blocks[b].n; ++i)
        if (blocks[b].p[i] != fill(b, i)) {
          ADD_FAILURE() << "block " << b << " of " << blocks[b].n << " bytes changed at " << i;
          break;
        }
    }
    // Blocks of no bytes are still blocks of their own.
    EXPECT_NE(soap_malloc(soap, 0), soap_malloc(soap, 0));
    soap_end(soap);
  }
  soap_free(soap);
}

// A block freed or unlinked alone stays with its chunk until soap_end; the
// blocks around it are untouched.
TEST(SmallBlocks, FreedOnlyWithTheirChunk) {
  struct soap *soap = soap_new();
  auto *a = static_cast<char *>(soap_malloc(soap, 32));
  auto *b = static_cast<char *>(soap_malloc(soap, 32));
  auto *c = static_cast<char *>(soap_malloc(soap, 32));
  std::memset(a, 'a', 32);
  std::memset(b, 'b', 32);
  std::memset(c, 'c', 32);
  soap_dealloc(soap, b);
  EXPECT_EQ(soap_unlink(soap, c), SOAP_ERR);
  EXPECT_EQ(std::string(a, 32), std::string(32, 'a'));
  EXPECT_EQ(std::string(b, 32), std::string(32, 'b'));
  EXPECT_EQ(std::string(c, 32), std::string(32, 'c'));
  // A large block is still one of its own.
  void *large = soap_malloc(soap, 4096);
  EXPECT_EQ(soap_unlink(soap, large), SOAP_OK);
  soap_end(soap);
  std::free(large);
  soap_free(soap);
}

// Where the allocation list is handed on or copied, the chunk in use goes
// with it: the context that gave it away cuts its next block from a chunk
// of its own, which outlives the other context's soap_end.
TEST(SmallBlocks, AChunkGoesWithItsList) {
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "soap_copy" : "soap_delegate_deletion");
    struct soap *from = soap_new();
    struct soap *other = copy ? nullptr : soap_new();
    auto *first = static_cast<char *>(soap_malloc(from, 24));
    ASSERT_NE(first, nullptr);
    std::strcpy(first, "first");
    struct soap *next;  // the context that allocates after the hand-over
    if (copy) {
      other = soap_copy(from);  // the copy starts with no blocks
      next = other;
    } else {
      soap_delegate_deletion(from, other);  // `other` now owns `first`'s chunk
      next = from;
    }
    auto *later = static_cast<char *>(soap_malloc(next, 24));
    ASSERT_NE(later, nullptr);
    EXPECT_FALSE(inChunkOf(later, first));
    std::strcpy(later, "later");
    struct soap *owner = copy ? from : other;  // the one that frees `first`
    soap_end(owner);
    EXPECT_STREQ(later, "later");  // ASan: no use after free
    soap_end(next);
    soap_free(from);
    soap_free(other);
  }
}

TEST(SmallBlocksDeathTest, AnOverrunIsReportedUnderAddressSanitizer) {
#ifdef VSC_TEST_ASAN
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct soap *soap = soap_new();
  auto *p = static_cast<volatile char *>(soap_malloc(soap, 10));
  p[9] = 'x';
  EXPECT_DEATH(p[10] = 'y', "use-after-poison|heap-buffer-overflow");
  soap_end(soap);
  soap_free(soap);
#else
  GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

}  // namespace
