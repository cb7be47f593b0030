#include "core/GxTextSearch.h"

#include <algorithm>

#include "core/GxWork.h"

namespace {

using Index = std::ptrdiff_t;

// What a search looked at, charged a batch at a time so that the inner loops stay tight.
class Meter
{
public:
    // False once the charge refuses.
    bool Add(Index units)
    {
        m_Units += static_cast<uint64_t>(units);
        if (m_Units < kBatch) [[likely]]
            return true;
        return Flush();
    }
    bool Flush()
    {
        const uint64_t units = m_Units;
        m_Units = 0;
        return GxChargeWork(units);
    }

private:
    static constexpr uint64_t kBatch = 1u << 16;
    uint64_t m_Units = 0;
};

// The start (less one) of the pattern's largest suffix in the order of units, or in the reverse
// order when reversed, and that suffix's period.
template <typename C>
Index MaxSuffix(std::basic_string_view<C> x, bool reversed, Index& period)
{
    const Index m = static_cast<Index>(x.size());
    Index ms = -1, j = 0, k = 1;
    period = 1;
    while (j + k < m) {
        const C a = x[static_cast<size_t>(j + k)];
        const C b = x[static_cast<size_t>(ms + k)];
        if (reversed ? a > b : a < b) {
            j += k;
            k = 1;
            period = j - ms;
        } else if (a == b) {
            // The suffix goes on repeating its period: the units that keep doing so are passed
            // in one run (each x[i] equal to x[i - period]), j and k following as one by one.
            Index i = j + k + 1;
            while (i < m && x[static_cast<size_t>(i)] == x[static_cast<size_t>(i - period)]) ++i;
            const Index steps = i - (j + k);
            k = (k - 1 + steps) % period + 1;
            j = i - k;
        } else {
            ms = j;
            j = ms + 1;
            k = period = 1;
        }
    }
    return ms;
}

}  // namespace

template <typename C>
GxTextSearcher<C>::GxTextSearcher(std::basic_string_view<C> pattern) : m_Pattern(pattern)
{
    const Index m = static_cast<Index>(pattern.size());
    if (m < 2) return;
    Index p = 1, q = 1;
    const Index i = MaxSuffix(pattern, false, p);
    const Index j = MaxSuffix(pattern, true, q);
    m_Split = i > j ? i : j;
    m_Period = i > j ? p : q;
    // The right half has the period, so period + split + 1 never passes the pattern's length.
    m_Periodic = m_Period + m_Split + 1 <= m &&
                 std::equal(pattern.begin(), pattern.begin() + (m_Split + 1), pattern.begin() + m_Period);
    if (!m_Periodic) m_Period = std::max(m_Split + 1, m - m_Split - 1) + 1;
    GxChargeWork(2 * static_cast<uint64_t>(m));
}

template <typename C>
size_t GxTextSearcher<C>::Find(std::basic_string_view<C> text, size_t from) const
{
    constexpr size_t npos = std::basic_string_view<C>::npos;
    from = std::min(from, text.size());
    const std::basic_string_view<C> x = m_Pattern;
    const Index m = static_cast<Index>(x.size());
    const Index n = static_cast<Index>(text.size());
    if (m == 0) return from;
    Meter meter;
    if (m == 1) {
        const size_t p = text.find(x[0], from);
        const Index seen = (p == npos ? n : static_cast<Index>(p) + 1) - static_cast<Index>(from);
        if (!meter.Add(seen) || !meter.Flush()) return npos;
        return p;
    }
    const C* y = text.data();
    const Index ell = m_Split, per = m_Period;
    Index j = static_cast<Index>(from);
    if (m_Periodic) {
        // The shifts by the period keep in memory how much of the left end already matched.
        Index memory = -1;
        while (j + m <= n) {
            const Index first = std::max(ell, memory) + 1;
            Index i = first;
            while (i < m && x[static_cast<size_t>(i)] == y[i + j]) ++i;
            if (!meter.Add(i - first + 1)) return npos;
            if (i >= m) {
                i = ell;
                while (i > memory && x[static_cast<size_t>(i)] == y[i + j]) --i;
                if (!meter.Add(ell - i + 1)) return npos;
                if (i <= memory) return meter.Flush() ? static_cast<size_t>(j) : npos;
                j += per;
                memory = m - per - 1;
            } else {
                j += i - ell;
                memory = -1;
            }
        }
    } else {
        while (j + m <= n) {
            Index i = ell + 1;
            while (i < m && x[static_cast<size_t>(i)] == y[i + j]) ++i;
            if (!meter.Add(i - ell)) return npos;
            if (i >= m) {
                i = ell;
                while (i >= 0 && x[static_cast<size_t>(i)] == y[i + j]) --i;
                if (!meter.Add(ell - i + 1)) return npos;
                if (i < 0) return meter.Flush() ? static_cast<size_t>(j) : npos;
                j += per;
            } else {
                j += i - ell;
            }
        }
    }
    meter.Flush();
    return npos;
}

template class GxTextSearcher<char>;
template class GxTextSearcher<char16_t>;

size_t GxSearchText(std::u16string_view text, std::u16string_view pattern, size_t from)
{
    // A pattern longer than what is left is not even factorized.
    if (from <= text.size() && pattern.size() > text.size() - from) return std::u16string_view::npos;
    return GxTextSearcher<char16_t>(pattern).Find(text, from);
}

size_t GxSearchText(std::string_view text, std::string_view pattern, size_t from)
{
    if (from <= text.size() && pattern.size() > text.size() - from) return std::string_view::npos;
    return GxTextSearcher<char>(pattern).Find(text, from);
}
