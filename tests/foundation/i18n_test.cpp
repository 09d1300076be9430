/*
 * Checks how the translation table is chosen from LANG and LC_ALL, loaded from a binary message
 * file and looked up. The helpers build such files byte by byte, so a case can install a correct
 * one or overwrite single words to damage it. The loaded table and the environment are shared by
 * the whole process, so each case sets the variables first, then initialises, then looks ids up,
 * and the fixture clears both afterwards. Lookups that find nothing are expected to hand back the
 * id itself.
 */
#include "foundation/i18n.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/test_support.hpp"

namespace {

typedef std::vector<std::pair<std::string, std::string>> entries;

// Shifts put the lowest byte first whatever the byte order of the machine: 0x950412de becomes de
// 12 04 95.
std::string word(std::uint32_t v) {
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

// Overwrites four bytes in place. The length stays the same, so the offsets in the rest of the
// file remain valid and only the chosen field is damaged.
void set_word(std::string& data, size_t offset, std::uint32_t v) {
    data.replace(offset, 4, word(v));
}

// A little-endian message-object file: header, id table, translation table, then the strings,
// each ending in a zero byte as gettext writes them.
std::string mo_file(const entries& e) {
    // The header is seven words, 28 bytes, and each table row is 8 bytes. With one entry the id
    // table is at 28, the translation table at 36 and the strings start at 44.
    const std::uint32_t n = e.size(), ids = 28, texts = ids + 8 * n;
    std::string head =
        word(0x950412de) + word(0) + word(n) + word(ids) + word(texts) + word(0) + word(0);
    std::string id_table, text_table, strings;
    std::uint32_t offset = texts + 8 * n;
    // A row holds the length without the final zero byte, then the offset from the start of the
    // file. The row has to be written before the string is appended, because strings.size() is
    // where that string will begin.
    const auto add = [&](std::string& table, const std::string& s) {
        table += word(s.size()) + word(offset + strings.size());
        strings += s + '\0';
    };
    // Rows are written in the order given, unsorted and with duplicates kept. For Play and Spielen
    // the id lies at 44, the translation at 49, and the file is 57 bytes long.
    for (const auto& entry : e)
        add(id_table, entry.first);
    for (const auto& entry : e)
        add(text_table, entry.second);
    return head + id_table + text_table + strings;
}

// Keeps an unset variable (nullopt) apart from one set to empty text, so that TearDown can restore
// either state exactly.
std::optional<std::string> env(const char* name) {
    const char* v = ::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void set_env(const char* name, const std::optional<std::string>& v) {
    if (v) {
        ::setenv(name, v->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// Catalogues live under a private root; the environment is put back after each case.
class Catalogue : public testing::Test {
protected:
    // Initialising with both variables unset drops the table the case loaded, so later tests see
    // untranslated ids. Only then are the saved values put back, without another init, so no
    // catalogue of the surrounding system is loaded.
    void TearDown() override {
        set_env("LANG", std::nullopt);
        set_env("LC_ALL", std::nullopt);
        init();
        set_env("LANG", lang_);
        set_env("LC_ALL", lc_all_);
    }

    void install(const std::string& locale, const std::string& data) {
        root_.put(locale + "/LC_MESSAGES/velmorin.mo", data);
    }
    // The path needs its trailing slash: the locale name is appended directly to it.
    void init() { i18n::init_from(root_.path() + "/"); }
    void init_with(const std::optional<std::string>& lang,
                   const std::optional<std::string>& lc_all = std::nullopt) {
        set_env("LANG", lang);
        set_env("LC_ALL", lc_all);
        init();
    }
    std::string tr(const std::string& id) { return i18n::tr(id); }

    test_folder root_;
    // Read while the fixture is constructed, before a case body can change the variables; TearDown
    // relies on these copies.
    const std::optional<std::string> lang_ = env("LANG"), lc_all_ = env("LC_ALL");
};

TEST_F(Catalogue, LocaleComesFromTheEnvironmentAndFallsBackToShorterForms) {
    struct locale_case {
        // An empty optional leaves the variable unset, which differs from setting it to empty
        // text.
        std::optional<std::string> lang, lc_all;
        std::vector<std::string> installed;  // each translates "hello" to its own name
        std::string locale, hello;
    };
    // The encoding after the dot is cut, then shorter forms are tried until a catalogue is found;
    // if none is, the shortest form remains, as fr does for fr_FR. LANG wins over LC_ALL unless it
    // is unset or C. The two zh names are mapped only when they are the whole value: with .UTF-8
    // added, zh-Hans is neither mapped nor shortened to zh.
    const locale_case cases[] = {
        {"de_DE.UTF-8", {}, {"de"}, "de", "de"},
        {"de_DE.UTF-8", {}, {"de_DE", "de"}, "de_DE", "de_DE"},
        {"sr_RS@latin", {}, {"sr_RS@latin", "sr"}, "sr_RS@latin", "sr_RS@latin"},
        {"sr_RS@latin", {}, {"sr_RS", "sr"}, "sr_RS", "sr_RS"},
        {"sr_RS@latin", {}, {"sr"}, "sr", "sr"},
        {{}, "fr_FR", {"fr_FR"}, "fr_FR", "fr_FR"},
        {{}, "fr_FR", {}, "fr", "hello"},
        {"C", {}, {"C"}, "C", "hello"},
        {"C", "fr_FR", {"fr_FR"}, "fr_FR", "fr_FR"},
        {"de_AT", "fr_FR", {"fr_FR"}, "de", "hello"},
        {"zh-Hans", {}, {"zh_CN"}, "zh_CN", "zh_CN"},
        {"zh-Hant", {}, {"zh_TW"}, "zh_TW", "zh_TW"},
        {"zh-Hans.UTF-8", {}, {"zh_CN", "zh"}, "zh-Hans", "hello"},
        {"", {}, {"de"}, "", "hello"},
        {{}, {}, {"de"}, "", "hello"},
        // root + "de/" + "/LC_MESSAGES/velmorin.mo" would load the de catalogue: a "/" never
        // reaches the path.
        {"de/", {}, {"de"}, "", "hello"},
        {"x_Y/..", {}, {"x_Y"}, "", "hello"},
    };
    for (const locale_case& c : cases) {
        const std::string label = c.lang.value_or("(unset)") + " / " + c.lc_all.value_or("(unset)");
        // A new root for each case, since a catalogue left over from an earlier row could satisfy
        // a fallback that should fail.
        test_folder root;
        for (const std::string& l : c.installed) {
            root.put(l + "/LC_MESSAGES/velmorin.mo", mo_file({{"hello", l}}));
        }
        set_env("LANG", c.lang);
        set_env("LC_ALL", c.lc_all);
        i18n::init_from(root.path() + "/");
        EXPECT_EQ(i18n::get_locale(), c.locale) << label;
        EXPECT_EQ(tr("hello"), c.hello) << label;
        // The reported folder keeps the system prefix even though the catalogue was read from
        // another root.
        EXPECT_EQ(i18n::locale_dir(), "/usr/share/locale/" + c.locale) << label;
    }
}

TEST_F(Catalogue, EntriesTranslateTheirWholeIdByteForByte) {
    // The explicit lengths 8 and 10 keep the zero byte inside the plural entries; a plain literal
    // would stop at it.
    install("xx", mo_file({{"", "Project-Id-Version: x\n"},
                           {"Play", "Spielen"},
                           {"Empty", ""},
                           {"dup", "first"},
                           {"dup", "second"},
                           {std::string("one\0many", 8), std::string("eins\0viele", 10)},
                           {"caf\xc3\xa9", "\xe2\x82\xac"}}));
    init_with("xx");
    EXPECT_EQ(tr("Play"), "Spielen");
    // An empty translation counts as found and is not replaced by the id.
    EXPECT_EQ(tr("Empty"), "");
    EXPECT_EQ(tr(""), "Project-Id-Version: x\n");
    EXPECT_EQ(tr("dup"), "second");
    EXPECT_EQ(tr(std::string("one\0many", 8)), std::string("eins\0viele", 10));
    // The key is the full eight bytes including the zero, so the singular part alone finds
    // nothing.
    EXPECT_EQ(tr("one"), "one");
    EXPECT_EQ(tr("caf\xc3\xa9"), "\xe2\x82\xac");

    const std::string missing = "Pla";
    // Compares addresses: a missing id comes back as a reference to the argument, so a caller must
    // not keep the result longer than the string passed in. The fixture's tr returns a copy and
    // could not show this.
    EXPECT_EQ(&i18n::tr(missing), &missing);
}

TEST_F(Catalogue, WithoutCatalogueEveryIdIsItself) {
    init_with("C");
    const std::string id = "Play";
    EXPECT_EQ(&i18n::tr(id), &id);
}

TEST_F(Catalogue, BrokenHeadersOrTablesLoadNothing) {
    const std::string good = mo_file({{"Play", "Spielen"}});
    std::string big_endian = good, revision = good, magic = good, ids_past = good,
                texts_past = good;
    // The same four magic bytes in reverse order, as a big-endian writer would put them.
    big_endian.replace(0, 4, "\x95\x04\x12\xde");
    set_word(revision, 4, 1);
    set_word(magic, 0, 0x950412df);
    // The good file has 57 bytes, so the table would start at 50 and need 58.
    set_word(ids_past, 12, good.size() - 7);  // the id table's 8 bytes no longer fit
    set_word(texts_past, 8, 0x20000000);      // so many strings that 8 * N wraps in 32 bits
    // The word with the translation table's offset occupies bytes 16 to 19, so a file of 19 bytes
    // ends one byte short of it.
    const std::pair<std::string, std::string> cases[] = {
        {"19 bytes", good.substr(0, 19)}, {"big-endian", big_endian},
        {"revision 1", revision},         {"magic", magic},
        {"id table", ids_past},           {"count", texts_past},
    };
    for (const auto& c : cases) {
        test_folder root;
        root.put("xx/LC_MESSAGES/velmorin.mo", c.second);
        set_env("LANG", "xx");
        i18n::init_from(root.path() + "/");
        EXPECT_EQ(tr("Play"), "Play") << c.first;
    }
}

TEST_F(Catalogue, EntryPointingPastTheEndStopsLoadingAndKeepsTheEarlierOnes) {
    const std::uint32_t ids = 28;
    std::string data = mo_file({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}});
    // Row 2 of the id table starts at 28 + 16 = 44, and its offset word is at 48. The row for d is
    // intact, yet d stays untranslated, because loading ends at the first bad entry and does not
    // skip it.
    set_word(data, ids + 8 * 2 + 4, 0xfffffff0);  // third id offset: offset + length wraps
    install("xx", data);
    init_with("xx");
    EXPECT_EQ(tr("a"), "A");
    EXPECT_EQ(tr("b"), "B");
    EXPECT_EQ(tr("c"), "c");
    EXPECT_EQ(tr("d"), "d");

    data = mo_file({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    const std::uint32_t texts = ids + 8 * 3;
    set_word(data, texts + 8 * 1, data.size());  // second translation runs past the end
    // Replaces the file under the same locale. The b loaded by the first init must be gone after
    // the second, or the lookup below would still give B.
    install("xx", data);
    init_with("xx");
    EXPECT_EQ(tr("a"), "A");
    EXPECT_EQ(tr("b"), "b");
}

}  // namespace
