// The command reference (docs/commands.md) is what the engine's tables make, and the tables
// describe every command word and builtin play knows, each argument in a kind the page explains,
// and the argument each command stops without exactly where its needs say.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/GxString.h"
#include "game/GxCommandNeeds.h"
#include "game/GxGameCommand.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "tests/support/GxCommandsPage.h"

namespace {

// Failure messages need UTF-8, while the tables hold UTF-16.
std::string U8(const char16_t* s) { return GxWideToUtf8(std::u16string(s)); }

size_t ArgCount(const GxMoaArgDoc* args, size_t capacity)
{
    // Argument tables are fixed-size arrays that end at the first entry with a null name. A full
    // table has no such entry, so the capacity bounds the count.
    size_t n = 0;
    while (n < capacity && args[n].name) ++n;
    return n;
}

void ExpectKindsExplained(const std::string& what, const GxMoaArgDoc* args, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Each described argument needs a kind that the page explains and a stated meaning.
        EXPECT_TRUE(args[i].kind && GxCommandsPageExplainsKind(args[i].kind)) << what << " argument " << i;
        EXPECT_NE(args[i].meaning, nullptr) << what << " argument " << i;
    }
}

TEST(CommandsPage, EveryCommandWordAndBuiltinIsDescribed)
{
    size_t wordCount = 0;
    const GxGameCommandWord* words = GxGetGameCommandWords(&wordCount);
    for (size_t i = 0; i < wordCount; ++i) {
        // Every word the game knows needs a description and a title for the band its first index
        // falls in.
        EXPECT_NE(GxFindGameCommandDoc(words[i].word), nullptr) << U8(words[i].word);
        EXPECT_TRUE(GxCommandsPageHasBand(words[i].first)) << "a title for the band of " << U8(words[i].word);
    }
    // No description of a word play does not know.
    size_t docCount = 0;
    const GxGameCommandDoc* docs = GxGetGameCommandDocs(&docCount);
    for (size_t d = 0; d < docCount; ++d) {
        for (const char16_t* w : docs[d].words) {
            // A doc's word list ends at its first null entry or at the array's end.
            if (!w) break;
            bool known = false;
            for (size_t i = 0; i < wordCount && !known; ++i) known = std::u16string_view(w) == words[i].word;
            EXPECT_TRUE(known) << U8(w);
        }
    }
    for (const GxMoaBuiltinName& b : kGxMoaBuiltinNames) {
        const GxMoaBuiltinDoc* d = GxFindMoaBuiltinDoc(b.id);
        // ASSERT stops the test at the first builtin that has no description.
        ASSERT_NE(d, nullptr) << GxWideToUtf8(std::u16string(b.name));
        ExpectKindsExplained(GxWideToUtf8(std::u16string(b.name)), d->args, ArgCount(d->args, std::size(d->args)));
    }
}

// The argument a command stops without is the one described as required, and the names it
// looks up are among its described arguments; words told together need the same.
TEST(CommandsPage, TheDescriptionsAgreeWithWhatEachCommandNeeds)
{
    size_t docCount = 0;
    const GxGameCommandDoc* docs = GxGetGameCommandDocs(&docCount);
    for (size_t d = 0; d < docCount; ++d) {
        const GxGameCommandDoc& doc = docs[d];
        const std::string word = U8(doc.words[0]);
        const size_t count = ArgCount(doc.args, std::size(doc.args));
        ExpectKindsExplained(word, doc.args, count);
        const GxCommandNeeds* needs = GxFindCommandNeeds(doc.words[0]);
        for (size_t i = 0; i < count; ++i) {
            // Argument i is the required one exactly when the needs name index i; only that
            // argument may lack an absent text. With no needs entry at all, every argument must
            // say what its absence does.
            const bool required = needs && needs->required == static_cast<int32_t>(i);
            EXPECT_EQ(doc.args[i].absent == nullptr, required) << word << " argument " << i;
        }
        if (needs) {
            // The required index must be below the number of described arguments.
            EXPECT_LT(needs->required, static_cast<int32_t>(count)) << word;
            for (int32_t a = 0; a < kGxCommandNamedArgs; ++a) {
                if (needs->names[a] != GxCommandNameKind::None) {
                    // Any argument whose names are looked up must be one of the described ones.
                    EXPECT_LT(static_cast<size_t>(a), count) << word;
                }
            }
        }
        for (const char16_t* w : doc.words) {
            if (!w) break;
            const GxCommandNeeds* other = GxFindCommandNeeds(w);
            // Words described together must either all have needs entries or all lack them, and
            // their entries must match field by field.
            ASSERT_EQ(other == nullptr, needs == nullptr) << U8(w);
            if (!needs) continue;
            EXPECT_EQ(other->required, needs->required) << U8(w);
            for (int32_t a = 0; a < kGxCommandNamedArgs; ++a) EXPECT_EQ(other->names[a], needs->names[a]) << U8(w);
        }
    }
}

TEST(CommandsPage, IsWhatTheCommandTablesMake)
{
    // The checked-in page is read from the source tree and compared byte for byte with the
    // generated page plus a final newline.
    const std::filesystem::path page = std::filesystem::path(GX_SOURCE_DIR) / "docs" / "commands.md";
    std::ifstream in(page, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string made = GxCommandsPage() + "\n";
    if (text.str() == made) return;
    // On a mismatch the generated page is written to the build folder, so it can be compared with
    // the checked-in page and copied over it.
    const std::filesystem::path out = std::filesystem::path(GX_BINARY_DIR) / "commands.md";
    std::ofstream(out, std::ios::binary) << made;
    ADD_FAILURE() << page << " is not what the command tables make: the tables' page is in " << out
                  << "; copy it over the page once the tables say what the commands do";
}

}  // namespace
