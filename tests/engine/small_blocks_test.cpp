// The engine's small blocks: soap_malloc cuts blocks of up to 256 bytes from
// chunks of the context's own. Each block must stay whole, aligned and apart
// from every other, the chunk in use must never outlive the allocation list
// it belongs to, and an overrun must be reported by soap_end (SOAP_MOE) as
// for any other block, and caught where it happens under AddressSanitizer.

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

// Small blocks of 32 bytes until `count` are cut, each filled with its own
// letter; the context's chunk is forgotten first, so the first one starts a
// chunk.
std::vector<char *> cutBlocks(struct soap *soap, int count) {
  soap_end(soap);
  std::vector<char *> blocks;
  for (int i = 0; i < count; ++i) {
    auto *p = static_cast<char *>(soap_malloc(soap, 32));
    if (!p) return {};
    std::memset(p, 'a' + i % 26, 32);
    blocks.push_back(p);
  }
  return blocks;
}

bool intact(const std::vector<char *> &blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (std::string(blocks[i], 32) != std::string(32, static_cast<char>('a' + i % 26))) return false;
  return true;
}

// A block freed or unlinked alone stays with its chunk until soap_end: the
// other blocks, the context's header and fault and the blocks cut next are
// untouched, and soap_unlink says it is not the caller's to free. The first
// block of a chunk is one like any other, also in a chunk handed on by
// soap_delegate_deletion.
TEST(SmallBlocks, FreedOnlyWithTheirChunk) {
  int header, fault;  // stand-ins: only whether the context keeps them counts
  for (bool handedOn : {false, true}) {
    for (bool unlink : {false, true}) {
      struct soap *from = soap_new();
      struct soap *soap = handedOn ? soap_new() : from;
      const std::vector<char *> blocks = cutBlocks(from, 600);  // more than one chunk
      ASSERT_EQ(blocks.size(), 600u);
      // The first block of the second chunk: where the stride changes.
      std::size_t second = 2;
      while (second < blocks.size() && blocks[second] - blocks[second - 1] == blocks[1] - blocks[0]) ++second;
      ASSERT_LT(second, blocks.size());
      if (handedOn) soap_delegate_deletion(from, soap);
      for (std::size_t which : {std::size_t{0}, std::size_t{1}, second, second + 1, blocks.size() - 1}) {
        SCOPED_TRACE(std::string(handedOn ? "handed on, " : "") + (unlink ? "soap_unlink" : "soap_dealloc") +
                     " of block " + std::to_string(which));
        soap->header = reinterpret_cast<struct SOAP_ENV__Header *>(&header);
        soap->fault = reinterpret_cast<struct SOAP_ENV__Fault *>(&fault);
        if (unlink)
          EXPECT_EQ(soap_unlink(soap, blocks[which]), SOAP_ERR);
        else
          soap_dealloc(soap, blocks[which]);
        EXPECT_EQ(soap->error, SOAP_OK);
        EXPECT_EQ(soap->header, reinterpret_cast<struct SOAP_ENV__Header *>(&header));
        EXPECT_EQ(soap->fault, reinterpret_cast<struct SOAP_ENV__Fault *>(&fault));
        auto *next = static_cast<char *>(soap_strdup(soap, "next block of 31 characters...."));
        ASSERT_NE(next, nullptr);
        for (char *b : blocks) EXPECT_TRUE(next + 32 <= b || next >= b + 32) << "next block overlaps another";
        EXPECT_TRUE(intact(blocks));
      }
      soap->header = nullptr;
      soap->fault = nullptr;
      soap_end(soap);  // ASan: every chunk freed once
      soap_free(soap);
      if (handedOn) soap_free(from);
    }
  }
  // A large block is still one of its own.
  struct soap *soap = soap_new();
  void *large = soap_malloc(soap, 4096);
  EXPECT_EQ(soap_unlink(soap, large), SOAP_OK);
  soap_end(soap);
  std::free(large);
  soap_free(soap);
}

// soap_end that stops at a broken canary has freed the chunks it met before;
// the context must not cut its next block from them.
TEST(SmallBlocks, ABrokenCanaryLeavesNoFreedChunkInUse) {
  struct soap *soap = soap_new();
  auto *large = static_cast<unsigned char *>(soap_malloc(soap, 1000));  // before the chunk on the list
  ASSERT_NE(large, nullptr);
  ASSERT_NE(soap_malloc(soap, 32), nullptr);  // a chunk, freed first by soap_end
  // The canary is the last two bytes of the block's size with room for it,
  // rounded up to 8.
  unsigned char *canary = large + ((1000 + 2 + 7) & ~7) - 2;
  const unsigned char saved[2] = {canary[0], canary[1]};
  canary[0] ^= 0xFF;
  soap_end(soap);
  EXPECT_EQ(soap->error, SOAP_MOE);
  EXPECT_EQ(soap->arena, nullptr);
  EXPECT_EQ(soap->arena_chunks, nullptr);
  auto *next = static_cast<char *>(soap_malloc(soap, 32));  // ASan: not from freed memory
  ASSERT_NE(next, nullptr);
  std::memset(next, 'n', 32);
  canary[0] = saved[0];
  canary[1] = saved[1];
  soap->error = SOAP_OK;
  soap_end(soap);  // now frees the large block and the new chunk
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

// Writes `k` bytes past the `n` bytes of `p`, as a faulty writer would (a
// terminating NUL for one byte). Under AddressSanitizer the bytes are made
// writable first, so that the overrun goes as unseen as in a host's build.
void overrun(char *p, std::size_t n, std::size_t k) {
#ifdef VSC_TEST_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p + n, k);
#endif
  std::memset(p + n, k == 1 ? '\0' : 'x', k);
}

// An overrun of a few bytes breaks the canary that follows every block:
// soap_end reports it, and frees everything still (the chunks' list is not
// what was overrun), so that the context reads its next message cleanly. The
// overrun ends before the block cut next, which keeps its text.
TEST(SmallBlocks, AnOverrunIsReportedBySoapEnd) {
  const std::size_t sizes[] = {0, 1, 7, 8, 9, 12, 13, 15, 16, 17, 40, 64, 128, 240, 248, 250, 255, 256};
  struct soap *soap = soap_new();
  for (std::size_t n : sizes)
    for (std::size_t k : {1, 3, 8}) {
      SCOPED_TRACE("block of " + std::to_string(n) + " bytes, overrun by " + std::to_string(k));
      std::vector<char *> before = cutBlocks(soap, 3);  // a fresh chunk, and blocks before the overrun one
      ASSERT_EQ(before.size(), 3u);
      auto *p = static_cast<char *>(soap_malloc(soap, n));
      auto *next = static_cast<char *>(soap_strdup(soap, "neighbour"));
      ASSERT_TRUE(p && next);
      std::memset(p, 'o', n);
      overrun(p, n, k);
      EXPECT_STREQ(next, "neighbour");
      EXPECT_TRUE(intact(before));
      soap_end(soap);
      EXPECT_EQ(soap->error, SOAP_MOE);
      soap->error = SOAP_OK;
      ASSERT_NE(soap_strdup(soap, "next message"), nullptr);
      soap_end(soap);  // ASan: the first soap_end freed every chunk once
      EXPECT_EQ(soap->error, SOAP_OK);
    }
  soap_free(soap);
}

// The first block of each chunk after the first: where the stride changes.
std::vector<std::size_t> chunkStarts(const std::vector<char *> &blocks) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 2; i < blocks.size(); ++i)
    if (blocks[i] - blocks[i - 1] != blocks[1] - blocks[0]) starts.push_back(i);
  return starts;
}

// Every chunk is checked, not only the one in use: the chunks filled before
// it, and those that soap_delegate_deletion handed on to a context that cuts
// blocks of its own. Without an overrun soap_end finds every canary whole.
TEST(SmallBlocks, AnOverrunInAnyChunkIsReported) {
  for (bool handedOn : {false, true}) {
    std::vector<std::size_t> where = {SIZE_MAX, 0};  // none, the first block
    for (std::size_t step = 0; step < where.size(); ++step) {  // `where` grows at step 0
      const std::size_t which = where[step];
      SCOPED_TRACE(std::string(handedOn ? "handed on, " : "") +
                   (which == SIZE_MAX ? std::string("no overrun") : "overrun of block " + std::to_string(which)));
      struct soap *from = soap_new();
      struct soap *soap = handedOn ? soap_new() : from;
      const std::vector<char *> blocks = cutBlocks(from, 1500);  // blocks of 32 bytes
      ASSERT_EQ(blocks.size(), 1500u);
      if (step == 0) {  // then the last block of a chunk, the first of the next, the newest one
        const std::vector<std::size_t> starts = chunkStarts(blocks);
        ASSERT_GE(starts.size(), 2u);
        for (std::size_t i : {starts[0] - 1, starts[0], starts[1] + 5, blocks.size() - 1}) where.push_back(i);
      }
      if (handedOn) {
        ASSERT_NE(soap_malloc(soap, 100), nullptr);  // the receiver's own chunk in use
        soap_delegate_deletion(from, soap);
        ASSERT_NE(soap_malloc(from, 100), nullptr);  // and the giver's next one
      }
      if (which != SIZE_MAX) overrun(blocks[which], 32, 1);
      soap_end(soap);
      EXPECT_EQ(soap->error, which == SIZE_MAX ? SOAP_OK : SOAP_MOE);
      if (handedOn) {
        soap_end(from);
        EXPECT_EQ(from->error, SOAP_OK);
        soap_free(from);
      }
      soap->error = SOAP_OK;
      soap_free(soap);
    }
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
