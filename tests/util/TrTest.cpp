// Messages in the user's language: the arguments go into the translated text in one pass.
#include "util/Tr.h"

#include <gtest/gtest.h>

namespace {

TEST(SubstituteArgsTest, EachPlaceTakesItsArgumentOnce) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
        const char* result;
    };
    const Case cases[] = {
        {"%1 of %2", {"a", "b"}, "a of b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"\"%1\": %2", {"/data/%2%1.xls", "x"}, "\"/data/%2%1.xls\": x"},  // no second pass
        {"%1%1", {"ab"}, "abab"},
        {"%3 stays", {"a"}, "%3 stays"},
        {"100% and %0 and %", {"a"}, "100% and %0 and %"},
        {"%10th", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "tenth"},
        {"%12", {"one"}, "%12"},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util::SubstituteArgs(c.text, c.args), c.result) << c.text;
}

TEST(TrTest, WithoutATranslationTheEnglishTextTakesTheArguments) {
    const std::string message =
        util::Tr("test", "row %1 of \"%2\" holds %3").Arg(-7).Arg(std::string("表.xls")).Arg("x");
    EXPECT_EQ(message, "row -7 of \"表.xls\" holds x");
}

}  // namespace
