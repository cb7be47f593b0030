// The message window tests share this: a window made through the program's UI factory on the
// headless stage, with the message options put back around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "screen/DBUIModule.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "tests/support/GxUIHarness.h"
#include "ui/GxTaskUIWidgets.h"

namespace messagewindowtest {

using gxtest::UIHarness;

inline std::u16string Repeat(const std::u16string& s, int n)
{
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class MessageWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.IsReady()) << h.Log().Joined();
        GxMessageSystemConfig().SetDefault();
        GxMessageUserConfig().SetDefault();
    }
    void TearDown() override
    {
        GxMessageSystemConfig().SetDefault();
        GxMessageUserConfig().SetDefault();
    }

    // A window as the main play screen makes it: through the factory from a module row whose
    // client rectangle is the text region.
    GxTaskUIMessageWindowFx* Make(int32_t regionWidth = 800, const char16_t* name = u"$MESWIN")
    {
        DBUIModuleData m;
        m.ID = 1;
        m.UIType = GxUIModuleType::MessageWindowFx;
        m.FontIndex = 2;
        m.ClientWidth = regionWidth;
        m.ClientHeight = 200;
        auto* w = dynamic_cast<GxTaskUIMessageWindowFx*>(h.CreateFromModule(m, name, -1));
        EXPECT_NE(w, nullptr);
        return w;
    }

    // Lays the text out to its end.
    static void Layout(GxTaskUIMessageWindowFx* w, const std::u16string& text, bool ignoreKinsoku = false,
                       bool disableAutoNewline = false)
    {
        w->SetMessage(text, false, false, ignoreKinsoku, disableAutoNewline);
        w->FlushMessage(true, false);
    }

    UIHarness h;
};

}  // namespace messagewindowtest
