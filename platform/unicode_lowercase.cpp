#include "platform/unicode_lowercase.h"

#include <algorithm>

#include "platform/unicode_case_tables.h"

namespace tessaly {
namespace {

using namespace unicode_tables;

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                     [](char32_t v, const CodePointRange& r) { return v < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

char32_t simple_lowercase(char32_t c) {
    const auto it = std::upper_bound(kLowercaseRuns.begin(), kLowercaseRuns.end(), c,
                                     [](char32_t v, const LowercaseRun& r) { return v < r.first; });
    if (it == kLowercaseRuns.begin()) return c;
    const LowercaseRun& run = *std::prev(it);
    if (c > run.last || (run.every_other && (c - run.first) % 2 != 0)) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

void append_lowercase(std::u32string& out, char32_t c) {
    const auto it = std::find_if(kLowercaseExpansions.begin(), kLowercaseExpansions.end(),
                                 [c](const LowercaseExpansion& e) { return e.from == c; });
    if (it == kLowercaseExpansions.end()) {
        out += simple_lowercase(c);
        return;
    }
    for (char32_t to : it->to) {
        if (to != 0) out += to;
    }
}

// True when, skipping case-ignorable characters, the first character met is cased.
template <class Iterator>
bool cased_after_ignorables(Iterator begin, Iterator end) {
    const auto it = std::find_if_not(begin, end, is_case_ignorable);
    return it != end && is_cased(*it);
}

// Final_Sigma: a cased letter before (across case-ignorables), none after.
bool is_final_sigma(std::u32string_view text, size_t i) {
    const auto before = text.substr(0, i);
    const auto after = text.substr(i + 1);
    return cased_after_ignorables(before.rbegin(), before.rend()) &&
           !cased_after_ignorables(after.begin(), after.end());
}

}  // namespace

std::u32string to_lowercase(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kCapitalSigma) {
            out += is_final_sigma(text, i) ? kFinalSigma : kSmallSigma;
        } else {
            append_lowercase(out, text[i]);
        }
    }
    return out;
}

void fold_upcase_twins(std::u32string& lowercase_text) {
    for (char32_t& c : lowercase_text) {
        const auto it = std::lower_bound(kUpcaseFolds.begin(), kUpcaseFolds.end(), c,
                                         [](const UpcaseFold& f, char32_t v) { return f.from < v; });
        if (it != kUpcaseFolds.end() && it->from == c) c = it->to;
    }
}

}  // namespace tessaly
