// A stable sort of 64-bit words on the threads, by the bits where they
// differ. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_WORD_SORT_H_
#define MARVOT_ATTRIBUTES_WORD_SORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

// Sorts words[0 .. n - 1] ascending by their bits from `low_bit` up,
// keeping the order of words equal there, on up to `workers` threads;
// `spare` is room for n more words, and the sorted words end in `words`
// (the two may be swapped). The same words whatever the threads. Throws
// std::bad_alloc.
void sort_words(std::unique_ptr<uint64_t[]> &words, std::unique_ptr<uint64_t[]> &spare, size_t n, int low_bit,
                int workers);

#endif  // MARVOT_ATTRIBUTES_WORD_SORT_H_
