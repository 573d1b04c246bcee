#pragma once
// Texts to run both forms of a byte kernel over: every length across the
// word and vector steps and their tails, each awkward byte alone at every
// place of a run of ordinary bytes, and random texts weighted towards the
// awkward bytes. Each text is copied to a heap block of exactly its size,
// so the address sanitizer sees a kernel read past it.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::text::testing {

inline std::vector<std::string> kernelInputs(std::string_view awkward, char ordinary = 'a', std::size_t longest = 80) {
    std::vector<std::string> texts;
    for (std::size_t n = 0; n <= longest; ++n) {
        texts.emplace_back(n, ordinary);
        for (std::size_t at = 0; at < n; ++at) {
            for (const char c : awkward) {
                std::string s(n, ordinary);
                s[at] = c;
                texts.push_back(s);
            }
        }
    }
    std::mt19937 rng(20261218);
    for (int i = 0; i < 3000; ++i) {
        std::string s(rng() % (longest + 20), ordinary);
        for (char& c : s) {
            switch (rng() % 4) {
                case 0: c = awkward[rng() % awkward.size()]; break;
                case 1: c = static_cast<char>(rng()); break;
                default: break;
            }
        }
        texts.push_back(s);
    }
    return texts;
}

// A text in a heap block of exactly its size.
class Exact {
public:
    explicit Exact(std::string_view s) : bytes_(new char[s.size() == 0 ? 1 : s.size()]), size_(s.size()) {
        std::copy(s.begin(), s.end(), bytes_.get());
    }
    std::string_view view() const { return {bytes_.get(), size_}; }
    const char* begin() const { return bytes_.get(); }
    const char* end() const { return bytes_.get() + size_; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

}  // namespace tarnel::text::testing
