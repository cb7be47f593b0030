/*
 * Keeps a lock-free byte sum against a limit, plus a lock-guarded set of lowercased names whose
 * refusal was already logged. GxHeldCharge ties one holder's bytes to a budget. It releases the
 * previous bytes before each new charge and on Drop.
 */
#include "core/GxHeldBudget.h"

#include "core/GxLog.h"
#include "core/GxString.h"

bool GxHeldBudget::TryCharge(uint64_t bytes)
{
    uint64_t held = m_Held.load(std::memory_order_relaxed);
    const uint64_t limit = GetLimit();
    do {
        // The test avoids computing held + bytes, which could wrap: with limit 100, held 60 and
        // bytes 50, it fails because 60 > 50. A failed exchange reloads held, and the test runs
        // again.
        if (bytes > limit || held > limit - bytes) return false;
    } while (!m_Held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

void GxHeldBudget::Release(uint64_t bytes)
{
    uint64_t held = m_Held.load(std::memory_order_relaxed);
    // Clamps at 0, so releasing more than is held cannot wrap the sum.
    while (!m_Held.compare_exchange_weak(held, held > bytes ? held - bytes : 0, std::memory_order_relaxed)) {
    }
}

uint64_t GxHeldBudget::GetRoom() const
{
    const uint64_t held = GetHeld(), limit = GetLimit();
    return held < limit ? limit - held : 0;
}

void GxHeldBudget::Refuse(const char16_t* who, std::u16string_view name, uint64_t bytes, uint64_t most)
{
    {
        GxMutexScopedLock lock(&m_NamesLock);
        // Past kMaxRefusedNames the whole set is cleared, not trimmed; if the insert finds the
        // name already there, the function returns without logging.
        if (m_Refused.size() >= kMaxRefusedNames) m_Refused.clear();
        if (!m_Refused.insert(GxToLower(name)).second) return;
    }
    if (most != UINT64_MAX) {
        GxPrintErrorLog(u"Error/%s over the %s budget(%I64u bytes, %I64u held, at most %I64u, %I64u for one):%s\n", who,
                        m_What, bytes, GetHeld(), GetLimit(), most, std::u16string(name));
        return;
    }
    GxPrintErrorLog(u"Error/%s over the %s budget(%I64u bytes, %I64u held, at most %I64u):%s\n", who, m_What, bytes,
                    GetHeld(), GetLimit(), std::u16string(name));
}

void GxHeldBudget::Taken(std::u16string_view name)
{
    GxMutexScopedLock lock(&m_NamesLock);
    if (!m_Refused.empty()) m_Refused.erase(GxToLower(name));
}

void GxHeldBudget::ForgetRefusals()
{
    GxMutexScopedLock lock(&m_NamesLock);
    m_Refused.clear();
}

bool GxHeldBudget::IsRefused(std::u16string_view name)
{
    GxMutexScopedLock lock(&m_NamesLock);
    return m_Refused.count(GxToLower(name)) != 0;
}

bool GxHeldCharge::Take(uint64_t bytes, const char16_t* who, std::u16string_view name, uint64_t most)
{
    // Dropping first means a refused Take leaves nothing held, and retaking the same thing is
    // checked without its old bytes.
    Drop();
    if (bytes > most || !m_Budget.TryCharge(bytes)) {
        m_Budget.Refuse(who, name, bytes, most);
        return false;
    }
    m_Bytes = bytes;
    m_Budget.Taken(name);
    return true;
}

void GxHeldCharge::Drop()
{
    if (m_Bytes != 0) m_Budget.Release(m_Bytes);
    m_Bytes = 0;
}
