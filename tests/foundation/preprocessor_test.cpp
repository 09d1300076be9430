#include "foundation/preprocessor.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"

namespace {

// Included names are relative to the working folder, so each case works inside its own.
class Preprocess : public in_test_folder {
protected:
    // The result, and what went to the diagnostics stream on the way.
    std::string run(const std::string& text, std::string* messages,
                    const std::string& file = std::string()) {
        diagnostics::capture printed;
        std::string result = preprocess(text, file);
        *messages = printed.take();
        return result;
    }
};

const std::string whitespace_message = "# of whitespaces != number of intervening chars.\n";

TEST_F(Preprocess, DirectivesAreReplacedByTheFilesContents) {
    folder_.put("inc.cfg", "[inc]");
    folder_.put("data/nested.cfg", "<@include \"inc.cfg\"\n>");
    struct include_case {
        std::string text, result, messages;
    };
    const include_case cases[] = {
        {"", "", ""},
        {"no at sign\n", "no at sign\n", ""},
        {"@import \"inc.cfg\"\n", "@import \"inc.cfg\"\n", ""},
        {"a@b@", "a@b@", ""},
        // The character after the closing quote, the line break, goes with the directive.
        {"x\n@include \"inc.cfg\"\ny\n", "x\n[inc]y\n", ""},
        {"@include \"inc.cfg\"", "[inc]", ""},
        {"@include\t\"inc.cfg\";;", "[inc];", ""},
        {"@include \"missing.cfg\"\nz", "z", ""},
        {"@include \"data/nested.cfg\"!", "<[inc]>", ""},
        {"@include \"inc.cfg\"\n@include \"inc.cfg\"\n", "[inc][inc]", ""},
        // Too short to be a directive.
        {"x@include", "x@include", ""},
        {"@include x\"inc.cfg\"\n.", "[inc].", whitespace_message},
        // No quote at all: nothing can be included and the text is kept for the parser to reject.
        {"a@include inc.cfg\nb", "a@include inc.cfg\nb",
         "we didn't find a opening quote. Syntax error.\n"},
        // The name runs to the end of the text.
        {"@include \"inc.cfg", "[inc]", "we didn't find a closing quote. Syntax error.\n"},
    };
    for (const include_case& c : cases) {
        std::string messages;
        EXPECT_EQ(run(c.text, &messages), c.result) << c.text;
        EXPECT_EQ(messages, c.messages) << c.text;
    }
}

// A directive without its own quote takes the next quote of the text as its opening one.
TEST_F(Preprocess, LaterQuoteOpensTheName) {
    folder_.put("inc.cfg", "[inc]");
    std::string messages;
    EXPECT_EQ(run("@include inc\n[x name=\"inc.cfg\"]\n", &messages), "[inc]\n");
    EXPECT_EQ(messages, whitespace_message);
}

TEST_F(Preprocess, FilesOutsideTheWorkingFolderAreRefused) {
    test_folder outside;
    outside.put("secret.cfg", "SECRET");
    std::filesystem::create_directory(folder_ / "data");
    std::filesystem::create_symlink(outside.path(), folder_ / "data/escape");
    const std::string relative_escape =
        std::filesystem::relative(outside / "secret.cfg", folder_.path()).string();

    const std::string names[] = {outside / "secret.cfg", relative_escape, "data/../../x",
                                 "data/escape/secret.cfg"};
    for (const std::string& name : names) {
        std::string messages;
        EXPECT_EQ(run("a@include \"" + name + "\"\nb", &messages), "ab") << name;
        EXPECT_EQ(messages, "ERROR: @include \"" + name +
                                "\" refused: included files must lie inside the working folder\n");
    }

    const char with_nul[] = "@include \"data/x\0..\"\n";
    std::string messages;
    EXPECT_EQ(run(std::string(with_nul, sizeof with_nul - 1), &messages), "");
    EXPECT_NE(messages.find("refused"), std::string::npos);
}

TEST_F(Preprocess, SelfInclusionStopsWithAnError) {
    folder_.put("a.cfg", "A(@include \"b.cfg\"\n)");
    folder_.put("b.cfg", "B(@include \"./a.cfg\"\n)");
    folder_.put("self.cfg", "S@include \"self.cfg\"\n.");

    std::string messages;
    EXPECT_EQ(run("S@include \"self.cfg\"\n.", &messages, "self.cfg"), "S.");
    EXPECT_EQ(messages, "ERROR: @include \"self.cfg\" refused: the file includes itself\n");

    // The cycle a -> b -> a is cut where it closes.
    EXPECT_EQ(run("A(@include \"b.cfg\"\n)", &messages, "a.cfg"), "A(B())");
    EXPECT_EQ(messages, "ERROR: @include \"./a.cfg\" refused: the file includes itself\n");

    // Without the text's own name, one extra round is made before the cycle shows.
    EXPECT_EQ(run("A(@include \"b.cfg\"\n)", &messages), "A(B(A()))");
    EXPECT_EQ(messages, "ERROR: @include \"b.cfg\" refused: the file includes itself\n");
}

// Twenty files each including the next twice would include a million files.
TEST_F(Preprocess, IncludesEndAtTheLimits) {
    for (int i = 0; i < 20; ++i) {
        const std::string next = "@include \"f" + std::to_string(i + 1) + ".cfg\"\n";
        folder_.put("f" + std::to_string(i) + ".cfg", next + next);
    }
    folder_.put("f20.cfg", "x");
    std::string messages;
    const std::string result = run("@include \"f0.cfg\"\n", &messages);
    // Every path down to the last file is as long as the chain, so the first 1000 files are
    // included in depth-first order: 20 of the chain and the rest below it.
    EXPECT_LT(result.size(), 1000u);
    EXPECT_NE(messages.find("ERROR: @include \"f"), std::string::npos);
    EXPECT_NE(messages.find("\" refused: the text already includes 1000 files\n"),
              std::string::npos);

    folder_.put("big.cfg", std::string(40u << 20, 'b'));
    EXPECT_EQ(run("@include \"big.cfg\"\n@include \"big.cfg\"\n", &messages).size(), 40u << 20);
    EXPECT_EQ(messages,
              "ERROR: @include \"big.cfg\" refused: the included files together may hold at most "
              "67108864 bytes\n");
}

TEST_F(Preprocess, OnlyRegularFilesAreIncluded) {
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    std::string messages;
    EXPECT_EQ(run("<@include \"fifo\"\n>", &messages), "<>");
    EXPECT_EQ(messages, "ERROR: @include \"fifo\" refused: the file is not a regular file\n");
}

}  // namespace
