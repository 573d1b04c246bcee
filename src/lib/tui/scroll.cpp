#include "lib/tui/scroll.hpp"

#include <bit>
#include <limits>

namespace tarnel::tui {

namespace {

int digits(long long v) {
    int n = 1;
    while (v >= 10) v /= 10, ++n;
    return n;
}

void appendNumber(std::string& out, int v) { out += std::to_string(v); }

// The bytes of a scroll of rows top..bottom by k, past those that name the
// two rows: CSI top;bottom r, CSI top;1 H, CSI k M (or L), CSI r.
long long fixedCost(int k) { return 15 + digits(k); }

}  // namespace

std::size_t rowCost(std::size_t r, std::string_view text) {
    // ESC [ row ;1H, ESC [2K, the text; a styled row's reset is left out,
    // as it is on both sides of every comparison.
    return 5 + static_cast<std::size_t>(digits(static_cast<long long>(r) + 1)) + 4 + text.size();
}

int sourceRow(const Scroll& s, int r) {
    if (s.by == 0 || r < s.top || r > s.bottom) return r;
    if (s.by > 0) return r <= s.bottom - s.by ? r + s.by : -1;
    return r >= s.top - s.by ? r + s.by : -1;
}

void appendScroll(const Scroll& s, std::string& out) {
    if (s.by == 0) return;
    out += "\x1b[";
    appendNumber(out, s.top + 1);
    out += ';';
    appendNumber(out, s.bottom + 1);
    out += "r\x1b[";
    appendNumber(out, s.top + 1);
    out += ";1H\x1b[";
    appendNumber(out, s.by > 0 ? s.by : -s.by);
    out += s.by > 0 ? 'M' : 'L';
    out += "\x1b[r";
}

Scroll ScrollChooser::choose(const ScreenRows& rows) {
    const int h = static_cast<int>(rows.after.size());
    // Every row's text gets a number, equal rows the same one, so that the
    // many comparisons below are of numbers: each text is compared with at
    // most one of each other hash, and a screen of long equal rows costs
    // one comparison a row, not one a pair.
    // The numbers are found through a table of at least four slots a row,
    // probed from the hash on.
    reps_.clear();
    const std::size_t mask = std::bit_ceil(static_cast<std::size_t>(4 * h + 1)) - 1;
    slots_.assign(mask + 1, -1);
    const auto number = [&](std::string_view text, std::size_t hash) {
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const int rep = slots_[i];
            if (rep < 0) {
                slots_[i] = static_cast<int>(reps_.size());
                reps_.push_back({text, hash});
                return slots_[i];
            }
            if (reps_[rep].hash == hash && reps_[rep].text == text) return rep;
        }
    };
    beforeId_.resize(h);
    afterId_.resize(h);
    for (int r = 0; r < h; ++r) beforeId_[r] = number(rows.before[r], rows.beforeHash[r]);
    for (int r = 0; r < h; ++r) {
        afterId_[r] = rows.unchanged[r] ? beforeId_[r] : number(rows.after[r], rows.afterHash[r]);
    }
    const auto same = [&](int b, int a) { return beforeId_[b] == afterId_[a]; };
    const auto cost = [&](int r) { return static_cast<long long>(rowCost(r, rows.after[r])); };

    // What each row costs with no scroll, and the shifts the changed rows
    // show: row r of after is row r + k of before.
    base_.assign(h, 0);
    votes_.assign(2 * h + 1, 0);
    bool anyVote = false;
    for (int r = 0; r < h; ++r) {
        if (same(r, r)) continue;
        base_[r] = cost(r);
        if (rows.after[r].empty()) continue;  // a blank row is cheap however it comes
        for (int j = 0; j < h; ++j) {
            if (j != r && same(j, r)) ++votes_[j - r + h], anyVote = true;
        }
    }
    if (!anyVote) return {};

    // For a shift k, the bytes a row saves when the block moves it (its
    // text now comes from k rows away) and when the block leaves it blank,
    // summed from the top: moved_[i] and blank_[i] over the rows before i.
    Scroll best;
    long long bestGain = 0;
    moved_.assign(h + 1, 0);
    blank_.assign(h + 1, 0);
    for (int r = 0; r < h; ++r) {
        blank_[r + 1] = blank_[r] + base_[r] - (rows.after[r].empty() ? 0 : cost(r));
    }
    for (int k = 1 - h; k < h; ++k) {
        if (k == 0 || votes_[k + h] == 0) continue;
        for (int r = 0; r < h; ++r) {
            const int from = r + k;
            const long long saved = from < 0 || from >= h ? 0 : base_[r] - (same(from, r) ? 0 : cost(r));
            moved_[r + 1] = moved_[r] + saved;
        }
        if (k > 0) {
            // Rows t..b-k take the rows k below them; b-k+1..b come in blank.
            // For each bottom b, the best top is the one that lowers the
            // sum before it, with its own bytes in the scroll, the most.
            long long low = std::numeric_limits<long long>::max();
            int lowTop = 0;
            for (int b = k; b < h; ++b) {
                const int t = b - k;
                const long long atTop = moved_[t] + 2 * digits(t + 1);
                if (atTop < low) low = atTop, lowTop = t;
                const long long gain =
                    moved_[b - k + 1] + blank_[b + 1] - blank_[b - k + 1] - low - digits(b + 1) - fixedCost(k);
                if (gain > bestGain) bestGain = gain, best = {lowTop, b, k};
            }
        } else {
            // Rows t+d..b take the rows d above them; t..t+d-1 come in blank.
            const int d = -k;
            long long high = std::numeric_limits<long long>::min();
            int highBottom = 0;
            for (int t = h - 1 - d; t >= 0; --t) {
                const int b = t + d;
                const long long atBottom = moved_[b + 1] - digits(b + 1);
                if (atBottom > high) high = atBottom, highBottom = b;
                const long long gain =
                    high - moved_[t + d] + blank_[t + d] - blank_[t] - 2 * digits(t + 1) - fixedCost(d);
                if (gain > bestGain) bestGain = gain, best = {t, highBottom, k};
            }
        }
    }
    return best;
}

}  // namespace tarnel::tui
