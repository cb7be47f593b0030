// The budget of motion projects and image sets held at once, through the factories the layers
// and pools use: what is held counts until its last release, a load past the budget is refused
// with one line per file until it loads, and a refused file is refused before it is decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"
#include "layer/GxNcSnapshot.h"
#include "core/GxString.h"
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

// A motion project whose motions name one another by their image keys: motion "m<i>" has
// `layers[i]` layers, and each layer of it nests every motion listed for it.
std::string NestingProject(const std::vector<int>& layers, const std::vector<std::vector<int>>& nests)
{
    GxNcProjectEx p;
    p.m_ProjectName = u"nest";
    GxNcMotionGroup& group = GxNcAddMotionGroup(p, u"g");
    for (size_t m = 0; m < layers.size(); ++m) {
        GxNcMotion& motion = GxNcAddMotion(group, u"m" + GxUtf8ToWide(std::to_string(m)), 60);
        for (int l = 0; l < layers[m]; ++l) {
            GxNcLayer& layer = GxNcAddLayer(motion, u"l" + GxUtf8ToWide(std::to_string(l)));
            for (size_t k = 0; k < nests[m].size(); ++k) {
                GxNcImageKey key;
                key.m_Time = int32_t(k * 10);
                key.m_MotionGroupName = u"g";
                key.m_MotionName = u"m" + GxUtf8ToWide(std::to_string(nests[m][k]));
                layer.m_ImageTrack.push_back(key);
            }
        }
    }
    return GxNcProjectToBytes(p, GxContentForm::Binary);
}

TEST_F(NcBudgetTest, TheSnapShotsAShownMotionBuildsAreCountedAndAMotionNamingItselfIsSaidOnceAtLoad)
{
    struct Case
    {
        const char* name;
        std::vector<int> layers;
        std::vector<std::vector<int>> nests;
        uint64_t snapshots;  // of m0, nested down to the shown depth (4)
        const char* cycle;   // the line at load, or null
    };
    const Case cases[] = {
        {"no nesting", {3}, {{}}, 3, nullptr},
        // Each of 2 layers nests m1 (5 layers) or m2 (1 layer that nests m1): room for the
        // larger motion's layers and, apart, the most either nests below.
        {"two levels", {2, 5, 1}, {{1, 2}, {}, {1}}, 2 + 2 * (5 + 5), nullptr},
        {"itself", {4}, {{0}}, 4 + 16 + 64 + 256 + 1024, "motion m0 names itself(through m0)"},
        {"through another", {1, 2}, {{1}, {0}}, 1 + 2 + 2 + 4 + 4, "motion m0 names itself(through m1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetNc();
        m_Log.Clear();
        ASSERT_TRUE(Write("gnc/n.gnc", NestingProject(c.layers, c.nests)));
        GxNcProjectEx* p = Get(u"gnc/n.gnc");
        ASSERT_NE(p, nullptr);
        const GxNcMotion* m0 = GxNcFindMotionByName(p, u"g", u"m0");
        EXPECT_EQ(GxNcCountLayerSnapShots(m0, kGxNcShownNestingDepth, UINT64_MAX), c.snapshots);
        // Counting stops past its cap.
        EXPECT_EQ(GxNcCountLayerSnapShots(m0, kGxNcShownNestingDepth, 2), std::min<uint64_t>(c.snapshots, 3));
        EXPECT_EQ(CountLogged("names itself"), c.cycle ? 1u : 0u) << m_Log.Joined();
        if (c.cycle) {
            EXPECT_EQ(CountLogged(c.cycle), 1u) << m_Log.Joined();
        }
        GxGetNcProjectFactory().Release(p);
    }
}

}  // namespace
