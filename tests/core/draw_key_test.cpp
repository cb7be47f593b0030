// A draw key holds values: equal values give equal keys whatever their bytes (a float's sign of
// zero, a NaN's payload), every field of a struct counts, and a cleared key starts afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/GxDrawKey.h"

namespace {

template <class... T>
GxDrawKey KeyOf(const T&... values)
{
    GxDrawKey k;
    (k.Add(values), ...);
    return k;
}

}  // namespace

TEST(DrawKey, EqualFloatsKeyEquallyWhateverTheirBytes)
{
    EXPECT_EQ(KeyOf(0.0f), KeyOf(-0.0f));
    EXPECT_EQ(KeyOf(0.0), KeyOf(-0.0));
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    const float other = std::nanf("7");
    EXPECT_EQ(KeyOf(quiet), KeyOf(-other)) << "every NaN draws alike";
    EXPECT_EQ(KeyOf(GxVector3(-0.0f, 1.0f, 2.0f)), KeyOf(GxVector3(0.0f, 1.0f, 2.0f)));

    EXPECT_FALSE(KeyOf(1.0f) == KeyOf(-1.0f));
    EXPECT_FALSE(KeyOf(quiet) == KeyOf(0.0f));
    EXPECT_FALSE(KeyOf(1.0f) == KeyOf(std::nextafter(1.0f, 2.0f)));
}

TEST(DrawKey, EveryFieldOfAStructCounts)
{
    GxVector3 v(1.0f, 2.0f, 3.0f);
    GxVector3 w = v;
    w.w = 1.0f;  // kept by the stream, so keyed too
    EXPECT_FALSE(KeyOf(v) == KeyOf(w));
    EXPECT_FALSE(KeyOf(GxVector2(1.0f, 2.0f)) == KeyOf(GxVector2(2.0f, 1.0f)));
    EXPECT_FALSE(KeyOf(GxFColor(1, 1, 1, 1)) == KeyOf(GxFColor(1, 1, 1, 0.5f)));
}

TEST(DrawKey, AClearedKeyStartsAfresh)
{
    GxDrawKey c = KeyOf(int32_t(1), true);
    c.Clear();
    c.Add(int32_t(2));
    EXPECT_EQ(c, KeyOf(int32_t(2)));
    EXPECT_EQ(c.Size(), sizeof(int32_t));
}
