// The character type made UTF-8 before a message box: what the process uses, and what the
// window system's box finds when it takes the locale afresh from the environment (as X's box
// does, every category at once).
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/GxLocale.h"

namespace {

const char* const kLocaleVariables[] = {"LANG", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY",
                                        "LC_NUMERIC", "LC_TIME", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                        "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// Clears every locale variable for a case and puts the test's own back afterwards.
class Utf8CharacterType : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* v : kLocaleVariables) {
            const char* value = getenv(v);
            m_Saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(v);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kLocaleVariables); ++i) {
            if (m_Saved[i]) setenv(kLocaleVariables[i], m_Saved[i]->c_str(), 1);
            else unsetenv(kLocaleVariables[i]);
        }
        setlocale(LC_CTYPE, "C");
    }

    static std::string Env(const char* name)
    {
        const char* v = getenv(name);
        return v ? v : "(unset)";
    }

    // The character set the box draws with: every category loaded from the environment at once
    // (a missing one fails them all, and the box stays in "C"). Empty when that fails.
    static std::string BoxCodeset()
    {
        locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        if (!l) return {};
        const std::string codeset = nl_langinfo_l(CODESET, l);
        freelocale(l);
        return codeset;
    }

private:
    std::vector<std::optional<std::string>> m_Saved;
};

bool LocaleInstalled(const char* name)
{
    locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (l) freelocale(l);
    return l != static_cast<locale_t>(nullptr);
}

TEST_F(Utf8CharacterType, WithoutAUtf8LocaleTheCharacterTypeBecomesCUtf8ForTheProcessAndTheBox)
{
    ASSERT_TRUE(LocaleInstalled("C.UTF-8")) << "the C library has no C.UTF-8";
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        // What the other categories are named afterwards, in the environment.
        const char* messages;
    };
    const Case cases[] = {
        {"nothing named (a service manager's start)", {}, "(unset)"},
        {"LANG=C", {{"LANG", "C"}}, "(unset)"},
        {"LANG=POSIX", {{"LANG", "POSIX"}}, "(unset)"},
        // LC_ALL would override LC_CTYPE: it is spread over the other categories instead.
        {"LC_ALL=C over a UTF-8 LANG", {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, "C"},
        // A UTF-8 locale that is not installed loads nothing, and would fail the box's every category.
        {"LANG of a missing locale", {{"LANG", "xx_YY.UTF-8"}}, "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* v : kLocaleVariables) unsetenv(v);
        for (const auto& [name, value] : c.env) setenv(name, value, 1);
        setlocale(LC_CTYPE, "C");
        const std::string used = GxUseUtf8CharacterType();
        EXPECT_TRUE(used == "C.UTF-8" || used == "C.utf8") << used;
        EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
        EXPECT_EQ(Env("LC_CTYPE"), used);
        EXPECT_EQ(Env("LC_ALL"), "(unset)");
        EXPECT_EQ(Env("LC_MESSAGES"), c.messages);
        EXPECT_EQ(BoxCodeset(), "UTF-8");
    }
}

TEST_F(Utf8CharacterType, AUtf8LocaleTheEnvironmentNamesIsKept)
{
    struct Case
    {
        const char* variable;
        const char* value;
    };
    for (const Case c : {Case{"LANG", "C.UTF-8"}, Case{"LC_ALL", "C.utf8"}, Case{"LC_CTYPE", "C.UTF-8"}}) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        for (const char* v : kLocaleVariables) unsetenv(v);
        setenv(c.variable, c.value, 1);
        setlocale(LC_CTYPE, "C");
        EXPECT_EQ(GxUseUtf8CharacterType(), c.value);
        EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
        // The environment is left as it was.
        for (const char* v : kLocaleVariables) EXPECT_EQ(Env(v), std::strcmp(v, c.variable) == 0 ? c.value : "(unset)") << v;
        EXPECT_EQ(BoxCodeset(), "UTF-8");
    }
    // Japanese, where the system has it.
    if (LocaleInstalled("ja_JP.UTF-8")) {
        for (const char* v : kLocaleVariables) unsetenv(v);
        setenv("LANG", "ja_JP.UTF-8", 1);
        EXPECT_EQ(GxUseUtf8CharacterType(), "ja_JP.UTF-8");
        EXPECT_EQ(Env("LC_CTYPE"), "(unset)");
    }
}

}  // namespace
