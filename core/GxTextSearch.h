// Finding one text in another in time linear in both, whatever they hold: the two-way search,
// which needs no table beyond a few numbers (a pattern may be as long as the longest script
// text). Every unit it looks at is charged to the frame's work (core/GxWork.h) as it goes, so a
// script that searches long texts spends its frames by what it searched, and a search that meets
// a quit stops within moments. Every search, split and replace of the engine's texts goes through
// it.
#pragma once

#include <cstddef>
#include <string_view>

// The first place of pattern in text at or after from (clamped to the text's end), or npos:
// none, or the charge refused (a quit abandoned the running statement). An empty pattern is
// found at from.
size_t GxSearchText(std::u16string_view text, std::u16string_view pattern, size_t from = 0);
size_t GxSearchText(std::string_view text, std::string_view pattern, size_t from = 0);

// One pattern looked for many times (a split, a replace): its factorization is made once.
template <typename C>
class GxTextSearcher
{
public:
    explicit GxTextSearcher(std::basic_string_view<C> pattern);
    // As GxSearchText.
    size_t Find(std::basic_string_view<C> text, size_t from = 0) const;

private:
    std::basic_string_view<C> m_Pattern;
    std::ptrdiff_t m_Split = -1;   // the last unit of the left half of the critical factorization
    std::ptrdiff_t m_Period = 1;   // the pattern's period, or the shift past a mismatch of the left half
    bool m_Periodic = false;       // the left half repeats within the period of the right one
};

extern template class GxTextSearcher<char>;
extern template class GxTextSearcher<char16_t>;
