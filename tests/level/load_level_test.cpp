/*
 * Checks how level documents are loaded by name, shared and read ahead, and how package ids map to
 * files. Documents pass through a cache shared by the whole process, which loads and read-ahead
 * threads both fill, so the cases watch pointer identity and a running parse count to tell a
 * cached answer from a new parse. Saved games bypass that sharing. Cases that read ahead must load
 * the document or wait for the loaders before they judge counts or reports.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "level/level_files_test_support.hpp"
#include "level/package.hpp"

namespace {

// One fixture under four suite names: GoogleTest runs suites ending in "DeathTest" first, before
// other cases have started threads in the process.
typedef level_files_fixture LevelDocuments;
typedef level_files_fixture LevelDocumentsDeathTest;
typedef level_files_fixture LevelPackages;
typedef level_files_fixture LevelPackagesDeathTest;

TEST_F(LevelDocuments, CachedDocumentsAreSharedUntilTheCacheIsCleared) {
    // The count runs on across cases, so only its difference from this starting value means
    // anything.
    const int parses = level_ksn_parse_count();
    const ksn::const_node_ptr first = load_level_ksn("plain.cfg");
    EXPECT_EQ(load_level_ksn("plain.cfg"), first);
    EXPECT_EQ(level_ksn_parse_count(), parses + 1);
    write("data/level/plain.cfg", "[level]\ntitle=\"new\"\n[/level]\n");
    // The cache does not look at the file again: the rewritten text shows only after the clear
    // below.
    EXPECT_EQ(load_level_ksn("plain.cfg"), first);
    clear_level_ksn_cache();
    EXPECT_EQ(load_level_ksn("plain.cfg")->attr("title").str(), "new");
}

TEST_F(LevelDocuments, DocumentsAskedForByTwoThreadsAtOnceAreParsedOnce) {
    // A large file, so that the threads overlap while it is parsed.
    std::string text = "[level]\n";
    // Each pass adds one [tile] node, 20000 in all.
    for (int i = 0; i < 20000; ++i)
        text += "[tile]\nx=" + std::to_string(i) + "\n[/tile]\n";
    write("data/level/big.cfg", text + "[/level]\n");
    for (int round = 0; round < 5; ++round) {
        // Without the clear, every round after the first would be answered from the cache and no
        // threads would meet.
        clear_level_ksn_cache();
        const int parses = level_ksn_parse_count();
        preload_level_ksn("big.cfg");
        ksn::const_node_ptr a, b;
        // The lambda writes a by reference, so a may be read only after the join; b belongs to
        // this thread.
        std::thread other([&] { a = load_level_ksn("big.cfg"); });
        b = load_level_ksn("big.cfg");
        other.join();
        // Two null pointers would compare equal, so b is checked first.
        ASSERT_TRUE(b);
        EXPECT_EQ(a, b);
        // Three requests, the read-ahead and two loads, cost one parse between them.
        EXPECT_EQ(level_ksn_parse_count(), parses + 1);
    }
    // Read-ahead threads are joined by whoever loads their document, and the rest at exit.
    preload_level_ksn("plain.cfg");
    preload_level_ksn("plain.cfg");
    wait_for_level_ksn_loaders();
    EXPECT_TRUE(load_level_ksn("plain.cfg"));
}

TEST_F(LevelDocuments, SavedGamesAreReadAnewAndNeverAhead) {
    write(preferences::save_file_path(), "[level]\ntitle=\"one\"\n[/level]\n");
    EXPECT_EQ(load_level_ksn("save.cfg")->attr("title").str(), "one");
    write(preferences::save_file_path(), "[level]\ntitle=\"two\"\n[/level]\n");
    EXPECT_EQ(load_level_ksn("save.cfg")->attr("title").str(), "two");
    const int parses = level_ksn_parse_count();
    preload_level_ksn("save.cfg");
    // Waiting first gives a wrongly started read-ahead time to show up in the count.
    wait_for_level_ksn_loaders();
    EXPECT_EQ(level_ksn_parse_count(), parses);
    write(preferences::save_file_path(), "[level]\n");
    // An unclosed [level] in a saved game throws, so the caller can recover; the same kind of
    // fault in an ordinary level ends the process.
    EXPECT_THROW(load_level_ksn("save.cfg"), ksn::parse_error);
    write(preferences::auto_save_file_path(), "[level]\ntitle=\"auto\"\n[/level]\n");
    EXPECT_EQ(load_level_ksn("autosave.cfg")->attr("title").str(), "auto");
}

TEST_F(LevelDocuments, NamesOfOnePartOrOfAPackage) {
    write("user/packages/pkg/level/a.cfg", "[level]\ntitle=\"packaged\"\n[/level]\n");
    EXPECT_EQ(load_level_ksn("pkg/a.cfg")->attr("title").str(), "packaged");
    // The base folder ends in a slash: the file system reads the doubled slash as one.
    EXPECT_EQ(package::get_level_filename("plain.cfg"), "data/level//plain.cfg");
    EXPECT_EQ(package::get_level_filename("pkg/a.cfg"),
              std::string(preferences::user_data_path()) + "/packages/pkg/level/a.cfg");
    EXPECT_TRUE(std::filesystem::exists(package::get_level_filename("pkg/a.cfg")));
    // A name from content reading ahead is refused with a report, not read.
    diagnostics::capture log;
    preload_level_ksn("../outside.cfg");
    preload_level_ksn("a/b/c");
    EXPECT_NE(log.take().find("ERROR: NOT READING AHEAD LEVEL '../outside.cfg'"),
              std::string::npos);
}

TEST_F(LevelDocumentsDeathTest, UnreadableNamesAndFiles) {
    // The statement runs in a child process, so this process and its cache outlive the fatal
    // error.
    EXPECT_DEATH(load_level_ksn("a/b/c"), "UNRECOGNIZED LEVEL PATH FORMAT: a/b/c");
    EXPECT_DEATH(load_level_ksn(""), "UNRECOGNIZED LEVEL PATH FORMAT: ");
    EXPECT_DEATH(load_level_ksn("nothing.cfg"), "ERROR PARSING LEVEL KSN: ");
    write("data/level/broken.cfg", "[level]\n[tile]\n[/level]\n");
    EXPECT_DEATH(load_level_ksn("broken.cfg"), "ERROR PARSING LEVEL KSN: ");
}

// A neighbour level that is missing or broken ends nothing while it is only read ahead: the
// report names it, and loading it is still the fatal error it always was.
TEST_F(LevelDocumentsDeathTest, AReadAheadThatFailsOnlyReportsIt) {
    write("data/level/broken.cfg", "[level]\n[tile]\n[/level]\n");
    std::string report;
    {
        diagnostics::capture log;
        preload_level_ksn("nothing.cfg");
        preload_level_ksn("broken.cfg");
        // The failures are reported from the loaders, so the log is complete only once they have
        // finished.
        wait_for_level_ksn_loaders();
        report = log.take();
    }
    EXPECT_NE(report.find("ERROR: COULD NOT READ AHEAD LEVEL 'nothing.cfg': "), std::string::npos);
    EXPECT_NE(report.find("ERROR: COULD NOT READ AHEAD LEVEL 'broken.cfg': "), std::string::npos);
    EXPECT_DEATH(load_level_ksn("nothing.cfg"), "ERROR PARSING LEVEL KSN: ");
    // Mended, the file is read where the level is loaded.
    write("data/level/broken.cfg", "[level]\ntitle=\"fixed\"\n[/level]\n");
    // The failed read-ahead left nothing behind in the cache that would hide the mended file.
    EXPECT_EQ(load_level_ksn("broken.cfg")->attr("title").str(), "fixed");
}

TEST_F(LevelPackages, PackagesAndTheirLevelsAreListed) {
    {
        diagnostics::capture log;
        EXPECT_TRUE(package::get_packages().empty());
        EXPECT_EQ(log.take(), "PACKAGES: 0\n");
    }
    package::create_package("pkg");
    EXPECT_TRUE(std::filesystem::is_directory("user/packages/pkg/objects"));
    write("user/packages/pkg/level/b.cfg", "[level]\n[/level]\n");
    // Written after b.cfg yet expected before it: the listing is sorted by name.
    write("user/packages/pkg/level/a.cfg", "[level]\n[/level]\n");
    write("user/packages/pkg/level/.hidden", "");
    // A folder counts as a package even without a level folder, and then lists no levels; a plain
    // file such as stray.txt does not count.
    write("user/packages/empty/readme", "");
    write("user/packages/stray.txt", "");
    diagnostics::capture log;
    EXPECT_EQ(package::get_packages(), (std::vector<std::string>{"empty", "pkg"}));
    EXPECT_EQ(package::load_package("pkg"), (std::vector<std::string>{"pkg/a.cfg", "pkg/b.cfg"}));
    // The whole log is compared, so the order of the two calls above matters.
    EXPECT_EQ(log.take(),
              "PACKAGES: 2\nLOAD PACKAGE: pkg\nPACKAGE: pkg -> pkg/a.cfg\n"
              "PACKAGE: pkg -> pkg/b.cfg\n");
    EXPECT_TRUE(package::load_package("empty").empty());

    write("data/level/Zebra.cfg", "[level]\n[/level]\n");
    const std::vector<std::string> known = get_known_levels();
    EXPECT_EQ(known.front(), "Zebra.cfg");  // upper case first
    EXPECT_NE(std::find(known.begin(), known.end(), "pkg/a.cfg"), known.end());
    EXPECT_NE(std::find(known.begin(), known.end(), "world.cfg"), known.end());
}

TEST_F(LevelPackagesDeathTest, AnIdOfThreePartsIsIllegal) {
    // The file name lookup refuses three parts itself, with a message different from the document
    // loader's.
    EXPECT_DEATH(package::get_level_filename("a/b/c.cfg"), "Illegal level ID: a/b/c.cfg");
}

}  // namespace
