#pragma once
// The printable runs of a pending transaction's bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib/text/printable.hpp"

namespace tarnel::render {

// The maximal stretches of printable ASCII, at least three bytes long, in
// order, found as they are asked for: nothing is stored. The bytes are
// looked at 64 at a time, as a mask with a bit per printable byte; most
// stretches of a transaction's binary parts are too short to count, and
// the mask skips them without a step per stretch.
class PrintableRuns {
public:
    explicit PrintableRuns(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool next(std::string_view& run) {
        while (at_ != end_) {
            // The block's mask serves until at_ is 62 bytes into it, where
            // its last two bits can no longer tell where a run begins.
            if (block_ == nullptr || at_ - block_ >= static_cast<std::ptrdiff_t>(blockSize - 2)) load(at_);
            const auto offset = static_cast<std::size_t>(at_ - block_);
            const bool last = end_ - block_ <= static_cast<std::ptrdiff_t>(blockSize);  // nothing after the block
            // Bit i is byte at_ + i, with the bytes past the block clear.
            const std::uint64_t mask = mask_ >> offset;
            // Bit i: bytes i, i + 1 and i + 2 are printable, so a run begins
            // at the lowest such i (at_ is never inside a run of three or
            // more). The bytes past the block read as not printable, so a
            // start is never wrongly set, only missed in its last two bytes.
            const std::uint64_t starts = mask & (mask >> 1) & (mask >> 2);
            if (starts == 0) {
                at_ = last ? end_ : block_ + blockSize - 2;
                continue;
            }
            const int first = std::countr_zero(starts);
            const char* const from = at_ + first;
            const std::uint64_t rest = ~mask >> first;
            const char* stop = rest != 0 ? from + std::countr_zero(rest) : block_ + blockSize;
            if (stop == block_ + blockSize && !last) stop = skipPrintable(stop, end_);
            at_ = stop == end_ ? stop : stop + 1;
            run = std::string_view(from, static_cast<std::size_t>(stop - from));
            return true;
        }
        return false;
    }

private:
    static constexpr std::size_t blockSize = 64;

    void load(const char* p) {
        block_ = p;
        if (const auto left = static_cast<std::size_t>(end_ - p); left >= blockSize) {
            mask_ = text::printableMask64(p);
        } else {
            // Bytes past the end count as not printable.
            char tail[blockSize] = {};
            std::memcpy(tail, p, left);
            mask_ = text::printableMask64(tail);
        }
    }

    // The first byte from p on that is not printable ASCII, or end.
    static const char* skipPrintable(const char* p, const char* end) {
        return p + text::printablePrefix(std::string_view(p, static_cast<std::size_t>(end - p)));
    }

    const char* at_;
    const char* end_;
    const char* block_ = nullptr;  // where the block mask_ describes begins
    std::uint64_t mask_ = 0;       // bit i: byte block_ + i is printable
};

}  // namespace tarnel::render
