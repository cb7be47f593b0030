// The budget of motion projects and image sets held at once, through the factories the layers
// and pools use: what is held counts until its last release, a load past the budget is refused
// with one line per file until it loads, and a refused file is refused before it is decoded.
#include <gtest/gtest.h>

#include <string>

#include "core/GxBounds.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"
#include "tests/layer/nc_test_common.h"

namespace {

constexpr const char* kProjectRefusal = "Error/GxNcProjectEx::LoadProjectFile over the motion budget(";
constexpr const char* kSetRefusal = "Error/GxNcCrammedImageSetFactory::GetCrammedImageSet over the motion budget(";

class NcBudgetTest : public NcTest
{
protected:
    void SetUp() override
    {
        NcTest::SetUp();
        ASSERT_EQ(Budget().GetHeld(), 0u) << "nothing held between tests";
        GxNcCrammedImageSet set;
        set.m_CrammedImageArray.resize(1);
        set.m_CrammedImageArray[0].m_FileName = u"s_0.png";
        GxNcOriginImage& image = GxNcAddOriginImage(set, u"img.png");
        for (int i = 0; i < 500; ++i) GxNcAddPattern(image, 0, 0, 0, 4, 4, 0, 0);
        ASSERT_TRUE(Write("gis/s.gis", GxNcImageSetToBytes(set, GxContentForm::Binary)));

        GxNcProjectEx p;
        p.m_ProjectName = u"p";
        GxNcLayer& layer = GxNcAddLayer(GxNcAddMotion(GxNcAddMotionGroup(p, u"g"), u"m", 100), u"l");
        layer.m_PositionTrack.resize(kKeys);
        p.m_ImageSetFileNameList = {u"s.gis"};
        m_Project = GxNcProjectToBytes(p, GxContentForm::Binary);
        for (const char* name : {"gnc/a.gnc", "gnc/b.gnc", "gnc/c.gnc"}) ASSERT_TRUE(Write(name, m_Project));
    }
    void TearDown() override
    {
        NcTest::TearDown();
        Budget().SetLimit(kGxBoundMotionHeldBytes);
        EXPECT_EQ(Budget().GetHeld(), 0u) << "everything released counts back";
    }

    static GxHeldBudget& Budget() { return GxNcHeldBudget(); }
    static GxNcProjectEx* Get(const char16_t* name) { return GxGetNcProjectFactory().Get(name, u"gis/", true); }

    static constexpr size_t kKeys = 4000;
    std::string m_Project;
};

TEST_F(NcBudgetTest, WhatIsHeldCountsUntilReleasedAndARefusalIsSaidOnceUntilTheProjectLoads)
{
    GxNcProjectEx* a = Get(u"gnc/a.gnc");
    ASSERT_NE(a, nullptr);
    const uint64_t withSet = Budget().GetHeld();
    GxNcProjectEx* b = Get(u"gnc/b.gnc");
    ASSERT_NE(b, nullptr);
    const uint64_t project = Budget().GetHeld() - withSet;
    // Its keys at least, as they sit in memory; the set beside it (shared by both) at least its patterns.
    EXPECT_GE(project, kKeys * sizeof(GxNcVector4Key));
    EXPECT_LT(project, 2 * kKeys * sizeof(GxNcVector4Key));
    EXPECT_GE(withSet - project, 500 * sizeof(GxNcCrammedPattern));
    EXPECT_EQ(GxGetNcProjectFactory().Get(u"gnc/A.gnc", u"gis/", true), a) << "a second reference costs nothing";
    EXPECT_EQ(Budget().GetHeld(), withSet + project);

    // Room for less than a third project: it is refused, said once however often it is asked for.
    Budget().SetLimit(Budget().GetHeld() + project / 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(u"gnc/c.gnc"), nullptr);
    EXPECT_EQ(CountLogged(kProjectRefusal), 1u) << m_Log.Joined();
    EXPECT_EQ(m_Log.Lines().size(), 1u) << "the refusal is the only line: " << m_Log.Joined();
    EXPECT_TRUE(GxNcProjectFactory::IsRefusedByBudget(u"gnc/C.gnc"));
    EXPECT_EQ(GxGetNcProjectFactory().Find(u"gnc/c.gnc"), nullptr);

    // Released projects count back: the refused one loads now, and a later refusal is said again.
    GxGetNcProjectFactory().Release(b);
    EXPECT_EQ(Budget().GetHeld(), withSet);
    GxGetNcProjectFactory().Release(a);
    EXPECT_EQ(Budget().GetHeld(), withSet) << "a still holds its second reference";
    GxGetNcProjectFactory().Release(a);
    EXPECT_EQ(Budget().GetHeld(), 0u) << "the last project gives its image set back too";
    GxNcProjectEx* c = Get(u"gnc/c.gnc");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Budget().GetHeld(), withSet);
    EXPECT_FALSE(GxNcProjectFactory::IsRefusedByBudget(u"gnc/c.gnc"));
    // A load needs room for its file too while it reads: half a project's room is not enough.
    EXPECT_EQ(Get(u"gnc/a.gnc"), nullptr);
    EXPECT_EQ(CountLogged(kProjectRefusal), 2u) << m_Log.Joined();
    GxGetNcProjectFactory().Release(c);
}

TEST_F(NcBudgetTest, AFileTheRoomCannotTakeIsRefusedBeforeItIsDecoded)
{
    // A project and an image set larger than the room, whatever their bytes: refused by their
    // size, so a damaged file says nothing of its damage.
    ASSERT_TRUE(Write("gnc/broken.gnc", std::string(50000, 'x')));
    ASSERT_TRUE(Write("gis/broken.gis", std::string(50000, 'x')));
    Budget().SetLimit(40000);
    EXPECT_EQ(Get(u"gnc/broken.gnc"), nullptr);
    EXPECT_EQ(GxGetNcCrammedImageSetFactory().GetCrammedImageSet(u"gis/broken.gis", true), nullptr);
    EXPECT_EQ(CountLogged(kProjectRefusal + std::string("50000 bytes")), 1u) << m_Log.Joined();
    EXPECT_EQ(CountLogged(kSetRefusal + std::string("50000 bytes")), 1u) << m_Log.Joined();
    EXPECT_EQ(m_Log.Lines().size(), 2u) << m_Log.Joined();

    // A binary file whose size with three quarters of it to decode passes the room: refused
    // before it is read. One that fits so, while its declared track does not: the reading stops
    // at the track's header.
    const uint64_t least = m_Project.size() + (m_Project.size() - 64) / 4 * 3;
    Budget().SetLimit(least - 1);
    m_Log.Clear();
    EXPECT_EQ(Get(u"gnc/a.gnc"), nullptr);
    EXPECT_EQ(CountLogged(kProjectRefusal + std::to_string(least) + " bytes"), 1u) << m_Log.Joined();
    GxNcHeldBudget().ForgetRefusals();
    const uint64_t needed = m_Project.size() + kKeys * sizeof(GxNcVector4Key);
    ASSERT_LT(least, needed);
    Budget().SetLimit((least + needed) / 2);
    m_Log.Clear();
    EXPECT_EQ(Get(u"gnc/a.gnc"), nullptr);
    EXPECT_EQ(CountLogged(kProjectRefusal), 1u) << m_Log.Joined();
    EXPECT_EQ(m_Log.Lines().size(), 1u) << "refused, not broken: " << m_Log.Joined();
    EXPECT_EQ(Budget().GetHeld(), 0u);
}

}  // namespace
