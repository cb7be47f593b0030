// What the engine holds of one kind at once (decoded sounds; motions and image sets), summed
// against that kind's bound in core/GxBounds.h. Each bound alone leaves the sum open: a game may
// name many things that are each within their own bound. A charge that would pass the sum is
// refused; the holder gives its bytes back when it lets go, so released things count back.
//
// A refusal is one error line per thing refused: a name refused again is not said again until
// it has once been taken.
//
// Charges and releases may come from any thread (a sound's samples are freed where the mixer
// lets go of them); the refused names have a lock of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/GxMutex.h"

class GxHeldBudget
{
public:
    // what: the kind as the refusal line names it ("sound", "motion").
    GxHeldBudget(const char16_t* what, uint64_t limit) : m_What(what), m_Limit(limit) {}
    GxHeldBudget(const GxHeldBudget&) = delete;
    GxHeldBudget& operator=(const GxHeldBudget&) = delete;

    // Adds the bytes when the sum stays within the limit; false, and nothing added, when not.
    bool TryCharge(uint64_t bytes);
    // Gives bytes back (never below 0).
    void Release(uint64_t bytes);

    uint64_t GetHeld() const { return m_Held.load(std::memory_order_relaxed); }
    uint64_t GetLimit() const { return m_Limit.load(std::memory_order_relaxed); }
    // What may still be charged.
    uint64_t GetRoom() const;
    // Tests: another limit; the previous one is returned.
    uint64_t SetLimit(uint64_t limit) { return m_Limit.exchange(limit); }

    // The refusal of `bytes` for the named thing: logs "Error/<who> over the <what> budget(<bytes>
    // bytes, <held> held, at most <limit>):<name>" unless that name was refused before and not
    // taken since. Names compare without ASCII case.
    // With `most` (what one thing may take of the budget) the line ends "..., <most> for
    // one):<name>".
    void Refuse(const char16_t* who, std::u16string_view name, uint64_t bytes, uint64_t most = UINT64_MAX);
    // The named thing was taken: a later refusal of it is said again.
    void Taken(std::u16string_view name);
    // Whether the name's last load was refused by this budget.
    bool IsRefused(std::u16string_view name);
    // Every refusal forgotten (tests start afresh).
    void ForgetRefusals();

private:
    // Names refused and not taken since; past this many the list starts again (a refusal may
    // then be said twice), so a script naming endless files cannot grow it.
    static constexpr size_t kMaxRefusedNames = 4096;

    const char16_t* m_What;
    std::atomic<uint64_t> m_Held{0};
    std::atomic<uint64_t> m_Limit;
    GxMutex m_NamesLock;
    std::set<std::u16string> m_Refused;
};

// Bytes one holder counts in a budget while it holds them; given back when dropped or destroyed.
class GxHeldCharge
{
public:
    explicit GxHeldCharge(GxHeldBudget& budget) : m_Budget(budget) {}
    ~GxHeldCharge() { Drop(); }
    GxHeldCharge(const GxHeldCharge&) = delete;
    GxHeldCharge& operator=(const GxHeldCharge&) = delete;

    // Holds `bytes` (in place of what was held) for the named thing: false, with nothing held
    // and the refusal said (GxHeldBudget::Refuse), when the budget has no room for them.
    // Refused too when the bytes pass `most`, the share one thing may take.
    bool Take(uint64_t bytes, const char16_t* who, std::u16string_view name, uint64_t most = UINT64_MAX);
    void Drop();
    uint64_t GetBytes() const { return m_Bytes; }

private:
    GxHeldBudget& m_Budget;
    uint64_t m_Bytes = 0;
};
