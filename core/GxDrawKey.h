// GxDrawKey: the values of the calls a frame's drawing makes (graphics/GxDrawRecording.h). A
// frame whose key equals the last drawn frame's makes the very same calls again, so a still
// screen need not be drawn at all (the device still has to vouch for the textures).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/GxMath.h"

class GxDrawKey
{
public:
    // One value. Only scalars: a struct's bytes would bring its padding along, and two equal
    // frames could then compare unequal by what the stack held; structs are added field by field
    // below. Floats go in by value: -0 as 0 and every NaN as one, so equal values key equally
    // (what a draw makes of either is the same).
    template <class T>
    void Add(T value)
    {
        static_assert(std::is_scalar_v<T>, "a key holds values: add a struct field by field");
        if constexpr (std::is_floating_point_v<T>) {
            if (value == T(0)) value = T(0);
            else if (value != value) value = std::numeric_limits<T>::quiet_NaN();
        }
        std::memcpy(Extend(sizeof(T)), &value, sizeof(T));
    }
    void Add(const GxVector2& v)
    {
        Add(v.x);
        Add(v.y);
    }
    // All four: the stream keeps w and a reader may fill it.
    void Add(const GxVector3& v)
    {
        Add(v.x);
        Add(v.y);
        Add(v.z);
        Add(v.w);
    }
    void Add(const GxFColor& c)
    {
        Add(c.r);
        Add(c.g);
        Add(c.b);
        Add(c.a);
    }

    // Bytes as they stand, for a caller that has made sure they hold values only (a struct of
    // scalars without padding). Floats go in by their bits: equal bits are equal values, and two
    // equal values with other bits (-0 and 0) only cost a frame drawn again.
    void AddBytes(const void* data, size_t size)
    {
        if (size != 0) std::memcpy(Extend(size), data, size);
    }

    void Clear() { m_Size = 0; }
    size_t Size() const { return m_Size; }
    bool operator==(const GxDrawKey& other) const
    {
        return m_Size == other.m_Size &&
               (m_Size == 0 || std::memcmp(m_Bytes.data(), other.m_Bytes.data(), m_Size) == 0);
    }
    void Swap(GxDrawKey& other)
    {
        m_Bytes.swap(other.m_Bytes);
        std::swap(m_Size, other.m_Size);
    }

private:
    // The storage only grows: a key is built anew every frame, at about the last one's size.
    uint8_t* Extend(size_t n)
    {
        if (m_Bytes.size() - m_Size < n) m_Bytes.resize(std::max(m_Bytes.size() * 2, m_Size + n));
        uint8_t* at = m_Bytes.data() + m_Size;
        m_Size += n;
        return at;
    }

    std::vector<uint8_t> m_Bytes;
    size_t m_Size = 0;
};
